/*
 * Keeps the tool a process of the service started last as one registry text value, its process id
 * and creation time joined by a space. The value is read back strictly, so any other text counts
 * as no tool.
 */
#include "tool/started_tool.h"

#include <cwchar>
#include <string>

#include "eventlog/event_log.h"
#include "names/registry_keys.h"

namespace {

// "PID CREATION": the process id and its creation time in 100 ns since 1601.
std::wstring textOf(const platform::ProcessStart& tool) {
    return std::to_wstring(tool.id) + L" " + std::to_wstring(tool.startedAt);
}

// Only two decimal numbers split by one space are accepted: "42 7" gives id 42 and start 7, while
// "42 7x", "0 7", "42 0" or an id above UINT32_MAX give none.
std::optional<platform::ProcessStart> parsed(const std::wstring& text) {
    const wchar_t* at = text.c_str();
    wchar_t* end = nullptr;
    const unsigned long long id = std::wcstoull(at, &end, 10);
    if (end == at || *end != L' ' || id == 0 || id > UINT32_MAX) return std::nullopt;
    at = end + 1;
    const unsigned long long startedAt = std::wcstoull(at, &end, 10);
    if (end == at || *end != L'\0' || startedAt == 0) return std::nullopt;
    return platform::ProcessStart{static_cast<uint32_t>(id), startedAt};
}

}  // namespace

std::optional<platform::ProcessStart> startedTool() {
    std::wstring text;
    // Any nonzero read status counts as no remembered tool.
    if (platform::readRegistryText(kStartedToolKey, kStartedToolValue, text) != 0) return std::nullopt;
    return parsed(text);
}

void rememberStartedTool(const platform::ProcessStart& tool) {
    if (tool.id == 0 || tool.startedAt == 0) return;
    // The key's protection is given again every time: what a later process
    // reads there decides what it may end.
    uint32_t error = platform::createProtectedKey(kStartedToolKey, kStartedToolKeySecurity);
    // The value is written only once the protected key was created, and the first failing call's
    // code is the one reported.
    if (error == 0) error = platform::writeRegistryValues(kStartedToolKey, {{kStartedToolValue, textOf(tool)}});
    if (error != 0) {
        reportEvent(upgradeLog, EventType::Warning,
                    L"dfu-util.exe (process %d) not remembered in the registry, error code is %d",
                    {static_cast<int32_t>(tool.id), static_cast<int32_t>(error)});
    }
}

void forgetStartedTool() { platform::deleteRegistryValues(kStartedToolKey, {kStartedToolValue}); }
