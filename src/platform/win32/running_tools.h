// The tools this process started that may still run, so a shutdown can wait
// for a flash in progress.
#pragma once

#include <windows.h>

namespace platform::win32 {

// Takes over the process handle of a started tool and keeps it until the tool
// is seen to have ended.
void trackTool(HANDLE process);

}  // namespace platform::win32
