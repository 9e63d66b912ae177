// The MSI's custom action that keeps a stopped service's process from making
// its entry again (setup/service_end.h): deferred, not impersonated, before
// the entry goes. Sequenced twice: before RemoveExistingProducts on an
// upgrade, where it also stops the service (the version being replaced may not
// wait itself), and between StopServices and DeleteServices on an uninstall.
// It fails the installation, with a line naming what still runs, rather than
// let the entry go while the process may still make it again.
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "names/service_codes.h"
#include "setup/service_end.h"

namespace {

const wchar_t kAction[] = L"EndService";

std::wstring seconds(uint32_t ms) { return std::to_wstring(ms / 1000) + L" seconds"; }

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall EndService(MSIHANDLE install) {
    ServiceEnd end = endInstalledService(kServiceName);
    const std::wstring prefix = std::wstring(kAction) + L": ";
    for (uint32_t id : end.waitedFor) {
        tellInstaller(install, INSTALLMESSAGE_INFO,
                      prefix + L"waited for the service's process " + std::to_wstring(id));
    }
    for (uint32_t id : end.ended) {
        tellInstaller(install, INSTALLMESSAGE_WARNING,
                      prefix + L"ended the service's process " + std::to_wstring(id) +
                          L", which still ran after " + seconds(kServiceEndWaitMs));
    }
    switch (end.outcome) {
        case ServiceEnd::Outcome::Ended:
            return ERROR_SUCCESS;
        case ServiceEnd::Outcome::StillRuns:
            tellInstaller(install, INSTALLMESSAGE_ERROR,
                          prefix + L"the service's process " + std::to_wstring(end.processId) + L" still runs");
            return ERROR_INSTALL_FAILURE;
        case ServiceEnd::Outcome::DoesNotStop:
            tellInstaller(install, INSTALLMESSAGE_ERROR,
                          prefix + L"the service did not stop within " + seconds(kServiceStopWaitMs));
            return ERROR_INSTALL_FAILURE;
        default:
            tellFailure(install, kAction, end.call, end.error);
            return ERROR_INSTALL_FAILURE;
    }
}
