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

void tellInstaller(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
    PMSIHANDLE record = ::MsiCreateRecord(1);
    if (record == 0) return;
    // The text goes in a field of its own: as the template, its brackets would be read as properties.
    ::MsiRecordSetStringW(record, 0, L"[1]");
    ::MsiRecordSetStringW(record, 1, text.c_str());
    ::MsiProcessMessage(install, INSTALLMESSAGE(kind | MB_OK | MB_ICONERROR), record);
}
