// Owners for the Win32 handles that stay on this side of the seam (the tool's
// process and thread, its job, the watchdog's event and thread) and for those
// the Windows test programs hold. Distinct types so one kind can never be
// closed the way another needs.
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

// A file opened with CreateFileW, whose failure value is INVALID_HANDLE_VALUE.
struct FileTraits {
    using Value = HANDLE;
    static Value empty() { return INVALID_HANDLE_VALUE; }
    static bool valid(Value value) { return value != INVALID_HANDLE_VALUE; }
    static void close(Value value) { ::CloseHandle(value); }
};

// An SCM or service handle.
struct ScHandleTraits {
    using Value = SC_HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::CloseServiceHandle(value); }
};

// A device-notification registration.
struct DeviceNotificationTraits {
    using Value = HDEVNOTIFY;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::UnregisterDeviceNotification(value); }
};

// A window of ours.
struct WindowTraits {
    using Value = HWND;
    static Value empty() { return nullptr; }
    static bool valid(Value value) { return value != nullptr; }
    static void close(Value value) { ::DestroyWindow(value); }
};

using UniqueKernelObject = UniqueResource<KernelObjectTraits>;
using UniqueFile = UniqueResource<FileTraits>;
using UniqueScHandle = UniqueResource<ScHandleTraits>;
using UniqueDeviceNotification = UniqueResource<DeviceNotificationTraits>;
using UniqueWindow = UniqueResource<WindowTraits>;
using UniqueJob = UniqueResource<JobTraits>;
using JoinedThread = UniqueResource<JoinedThreadTraits>;

}  // namespace platform::win32
