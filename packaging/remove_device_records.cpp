// The MSI's custom actions that remove the devices' records the service wrote
// (names/registry_keys.h) when the product is removed for good, as part of
// the installation's transaction (setup/records_backup.h):
//   RestoreDeviceRecords   rollback, sequenced before RemoveDeviceRecords: a
//                          cancelled or failed uninstall puts the records
//                          back as they were.
//   RemoveDeviceRecords    deferred, not impersonated, after DeleteServices:
//                          keeps a copy, then removes the records. Its data is
//                          the installer's RollbackDisabled: with rollback
//                          disabled no rollback or commit action runs, so no
//                          copy is kept.
//   DropDeviceRecordsCopy  commit: the removal is done, the copy goes.
// None of them runs for the removal an upgrade makes: the records outlive a
// new version replacing the old. A failure is a warning in the installer's
// log; the removal goes on.
#include <windows.h>

#include <string>

#include "msi_property.h"
#include "setup/records_backup.h"

namespace {

UINT warnIfFailed(MSIHANDLE install, const wchar_t* action, const BackupStep& failed) {
    if (failed) {
        tellInstaller(install, INSTALLMESSAGE_WARNING,
                      std::wstring(action) + L": " + failed.step + L" failed with error code: " +
                          std::to_wstring(failed.error));
    }
    return ERROR_SUCCESS;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall RemoveDeviceRecords(MSIHANDLE install) {
    std::wstring rollbackDisabled;
    msiProperty(install, L"CustomActionData", rollbackDisabled);
    return warnIfFailed(install, L"RemoveDeviceRecords", removeRecordsKeepingCopy(rollbackDisabled.empty()));
}

extern "C" __declspec(dllexport) UINT __stdcall RestoreDeviceRecords(MSIHANDLE install) {
    return warnIfFailed(install, L"RestoreDeviceRecords", restoreRecordsFromCopy());
}

extern "C" __declspec(dllexport) UINT __stdcall DropDeviceRecordsCopy(MSIHANDLE install) {
    return warnIfFailed(install, L"DropDeviceRecordsCopy", dropRecordsCopy());
}
