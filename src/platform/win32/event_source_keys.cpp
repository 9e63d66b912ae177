// The event sources' keys under the Application log, which tell Event Viewer
// where each source's message table is.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace platform {

namespace {

// The source's key under HKEY_LOCAL_MACHINE, for example source "X" gives
// "...\EventLog\Application\X".
std::wstring sourceKey(const wchar_t* source) {
    return std::wstring(L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + source;
}

}  // namespace

uint32_t writeEventSourceKey(const wchar_t* source, const std::wstring& messageFile, uint32_t typesSupported) {
    HKEY opened = nullptr;
    // Creates the key, or opens it if it already exists, with set-value access only, so a repeated
    // call overwrites both values.
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, sourceKey(source).c_str(), 0, nullptr,
                                       REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    win32::UniqueRegistryKey key(opened);
    // The byte count includes the terminating null: a 10-character path gives (10 + 1) * 2 = 22
    // bytes.
    const DWORD fileBytes = static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t));
    status = ::RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                              reinterpret_cast<const BYTE*>(messageFile.c_str()), fileBytes);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    // Copied into a DWORD so that exactly four bytes are written.
    const DWORD types = typesSupported;
    status = ::RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                              sizeof types);
    return static_cast<uint32_t>(status);
}

uint32_t deleteEventSourceKey(const wchar_t* source) {
    LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, sourceKey(source).c_str());
    // A key that is already absent counts as deleted, so deleting twice succeeds.
    return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<uint32_t>(status);
}

}  // namespace platform
