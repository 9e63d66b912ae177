// The tools this process started that may still run, so a shutdown can wait
// for a flash in progress.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Keeps a handle of its own to a started tool (`process` stays the caller's).
void trackTool(HANDLE process);

}  // namespace platform::win32
