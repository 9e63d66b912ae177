// Owners for the Win32 handles that stay on this side of the seam (the tool's
// process and job, the watchdog's event and thread) and for those the Windows
// test programs hold. Distinct aliases so one kind is never released the way
// another needs.
#pragma once

#include <windows.h>

#include "platform/unique_handle.h"

namespace platform::win32 {

// The release functions, shaped as the owner calls them.
inline void closeKernelObject(HANDLE handle) { ::CloseHandle(handle); }
inline void closeScHandle(SC_HANDLE handle) { ::CloseServiceHandle(handle); }
inline void unregisterNotification(HDEVNOTIFY handle) { ::UnregisterDeviceNotification(handle); }
inline void destroyWindow(HWND window) { ::DestroyWindow(window); }
inline void closeFind(HANDLE search) { ::FindClose(search); }
inline void freeLocal(LPWSTR* block) { ::LocalFree(block); }
// A thread of ours that reads state owned next to it: the owner waits for the
// thread to return before it lets go, so that state outlives the thread.
inline void joinAndClose(HANDLE thread) {
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
}

// A kernel object closed with CloseHandle: a process, a thread, an event, a job.
using UniqueKernelObject = UniqueResource<HANDLE, closeKernelObject>;
// A file from CreateFileW, whose failure value is INVALID_HANDLE_VALUE.
using UniqueFile = UniqueResource<HANDLE, closeKernelObject, -1>;
// A search from FindFirstFileW, whose failure value is INVALID_HANDLE_VALUE.
using UniqueFindHandle = UniqueResource<HANDLE, closeFind, -1>;
using UniqueScHandle = UniqueResource<SC_HANDLE, closeScHandle>;
using UniqueDeviceNotification = UniqueResource<HDEVNOTIFY, unregisterNotification>;
using UniqueWindow = UniqueResource<HWND, destroyWindow>;
// The argument array CommandLineToArgvW returns.
using UniqueArgv = UniqueResource<LPWSTR*, freeLocal>;
using JoinedThread = UniqueResource<HANDLE, joinAndClose>;

}  // namespace platform::win32
