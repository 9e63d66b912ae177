// The MSI's custom actions that apply the service's folder rule, so the
// package installs no service that others could replace (see
// src/engine/installation_check.h):
//   CheckInstallFolder   deferred, not impersonated, right after InstallFiles:
//                        the installed executable's folder, every folder above
//                        it, the executable, a dfu-util.exe and the libraries
//                        beside it. Its one piece of data (CustomActionData) is
//                        the executable's path. Before InstallServices, so a
//                        refusal leaves no service entry.
//   CheckExistingInstall immediate, before RemoveExistingProducts, on an
//                        upgrade: the same for the service already installed
//                        (found through the SCM). Failing there keeps the old
//                        version installed and running.
// A refusal is written to the installer's log (and shown by an installer with
// a user interface) and fails the install with 1603; so is every other
// failure, as "ACTION: CALL failed with error code N".
#include <windows.h>

#include <optional>
#include <string>

#include "engine/installation_check.h"
#include "installed_service.h"
#include "msi_property.h"

namespace {

UINT applyRule(MSIHANDLE install, const std::wstring& executable) {
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = installationRefusal(executable, trusted);
    if (!refusal) return ERROR_SUCCESS;
    // What kept an administrator from being known first: the refusal may name
    // that administrator only because of it.
    for (const std::wstring& problem : trusted.problems) tellInstaller(install, INSTALLMESSAGE_ERROR, problem);
    tellInstaller(install, INSTALLMESSAGE_ERROR, refusal->text());
    return ERROR_INSTALL_FAILURE;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckInstallFolder(MSIHANDLE install) {
    std::wstring executable;
    if (!actionData(install, L"CheckInstallFolder", executable)) return ERROR_INSTALL_FAILURE;
    return applyRule(install, executable);
}

extern "C" __declspec(dllexport) UINT __stdcall CheckExistingInstall(MSIHANDLE install) {
    std::wstring executable;
    const wchar_t* call = L"";
    if (DWORD error = installedExecutable(executable, &call)) {
        tellFailure(install, L"CheckExistingInstall", call, error);
        tellInstaller(install, INSTALLMESSAGE_ERROR,
                      L"refused: error code " + std::to_wstring(error) + L" reading the installed service");
        return ERROR_INSTALL_FAILURE;
    }
    if (executable.empty()) return ERROR_SUCCESS;  // nothing installed to keep
    return applyRule(install, executable);
}
