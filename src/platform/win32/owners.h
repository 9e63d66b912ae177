// Every owner of a Win32 resource that stays on this side of the seam (and of
// those the Windows test programs and the MSI's actions hold), one line a
// kind, all named Unique<Kind>, with one release function per system call.
// The handles that cross the seam have theirs in platform/unique_handle.h:
// UniqueHandle (every HANDLE: empty when null or INVALID_HANDLE_VALUE),
// UniqueFind and UniqueService, released by the functions of
// platform/win32/handles.cpp, which the owners below reuse.
#pragma once

#include <windows.h>

#include <bcrypt.h>
#include <lm.h>
#include <rpc.h>
#include <setupapi.h>

#include "platform/unique_handle.h"

namespace platform::win32 {

// The release functions, one per system call, shaped as the owners call them.
inline void unregisterNotification(HDEVNOTIFY handle) { ::UnregisterDeviceNotification(handle); }
inline void destroyWindow(HWND window) { ::DestroyWindow(window); }
// LocalFree: SID texts, descriptors, CommandLineToArgvW's array.
inline void localFree(void* block) { ::LocalFree(block); }
inline void destroyDeviceInfoList(HDEVINFO set) { ::SetupDiDestroyDeviceInfoList(set); }
inline void regCloseKey(HKEY key) { ::RegCloseKey(key); }
inline void netApiBufferFree(void* buffer) { ::NetApiBufferFree(buffer); }
inline void freeEnvironmentStrings(wchar_t* block) { ::FreeEnvironmentStringsW(block); }
inline void freeLibrary(HMODULE module) { ::FreeLibrary(module); }
inline void rpcStringFree(RPC_WSTR text) { ::RpcStringFreeW(&text); }
inline void closeAlgorithmProvider(BCRYPT_ALG_HANDLE provider) { ::BCryptCloseAlgorithmProvider(provider, 0); }
inline void destroyHash(BCRYPT_HASH_HANDLE hash) { ::BCryptDestroyHash(hash); }
// A thread of ours that reads state owned next to it: the owner waits for the
// thread to return before it lets go, so that state outlives the thread.
inline void joinAndClose(HANDLE thread) {
    ::WaitForSingleObject(thread, INFINITE);
    closeHandle(thread);
}

using UniqueScHandle = UniqueResource<SC_HANDLE, closeServiceHandle>;
using UniqueDeviceNotification = UniqueResource<HDEVNOTIFY, unregisterNotification>;
using UniqueWindow = UniqueResource<HWND, destroyWindow>;
using UniqueLocal = UniqueResource<void*, localFree>;
using UniqueArgv = UniqueResource<LPWSTR*, localFree>;
using UniqueDeviceInfoList = UniqueResource<HDEVINFO, destroyDeviceInfoList, -1>;
using UniqueRegistryKey = UniqueResource<HKEY, regCloseKey>;
using UniqueNetBuffer = UniqueResource<BYTE*, netApiBufferFree>;
using UniqueEnvironment = UniqueResource<wchar_t*, freeEnvironmentStrings>;
using UniqueModule = UniqueResource<HMODULE, freeLibrary>;
using UniqueRpcString = UniqueResource<RPC_WSTR, rpcStringFree>;
using UniqueAlgorithmProvider = UniqueResource<BCRYPT_ALG_HANDLE, closeAlgorithmProvider>;
using UniqueHashObject = UniqueResource<BCRYPT_HASH_HANDLE, destroyHash>;
using UniqueJoinedThread = UniqueResource<HANDLE, joinAndClose>;

}  // namespace platform::win32
