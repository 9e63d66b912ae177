#include "msi_property.h"

bool msiProperty(MSIHANDLE install, const wchar_t* name, std::wstring& value) {
    wchar_t empty[1] = L"";
    DWORD size = 0;
    UINT status = ::MsiGetPropertyW(install, name, empty, &size);
    if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return false;
    value.assign(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if (::MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return false;
    value.resize(size);
    return true;
}
