// Owners for the Win32 handles that stay on this side of the seam: the tool's
// process and thread, its job, the watchdog's event and thread. Distinct types
// so one kind can never be closed the way another needs.
#pragma once

#include <windows.h>

#include "platform/unique_handle.h"

namespace platform::win32 {

// A kernel object closed with CloseHandle (a process, a thread, an event).
struct KernelObjectTraits {
    using Value = HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::CloseHandle(value); }
};

// A job object. Created with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, so closing
// the last handle ends every process still in it.
struct JobTraits {
    using Value = HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::CloseHandle(value); }
};

// A thread of ours that reads state owned next to it: releasing the owner
// waits for the thread to return first, so that state outlives it.
struct JoinedThreadTraits {
    using Value = HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) {
        ::WaitForSingleObject(value, INFINITE);
        ::CloseHandle(value);
    }
};

using UniqueKernelObject = UniqueResource<KernelObjectTraits>;
using UniqueJob = UniqueResource<JobTraits>;
using JoinedThread = UniqueResource<JoinedThreadTraits>;

}  // namespace platform::win32
