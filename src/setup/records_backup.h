// The MSI's removal of the devices' records as one transaction: what
// removedRecords() describes is copied aside before it is removed, copied
// back when the removal is rolled back (a cancelled or failed uninstall
// leaves the records as they were), and the copy is dropped once the removal
// is done.
#pragma once

#include "setup/layer.h"

#include <cstdint>

#include "names/registry_keys.h"

// Where the copy is kept: below the product's key, so that nothing of the
// product lies elsewhere. Each tree goes below it by its own key's name, the
// values into the key itself.
constexpr wchar_t kRecordsBackupKey[] = L"SOFTWARE\\Orvo\\Z48 Update\\Removal backup";

// The step that failed and its error code; `step` null when none did.
struct BackupStep {
    const wchar_t* step = nullptr;
    uint32_t error = 0;
    explicit operator bool() const { return step != nullptr; }
};

// Removes the records, first keeping a copy when `keepCopy` (a removal that
// cannot be rolled back keeps none: nothing would drop it). A copy that
// cannot be made leaves the records in place: they are never removed without
// one.
BackupStep removeRecordsKeepingCopy(bool keepCopy, const RemovedRecords& records = removedRecords());
// Puts the copy back, security and all, then drops it; without a copy
// nothing is done. A copy that cannot be put back whole is kept.
BackupStep restoreRecordsFromCopy(const RemovedRecords& records = removedRecords());
// Drops the copy, and the product's key and the maker's above it when nothing
// else is left in them.
BackupStep dropRecordsCopy();
