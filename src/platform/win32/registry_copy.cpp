// Keys and values copied whole and empty keys removed, below
// HKEY_LOCAL_MACHINE: what a removal takes is kept aside until it is sure.
#include <windows.h>

#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "platform/win32/registry_key.h"

namespace platform {

namespace {

using win32::createRegistryKey;
using win32::openRegistryKey;

// A value as stored: its type and its bytes, read at whatever size it has now.
uint32_t readRaw(HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data) {
    // Starts at 256 bytes; on ERROR_MORE_DATA the call has set `size` to the bytes it needs, so
    // the buffer is remade at that size and read again, which also covers a value that grows
    // between the two calls. Unlike a text read, no room for a terminator is added: the bytes are
    // copied as stored.
    data.assign(256, 0);
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size());
        LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.assign(size, 0);
            continue;
        }
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        // Trimmed to the bytes written, so the copy keeps the stored length: a REG_DWORD leaves 4
        // bytes in a 256-byte buffer.
        data.resize(size);
        return 0;
    }
}

}  // namespace

// Opens the source, creates the target and the keys above it with inherited security, then
// RegCopyTreeW copies every subkey and value below the source into the target. A missing source
// returns the open's error, unlike copyRegistryValues.
uint32_t copyRegistryTree(const std::wstring& from, const std::wstring& to) {
    win32::UniqueRegistryKey source, target;
    if (uint32_t error = openRegistryKey(from, KEY_READ, source)) return error;
    if (uint32_t error = createRegistryKey(to, KEY_ALL_ACCESS, nullptr, target)) return error;
    return static_cast<uint32_t>(::RegCopyTreeW(source.get(), nullptr, target.get()));
}

uint32_t copyRegistryValues(const std::wstring& from, const std::wstring& to,
                            const std::vector<const wchar_t*>& names) {
    win32::UniqueRegistryKey source, target;
    uint32_t error = openRegistryKey(from, KEY_QUERY_VALUE, source);
    // No source key means nothing to copy, which counts as success.
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error != 0) return error;
    for (const wchar_t* name : names) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        error = readRaw(source.get(), name, type, data);
        // A name missing from the source is skipped; the other names are still copied.
        if (error == ERROR_FILE_NOT_FOUND) continue;
        if (error != 0) return error;
        // The target is made only when the first present value is found, so no empty key is left
        // when none of the names exist.
        if (!target && (error = createRegistryKey(to, KEY_SET_VALUE, nullptr, target)) != 0) return error;
        LSTATUS status =
            ::RegSetValueExW(target.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    }
    return 0;
}

uint32_t deleteEmptyRegistryKey(const std::wstring& path) {
    std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return ERROR_INVALID_PARAMETER;  // never a root's own key
    win32::UniqueRegistryKey key;
    uint32_t error = openRegistryKey(path, KEY_QUERY_VALUE, key);
    if (error == ERROR_FILE_NOT_FOUND) return 0;
    if (error != 0) return error;
    DWORD keys = 0, values = 0;
    LSTATUS status = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values,
                                        nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    // A key holding any subkey or value stays, and that still counts as success.
    if (keys != 0 || values != 0) return 0;
    key.reset();
    // Deleted in the same 64-bit view it was opened in; a key already gone counts as success.
    status = ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), win32::kRegistryView, 0);
    return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<uint32_t>(status);
}

}  // namespace platform
