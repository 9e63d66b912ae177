// The MSI's custom action that keeps an upgrade where the installed service
// is when no folder is remembered (a version installed before the folder was
// kept in the registry) and none is named: immediate, after AppSearch and
// before CostFinalize resolves the directories, it sets INSTALLFOLDER to the
// folder of the installed service's executable, as the SCM has it. With no
// service installed, or an entry that cannot be read, it sets nothing (the
// default folder; CheckExistingInstall then refuses an unreadable entry).
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "system_names.h"
#include "trust/existing_install.h"

extern "C" __declspec(dllexport) UINT __stdcall UseInstalledFolder(MSIHANDLE install) {
    std::wstring executable;
    if (installedExecutable(kServiceName, executable) != 0 || executable.empty()) return ERROR_SUCCESS;
    std::size_t slash = executable.find_last_of(L'\\');
    if (slash == std::wstring::npos) return ERROR_SUCCESS;
    const std::wstring folder = executable.substr(0, slash + 1);
    if (::MsiSetPropertyW(install, L"INSTALLFOLDER", folder.c_str()) == ERROR_SUCCESS) {
        tellInstaller(install, INSTALLMESSAGE_INFO, L"the installed service's folder: " + folder);
    }
    return ERROR_SUCCESS;
}
