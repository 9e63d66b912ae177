// The MSI's custom action that gives the service entry its quoted path.
// Windows Installer's InstallServices takes the path from the File table, and
// whether it quotes a path with a blank is not something this package relies
// on: run deferred, without impersonation, right after InstallServices, this
// action sets the entry's path to the installed executable's full path in
// quotes through the SCM (as `install` writes it). Its one piece of data
// (CustomActionData) is that path, unquoted. Any failure fails the install, so
// the entry is never left unquoted.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

#include "platform/win32/owners.h"

namespace {

bool customActionData(MSIHANDLE install, std::wstring& data) {
    wchar_t empty[1] = L"";
    DWORD size = 0;
    UINT status = ::MsiGetPropertyW(install, L"CustomActionData", empty, &size);
    if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return false;
    data.assign(size + 1, L'\0');
    size = static_cast<DWORD>(data.size());
    if (::MsiGetPropertyW(install, L"CustomActionData", data.data(), &size) != ERROR_SUCCESS) return false;
    data.resize(size);
    return true;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall QuoteServicePath(MSIHANDLE install) {
    std::wstring path;
    if (!customActionData(install, path) || path.empty()) return ERROR_INSTALL_FAILURE;
    platform::win32::UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!scm) return ERROR_INSTALL_FAILURE;
    platform::win32::UniqueScHandle service(
        ::OpenServiceW(scm.get(), L"OrvoZ48WindowsUpdateService", SERVICE_CHANGE_CONFIG));
    if (!service) return ERROR_INSTALL_FAILURE;
    const std::wstring quoted = L"\"" + path + L"\"";
    if (!::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                quoted.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        return ERROR_INSTALL_FAILURE;
    }
    return ERROR_SUCCESS;
}
