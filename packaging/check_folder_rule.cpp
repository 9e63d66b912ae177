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
// a user interface) and fails the install with 1603.
#include <windows.h>

#include <optional>
#include <string>

#include "engine/existing_install.h"
#include "engine/installation_check.h"
#include "msi_property.h"
#include "service/service_codes.h"

namespace {

// A refusal is told to the installer and fails the action; no refusal lets
// the install go on.
UINT refuseOrGoOn(MSIHANDLE install, const std::optional<std::wstring>& refusal) {
    if (!refusal) return ERROR_SUCCESS;
    tellInstaller(install, INSTALLMESSAGE_ERROR, *refusal);
    return ERROR_INSTALL_FAILURE;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckInstallFolder(MSIHANDLE install) {
    std::wstring executable;
    if (!msiProperty(install, L"CustomActionData", executable) || executable.empty())
        return ERROR_INSTALL_FAILURE;
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = installationRefusal(executable, trusted);
    return refuseOrGoOn(install, refusal ? std::optional<std::wstring>(refusal->text()) : std::nullopt);
}

extern "C" __declspec(dllexport) UINT __stdcall CheckExistingInstall(MSIHANDLE install) {
    TrustedAccounts trusted;
    return refuseOrGoOn(install, existingInstallRefusal(kServiceName, trusted));
}
