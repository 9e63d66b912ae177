// platform::startTool as the Windows tests call it: made once more when Wine
// fails the start with 1359 (see wintest::startOnceMoreOnWineFailure).
#pragma once

#include <string>

#include "platform/platform.h"
#include "win_test_support.h"

namespace wintest {

// The program a test's command line names first, in quotes as the service
// writes it.
inline std::wstring programOf(const std::wstring& commandLine) {
    if (commandLine.empty() || commandLine[0] != L'"') return commandLine.substr(0, commandLine.find(L' '));
    return commandLine.substr(1, commandLine.find(L'"', 1) - 1);
}

inline uint32_t startToolOnceMoreOnWineFailure(std::wstring& commandLine, platform::Handle outputEnd,
                                               uint32_t limitMs, platform::ToolJob& job) {
    const std::wstring program = programOf(commandLine);
    return startOnceMoreOnWineFailure(toUtf8(commandLine), [&]() -> DWORD {
        return platform::startTool(program, commandLine, outputEnd, limitMs, job);
    });
}

}  // namespace wintest
