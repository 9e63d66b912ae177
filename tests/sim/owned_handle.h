// Owners for the Win32 handles the simulator and its tests hold.
#pragma once

#include <windows.h>

#include "platform/unique_handle.h"

namespace sim {

// A kernel object closed with CloseHandle (file, process, thread, pipe end).
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr && value != INVALID_HANDLE_VALUE; }
    static void close(Value value) { ::CloseHandle(value); }
};

// An array from CommandLineToArgvW, freed with LocalFree.
struct ArgvTraits {
    using Value = LPWSTR*;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::LocalFree(value); }
};

using OwnedHandle = platform::UniqueResource<KernelHandleTraits>;
using OwnedArgv = platform::UniqueResource<ArgvTraits>;

}  // namespace sim
