#include "setup/records_backup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr uint32_t kErrorFileNotFound = 2;

std::wstring backupTree() { return std::wstring(kRecordsBackupKey) + L"\\" + kBackupTreeName; }

std::wstring parentOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// The copy of `records` next to kRecordsBackupKey. A missing tree is nothing to copy.
BackupStep copyAside(const RemovedRecords& records) {
    if (uint32_t error = platform::deleteRegistryTree(kRecordsBackupKey))
        return {L"delete an earlier copy", error};
    uint32_t error = platform::copyRegistryTree(records.tree, backupTree());
    if (error != 0 && error != kErrorFileNotFound) return {L"copy the devices' records", error};
    if ((error = platform::copyRegistryValues(records.valuesKey, kRecordsBackupKey, records.values)) != 0)
        return {L"copy the product's values", error};
    return {};
}

}  // namespace

BackupStep removeRecordsKeepingCopy(bool keepCopy, const RemovedRecords& records) {
    if (keepCopy) {
        if (BackupStep failed = copyAside(records)) {
            platform::deleteRegistryTree(kRecordsBackupKey);  // a part of a copy is none
            return failed;
        }
    }
    if (uint32_t error = removeRecords(records)) return {L"remove the records", error};
    return {};
}

BackupStep restoreRecordsFromCopy(const RemovedRecords& records) {
    std::vector<std::wstring> names;
    uint32_t error = platform::listRegistrySubkeys(kRecordsBackupKey, names);
    if (error == kErrorFileNotFound) return {};  // no copy was made
    if (error != 0) return {L"read the copy", error};
    if (std::find(names.begin(), names.end(), kBackupTreeName) != names.end()) {
        // The tree as the service keeps it: its own security first, inherited below.
        if ((error = platform::createProtectedKey(records.tree, records.treeSecurity)) != 0)
            return {L"make the devices' key", error};
        if ((error = platform::copyRegistryTree(backupTree(), records.tree)) != 0 &&
            error != kErrorFileNotFound)
            return {L"copy the devices' records back", error};
    }
    if ((error = platform::copyRegistryValues(kRecordsBackupKey, records.valuesKey, records.values)) != 0)
        return {L"copy the product's values back", error};
    if ((error = platform::deleteRegistryTree(kRecordsBackupKey)) != 0) return {L"delete the copy", error};
    return {};
}

BackupStep dropRecordsCopy() {
    if (uint32_t error = platform::deleteRegistryTree(kRecordsBackupKey)) return {L"delete the copy", error};
    // The installer removes the product's key once it is empty; the copy kept
    // it until now.
    for (std::wstring key = kProductKey; key.find(L'\\') != std::wstring::npos; key = parentOf(key)) {
        if (uint32_t error = platform::deleteEmptyRegistryKey(key))
            return {L"delete the empty product key", error};
    }
    return {};
}
