// Keys and values below HKEY_LOCAL_MACHINE: the devices' records that fleet
// tools read.
#include <windows.h>

#include <sddl.h>

#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "platform/win32/registry_key.h"

namespace platform {

namespace {

constexpr REGSAM kView = win32::kRegistryView;

}  // namespace

uint32_t createProtectedKey(const std::wstring& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &made, nullptr)) {
        return ::GetLastError();
    }
    win32::UniqueLocal descriptor(made);
    // The key above is made first, with the security it inherits: only this
    // key carries the descriptor.
    std::size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) {
        win32::UniqueRegistryKey parent;
        uint32_t error = win32::createRegistryKey(path.substr(0, slash), KEY_CREATE_SUB_KEY, nullptr, parent);
        if (error != 0) return error;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    win32::UniqueRegistryKey key;
    if (uint32_t error = win32::createRegistryKey(path, KEY_WRITE | WRITE_DAC, &attributes, key)) return error;
    // Set again whether the key is new or not: whoever made it before, what a
    // reader finds below it is ours; and not every system gives a new key the
    // descriptor it was created with (Wine gives its default).
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) return ::GetLastError();
    SECURITY_DESCRIPTOR absolute;
    if (!::InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&absolute, present, dacl, FALSE) ||
        !::SetSecurityDescriptorControl(&absolute, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return ::GetLastError();
    }
    return static_cast<uint32_t>(::RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &absolute));
}

uint32_t writeRegistryValues(const std::wstring& path, const std::vector<RegistryValue>& values) {
    win32::UniqueRegistryKey key;
    if (uint32_t error = win32::createRegistryKey(path, KEY_SET_VALUE, nullptr, key)) return error;
    for (const RegistryValue& value : values) {
        LSTATUS status;
        if (value.isNumber) {
            const DWORD number = value.number;
            status = ::RegSetValueExW(key.get(), value.name, 0, REG_DWORD,
                                      reinterpret_cast<const BYTE*>(&number), sizeof number);
        } else {
            status = ::RegSetValueExW(key.get(), value.name, 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(value.text.c_str()),
                                      static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t)));
        }
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    }
    return 0;
}

uint32_t readRegistryText(const std::wstring& path, const wchar_t* name, std::wstring& text) {
    // Most texts fit at once (a time, a serial); a longer one is read at its size.
    std::wstring buffer(128, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        LSTATUS status = ::RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name,
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {  // `size` holds what it needs
            buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
            continue;
        }
        if (status == ERROR_UNSUPPORTED_TYPE) return ERROR_FILE_NOT_FOUND;  // not the text asked for
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
        text = buffer;
        return 0;
    }
}

uint32_t readRegistryValue(const std::wstring& path, const wchar_t* name, RegistryData& value) {
    HKEY opened = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | kView, &opened);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    win32::UniqueRegistryKey key(opened);
    // Read as bytes at whatever size the value has now (it may grow between
    // the two calls), with room for a terminator the data may lack.
    std::vector<BYTE> data(256);
    DWORD type = REG_NONE;
    for (;;) {
        DWORD size = static_cast<DWORD>(data.size() - 2 * sizeof(wchar_t));
        status = ::RegQueryValueExW(key.get(), name, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.assign(size + 2 * sizeof(wchar_t), 0);
            continue;
        }
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        data.resize(size);
        break;
    }
    value = RegistryData{};
    value.type = type;
    const auto* chars = reinterpret_cast<const wchar_t*>(data.data());
    const std::size_t count = data.size() / sizeof(wchar_t);
    if (type == REG_SZ) {
        value.text.assign(chars, wcsnlen(chars, count));
    } else if (type == REG_DWORD) {
        if (data.size() == sizeof(DWORD)) {
            value.number = *reinterpret_cast<const DWORD*>(data.data());
        } else {
            value.type = kRegistryNone;  // not a number the system could have written
        }
    } else if (type == REG_MULTI_SZ) {
        // Strings one after another, each terminated; an empty one ends the list.
        for (std::size_t at = 0; at < count;) {
            std::size_t length = wcsnlen(chars + at, count - at);
            if (length == 0) break;
            value.texts.emplace_back(chars + at, length);
            at += length + 1;
        }
    }
    return 0;
}

uint32_t deleteRegistryValues(const std::wstring& path, const std::vector<const wchar_t*>& names) {
    HKEY opened = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE | kView, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    win32::UniqueRegistryKey key(opened);
    uint32_t first = 0;
    for (const wchar_t* name : names) {
        status = ::RegDeleteValueW(key.get(), name);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && first == 0)
            first = static_cast<uint32_t>(status);
    }
    return first;
}

uint32_t listRegistrySubkeys(const std::wstring& path, std::vector<std::wstring>& names) {
    HKEY opened = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                     KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | kView, &opened);
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    win32::UniqueRegistryKey key(opened);
    names.clear();
    wchar_t name[256];  // a key name holds at most 255 characters
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name / sizeof name[0];
        status = ::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return 0;
        if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
        names.emplace_back(name, length);
    }
}

uint32_t deleteRegistryTree(const std::wstring& path) {
    std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return ERROR_INVALID_PARAMETER;  // never a root's own key
    HKEY opened = nullptr;
    LSTATUS status =
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.substr(0, slash).c_str(), 0, KEY_ALL_ACCESS | kView, &opened);
    if (status == ERROR_FILE_NOT_FOUND) return 0;
    if (status != ERROR_SUCCESS) return static_cast<uint32_t>(status);
    win32::UniqueRegistryKey parent(opened);
    status = ::RegDeleteTreeW(parent.get(), path.substr(slash + 1).c_str());
    return status == ERROR_FILE_NOT_FOUND ? 0 : static_cast<uint32_t>(status);
}

}  // namespace platform
