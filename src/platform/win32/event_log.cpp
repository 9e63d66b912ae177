// Event sources and records. Reporting runs on paths that must not allocate
// (the control handler among them), so it passes the caller's text straight on.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

Handle registerEventSource(const wchar_t* sourceName) { return ::RegisterEventSourceW(nullptr, sourceName); }

void reportEvent(Handle source, uint16_t type, uint32_t eventId, const wchar_t* text) {
    const wchar_t* strings[1] = {text};
    ::ReportEventW(source, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
}

}  // namespace platform
