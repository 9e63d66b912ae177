/*
 * Gives the custom actions one way to read an installer property and one way to write to the
 * installer's log. msiProperty calls MsiGetPropertyW twice: first with an empty buffer to learn
 * the length, then with a buffer large enough to hold the value. tellFailure and warnSettingFailed
 * build their lines and pass them to tellInstaller. actionData builds on both.
 */
#include "msi_property.h"

UINT msiProperty(MSIHANDLE install, const wchar_t* name, std::wstring& value) {
    wchar_t empty[1] = L"";
    DWORD size = 0;
    UINT status = ::MsiGetPropertyW(install, name, empty, &size);
    if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return status;
    // The length learned here leaves out the terminator, so one more character is allotted. For
    // example, a 5-character value gets a buffer of 6.
    value.assign(size + 1, L'\0');
    size = static_cast<DWORD>(value.size());
    if ((status = ::MsiGetPropertyW(install, name, value.data(), &size)) != ERROR_SUCCESS) return status;
    // The second call sets `size` to the characters copied, without the terminator, so resize(5)
    // drops the trailing null.
    value.resize(size);
    return ERROR_SUCCESS;
}

void tellInstaller(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
    PMSIHANDLE record = ::MsiCreateRecord(1);
    // With no record, the message is dropped silently: the caller gets no sign of it.
    if (record == 0) return;
    // The text goes in a field of its own: as the template, its brackets would be read as properties.
    ::MsiRecordSetStringW(record, 0, L"[1]");
    ::MsiRecordSetStringW(record, 1, text.c_str());
    ::MsiProcessMessage(install, INSTALLMESSAGE(kind | MB_OK | MB_ICONERROR), record);
}

void tellFailure(MSIHANDLE install, const wchar_t* action, const wchar_t* call, unsigned long error) {
    tellInstaller(install, INSTALLMESSAGE_ERROR,
                  std::wstring(action) + L": " + call + L" failed with error code " + std::to_wstring(error));
}

void warnSettingFailed(MSIHANDLE install, const SettingFailure& failed) {
    tellInstaller(
        install, INSTALLMESSAGE_WARNING,
        std::wstring(L"set ") + failed.setting + L" failed with error code: " + std::to_wstring(failed.error));
}

bool actionData(MSIHANDLE install, const wchar_t* action, std::wstring& data) {
    // A nonzero status is MsiGetPropertyW's own error code.
    if (UINT error = msiProperty(install, L"CustomActionData", data)) {
        tellFailure(install, action, L"MsiGetPropertyW(CustomActionData)", error);
        return false;
    }
    if (data.empty()) {
        tellInstaller(install, INSTALLMESSAGE_ERROR, std::wstring(action) + L": CustomActionData is empty");
        return false;
    }
    return true;
}
