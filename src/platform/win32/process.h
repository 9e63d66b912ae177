// What the tool's start shares with the job that bounds it.
#pragma once

#include <cstdint>

namespace platform::win32 {

// GetLastError() of the call that just failed, never 0: 0 means success to the
// callers of startTool.
uint32_t lastErrorOfFailure();

}  // namespace platform::win32
