// The error code of a system call that just failed, for the seam's calls,
// which return 0 or the system's error code.
#pragma once

#include <cstdint>

namespace platform::win32 {

// GetLastError() of the call that just failed, never 0: 0 means success to the
// seam's callers.
uint32_t lastErrorOfFailure();

}  // namespace platform::win32
