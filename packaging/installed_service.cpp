// The MSI's custom actions that bring the installed service back as it was
// when an upgrade or an uninstall is rolled back (setup/installed_service.h):
//   RememberInstalledService  immediate, before the transaction: reads the
//                             entry (its path as stored, whether it runs)
//                             into the data of RestoreInstalledService.
//   RestoreInstalledService   rollback, sequenced before EndService and
//                             RemoveExistingProducts, so it runs once Windows
//                             Installer has made the old entry again: gives it
//                             back its path, the preshutdown time, recovery
//                             actions and description, and starts it when it
//                             ran. Its failures are warnings: a rollback goes on.
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "names/service_codes.h"
#include "setup/installed_service.h"

extern "C" __declspec(dllexport) UINT __stdcall RememberInstalledService(MSIHANDLE install) {
    InstalledService service;
    bool found = false;
    const wchar_t* call = nullptr;
    if (uint32_t error = readInstalledService(kServiceName, service, found, call)) {
        tellFailure(install, L"RememberInstalledService", call, error);
        return ERROR_INSTALL_FAILURE;
    }
    if (found) ::MsiSetPropertyW(install, L"RestoreInstalledService", toActionData(service).c_str());
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall RestoreInstalledService(MSIHANDLE install) {
    const std::wstring prefix = L"RestoreInstalledService: ";
    std::wstring data;
    InstalledService before;
    if (msiProperty(install, L"CustomActionData", data) != ERROR_SUCCESS || !fromActionData(data, before)) {
        tellInstaller(install, INSTALLMESSAGE_WARNING, prefix + L"no entry was read before: " + data);
        return ERROR_SUCCESS;
    }
    ServiceRestore restore = restoreInstalledService(kServiceName, before);
    if (!restore.entryFound) {
        tellInstaller(install, INSTALLMESSAGE_WARNING, prefix + L"no service entry to give back its settings");
    } else if (restore.call != nullptr) {
        tellInstaller(install, INSTALLMESSAGE_WARNING,
                      prefix + restore.call + L" failed with error code: " + std::to_wstring(restore.error));
    } else {
        tellInstaller(install, INSTALLMESSAGE_INFO,
                      prefix + L"the entry has its path back: " + before.binaryPath);
    }
    for (const SettingFailure& setting : restore.settings) warnSettingFailed(install, setting);
    return ERROR_SUCCESS;
}
