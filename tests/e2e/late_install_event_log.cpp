// Fills the event-log seam for a build of the service whose install attempt
// after a stop comes late: records go to the system's event log as the
// product's do, and right after "auto-install service on boot." the process
// pauses, as a folder rule that waits on a domain controller would. With it
// the scenarios can show the stopped service's process racing the deletion of
// its entry, and that the MSI and `uninstall` wait for it.
#include <windows.h>

#include <cwchar>

#include "platform/platform.h"

namespace {

constexpr DWORD kLateMs = 3000;

}  // namespace

namespace platform {

Handle registerEventSource(const wchar_t* sourceName) { return ::RegisterEventSourceW(nullptr, sourceName); }

void reportEvent(Handle source, uint16_t type, uint32_t eventId, const wchar_t* text) {
    const wchar_t* strings[1] = {text};
    ::ReportEventW(source, type, 0, eventId, nullptr, 1, 0, strings, nullptr);
    if (std::wcscmp(text, L"auto-install service on boot.") == 0) ::Sleep(kLateMs);
}

}  // namespace platform
