/*
 * Reads back what the Windows-only scenarios check as an administrator would: values and key DACLs
 * below HKEY_LOCAL_MACHINE and an executable's file version, and writes a device record by hand.
 * Each reader returns a marker text or number in place of failing, so a failed assertion shows in
 * its message what could not be read.
 */
#include "windows_checks.h"

#include <sddl.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/win32/owners.h"

namespace e2etest {

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The buffer holds 512 wide characters with the terminator; a longer value, or one not REG_SZ,
// makes RegGetValueW fail and reads as "(missing)".
std::wstring registryText(const std::wstring& key, const wchar_t* name) {
    wchar_t value[512] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return L"(missing)";
    return value;
}

// A missing value, or one not REG_DWORD, reads as 0xFFFFFFFF.
DWORD registryNumber(const std::wstring& key, const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return value;
}

// READ_CONTROL is all that reading the security needs; the first RegGetKeySecurity call only asks
// for the size.
std::wstring daclOf(const std::wstring& path) {
    HKEY opened = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL, &opened);
    if (error != ERROR_SUCCESS) return L"(cannot open: " + std::to_wstring(error) + L")";
    platform::win32::UniqueRegistryKey key(opened);
    DWORD size = 0;
    RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> descriptor(size);
    if (size == 0 || RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, descriptor.data(), &size) != 0)
        return L"(cannot read)";
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
        return L"(cannot convert)";
    platform::win32::UniqueLocal owned(text);
    return text;
}

// Each entry in SDDL opens with '(': "D:(A;;KA;;;SY)(A;;KR;;;BU)" gives 2.
std::size_t entryCount(const std::wstring& dacl) {
    return static_cast<std::size_t>(std::count(dacl.begin(), dacl.end(), L'('));
}

std::string fileVersion(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr)
        return "(no version: error " + std::to_string(GetLastError()) + ")";
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS));
}

// The size given includes the terminating null; if writing Serial fails, && skips LastResult.
bool writeDeviceRecord(const std::wstring& key, const std::wstring& serial) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                        nullptr) != ERROR_SUCCESS)
        return false;
    platform::win32::UniqueRegistryKey owned(opened);
    const DWORD result = 6;
    return RegSetValueExW(opened, L"Serial", 0, REG_SZ, reinterpret_cast<const BYTE*>(serial.c_str()),
                          static_cast<DWORD>((serial.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS &&
           RegSetValueExW(opened, L"LastResult", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&result),
                          sizeof result) == ERROR_SUCCESS;
}

}  // namespace e2etest
