// The MSI's custom action that removes the devices' records the service wrote,
// and the tool it remembers starting (names/registry_keys.h), when the product
// is removed for good. Run
// deferred, without impersonation, and only for a removal that is not part of
// an upgrade: the records outlive a new version replacing the old. A failure
// is a line in the installer's log; the removal goes on.
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "names/registry_keys.h"

extern "C" __declspec(dllexport) UINT __stdcall RemoveDeviceRecords(MSIHANDLE install) {
    if (uint32_t error = removeDeviceRecords()) {
        tellInstaller(install, INSTALLMESSAGE_WARNING,
                      L"remove device records failed with error code: " + std::to_wstring(error));
    }
    removeStartedTool();  // one left behind names a process that has ended
    return ERROR_SUCCESS;
}
