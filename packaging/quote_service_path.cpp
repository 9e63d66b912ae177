// The MSI's custom action that gives the service entry its quoted path.
// Windows Installer's InstallServices takes the path from the File table, and
// whether it quotes a path with a blank is not something this package relies
// on: run deferred, without impersonation, right after InstallServices, this
// action sets the entry's path to the installed executable's full path in
// quotes through the SCM (as `install` writes it). Its one piece of data
// (CustomActionData) is that path, unquoted. Any failure fails the install, so
// the entry is never left unquoted.
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "platform/win32/owners.h"

extern "C" __declspec(dllexport) UINT __stdcall QuoteServicePath(MSIHANDLE install) {
    std::wstring path;
    if (!msiProperty(install, L"CustomActionData", path) || path.empty()) return ERROR_INSTALL_FAILURE;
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
