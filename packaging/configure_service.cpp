// The MSI's custom action that finishes the service entry as `install` makes
// it. Windows Installer's InstallServices takes the path from the File table,
// and whether it quotes a path with a blank is not something this package
// relies on: run deferred, without impersonation, right after
// InstallServices, this action sets the entry's path to the installed
// executable's full path in quotes through the SCM. Its one piece of data
// (CustomActionData) is that path, unquoted. A failure there fails the
// install, so the entry is never left unquoted, with a line in the
// installer's log naming the call that failed and its error code. It then
// gives the entry what `install` gives it: the preshutdown time (so a shutdown
// can wait for a download in progress), the recovery actions and the
// description; each that fails is a warning in the installer's log, and the
// install goes on.
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "names/service_codes.h"
#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "setup/entry_config.h"

namespace {

const wchar_t kAction[] = L"ConfigureService";

// Fails the install with a line that names the call that failed.
UINT failed(MSIHANDLE install, const wchar_t* call) {
    DWORD error = ::GetLastError();
    tellFailure(install, kAction, call, error);
    return ERROR_INSTALL_FAILURE;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall ConfigureService(MSIHANDLE install) {
    std::wstring path;
    if (!actionData(install, kAction, path)) return ERROR_INSTALL_FAILURE;
    platform::win32::UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!scm) return failed(install, L"OpenSCManagerW");
    // Starting is a right the recovery actions' restarts need.
    platform::win32::UniqueScHandle service(
        ::OpenServiceW(scm.get(), kServiceName, SERVICE_CHANGE_CONFIG | SERVICE_START));
    if (!service) return failed(install, L"OpenServiceW");
    const std::wstring quoted = L"\"" + path + L"\"";
    if (!::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                quoted.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        return failed(install, L"ChangeServiceConfigW");
    }
    for (const SettingFailure& setting : applyEntrySettings(service.get())) warnSettingFailed(install, setting);
    return ERROR_SUCCESS;
}
