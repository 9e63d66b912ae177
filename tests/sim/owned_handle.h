// Owners for the Win32 handles the simulator and its tests hold: the
// product's owners under the names these programs use.
#pragma once

#include <windows.h>

#include "platform/win32/owners.h"

namespace sim {

// A kernel object whose failure value is null (process, thread, pipe end).
using OwnedHandle = platform::win32::UniqueKernelObject;
// A file from CreateFileW (failure value INVALID_HANDLE_VALUE).
using OwnedFile = platform::win32::UniqueFile;
using OwnedArgv = platform::win32::UniqueArgv;

}  // namespace sim
