// platform::startTool as the Windows tests call it: made once more when Wine
// fails the start with 1359 (see wintest::startOnceMoreOnWineFailure).
#pragma once

#include <string>

#include "platform/platform.h"
#include "win_test_support.h"

namespace wintest {

inline uint32_t startToolOnceMoreOnWineFailure(std::wstring& commandLine, platform::Handle outputEnd,
                                               uint32_t limitMs, platform::ToolJob& job) {
    return startOnceMoreOnWineFailure(toUtf8(commandLine), [&]() -> DWORD {
        return platform::startTool(commandLine, outputEnd, limitMs, job);
    });
}

}  // namespace wintest
