// Writes one record through the real event-log calls and exits, so a test can
// start it with Wine's event-log debug channels on and read what was logged.
// Usage: report_event_child SOURCE TYPE EVENT-ID TEXT
// Exit code 0, or 1 when the source could not be registered, 2 on bad usage.
#include <cwchar>

#include "platform/platform.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    platform::Handle source = platform::registerEventSource(argv[1]);
    if (source == nullptr) return 1;
    auto type = static_cast<uint16_t>(std::wcstoul(argv[2], nullptr, 10));
    auto eventId = static_cast<uint32_t>(std::wcstoul(argv[3], nullptr, 10));
    platform::reportEvent(source, type, eventId, argv[4]);
    return 0;
}
