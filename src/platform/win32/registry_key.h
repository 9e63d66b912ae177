// Keys below HKEY_LOCAL_MACHINE opened and made as every registry call of
// this side does: in the 64-bit view, whoever opens them (the MSI's actions
// too), so the records sit where 64-bit tools look.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/owners.h"

namespace platform::win32 {

constexpr REGSAM kRegistryView = KEY_WOW64_64KEY;

// Returns 0 and fills `key`, or the system's error code.
inline uint32_t openRegistryKey(const std::wstring& path, REGSAM access, UniqueRegistryKey& key) {
    HKEY opened = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | kRegistryView, &opened);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    key.reset(opened);
    return 0;
}

// Opens the key, making it (and the keys above it) when missing, with
// `security` or the security it inherits. Returns 0 and fills `key`, or the
// system's error code.
inline uint32_t createRegistryKey(const std::wstring& path, REGSAM access, SECURITY_ATTRIBUTES* security,
                                  UniqueRegistryKey& key) {
    HKEY opened = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       access | kRegistryView, security, &opened, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    key.reset(opened);
    return 0;
}

}  // namespace platform::win32
