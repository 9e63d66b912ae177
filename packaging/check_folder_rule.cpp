// The MSI's custom actions that apply the service's folder rule, so the
// package installs no service that others could replace (see
// src/trust/installation_check.h):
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

#include "msi_property.h"
#include "names/service_codes.h"
#include "trust/existing_install.h"
#include "trust/installation_check.h"

namespace {

// A refusal is told to the installer and fails the action; no refusal lets
// the install go on. What kept an administrator from being known comes
// first: the refusal may name that administrator only because of it.
UINT refuseOrGoOn(MSIHANDLE install, const TrustedAccounts& trusted,
                  const std::optional<std::wstring>& refusal) {
    if (!refusal) return ERROR_SUCCESS;
    for (const std::wstring& problem : trusted.problems) tellInstaller(install, INSTALLMESSAGE_ERROR, problem);
    tellInstaller(install, INSTALLMESSAGE_ERROR, *refusal);
    return ERROR_INSTALL_FAILURE;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckInstallFolder(MSIHANDLE install) {
    std::wstring executable;
    if (!actionData(install, L"CheckInstallFolder", executable)) return ERROR_INSTALL_FAILURE;
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = installationRefusal(executable, trusted);
    return refuseOrGoOn(install, trusted,
                        refusal ? std::optional<std::wstring>(refusal->text()) : std::nullopt);
}

extern "C" __declspec(dllexport) UINT __stdcall CheckExistingInstall(MSIHANDLE install) {
    TrustedAccounts trusted;
    ReadFailure failure;
    std::optional<std::wstring> refusal = existingInstallRefusal(kServiceName, trusted, &failure);
    if (failure.call != nullptr) tellFailure(install, L"CheckExistingInstall", failure.call, failure.error);
    return refuseOrGoOn(install, trusted, refusal);
}
