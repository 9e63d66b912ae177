// When a process started, as the system keeps it: with its id, what tells it
// from a later process given the same id.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::win32 {

// The creation time of an open process (100 ns since 1601); 0 when it cannot be read.
inline uint64_t creationTimeOf(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace platform::win32
