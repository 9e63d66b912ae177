#include "setup/records_backup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr uint32_t kErrorFileNotFound = 2;

std::wstring nameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

std::wstring parentOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }

// Where a tree's copy is kept.
std::wstring copyOf(const RemovedRecords::Tree& tree) {
    return std::wstring(kRecordsBackupKey) + L"\\" + nameOf(tree.key);
}

// The copy of `records` at kRecordsBackupKey. A missing tree is nothing to copy.
BackupStep copyAside(const RemovedRecords& records) {
    if (uint32_t error = platform::deleteRegistryTree(kRecordsBackupKey))
        return {L"delete an earlier copy", error};
    for (const RemovedRecords::Tree& tree : records.trees) {
        uint32_t error = platform::copyRegistryTree(tree.key, copyOf(tree));
        if (error != 0 && error != kErrorFileNotFound) return {L"copy the records", error};
    }
    if (uint32_t error = platform::copyRegistryValues(records.valuesKey, kRecordsBackupKey, records.values))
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
    for (const RemovedRecords::Tree& tree : records.trees) {
        if (std::find(names.begin(), names.end(), nameOf(tree.key)) == names.end()) continue;  // none was there
        // The tree as the service keeps it: its own security first, inherited below.
        if ((error = platform::createProtectedKey(tree.key, tree.security)) != 0)
            return {L"make the records' key", error};
        if ((error = platform::copyRegistryTree(copyOf(tree), tree.key)) != 0)
            return {L"copy the records back", error};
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
