// The product's keys in the registry, and the removal of what the service
// writes there: shared by the service, which writes the devices' records and
// the answer of its last run, and by uninstall and the MSI, which remove them
// (the MSI keeping a copy until the removal is sure). Names and platform calls
// only, so the MSI's custom actions need no engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

// Below HKEY_LOCAL_MACHINE: the product's own key (the MSI keeps the folder
// it installed into there), and the devices' records below it.
constexpr wchar_t kProductKey[] = L"SOFTWARE\\Orvo\\Z48 Update";
constexpr wchar_t kDevicesKey[] = L"SOFTWARE\\Orvo\\Z48 Update\\Devices";
// SYSTEM and Administrators may do anything, Users read; protected from what
// the keys above allow, and inherited by every device's key.
constexpr wchar_t kDevicesKeySecurity[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)";
// The most device keys kept: past it the oldest by LastRunUtc go, so devices
// that report ever new serials cannot grow the registry without end.
constexpr std::size_t kMaxDeviceKeys = 256;

// The answer of the last run, whatever ended it, among kProductKey's values:
// when, its code (REG_DWORD) and the same in words.
constexpr wchar_t kLastRunUtcValue[] = L"LastRunUtc";
constexpr wchar_t kLastRunResultValue[] = L"LastRunResult";
constexpr wchar_t kLastRunResultTextValue[] = L"LastRunResultText";

// What a removal of the product takes of what the service wrote, described
// once: uninstall removes it, and the MSI's removal backs it up first and
// brings it back when the removal is rolled back. A record the service adds
// is a tree of its own here or one of `values`.
struct RemovedRecords {
    struct Tree {
        const wchar_t* key;       // removed with every key and value below it
        const wchar_t* security;  // its own security, given back with it
    };
    std::vector<Tree> trees;
    const wchar_t* valuesKey = nullptr;  // the key that holds `values`
    std::vector<const wchar_t*> values;  // these values of it, not the key
};
inline RemovedRecords removedRecords() {
    RemovedRecords records;
    records.valuesKey = kProductKey;
    // One line a record: a tree with its security, or a value of kProductKey.
    records.trees.push_back({kDevicesKey, kDevicesKeySecurity});
    records.values.push_back(kLastRunUtcValue);
    records.values.push_back(kLastRunResultValue);
    records.values.push_back(kLastRunResultTextValue);
    return records;
}

// Removes what `records` describes (the values' key, its other values and the
// keys above stay). 0, or the system's error code of the first step that
// failed (the others are still made).
inline uint32_t removeRecords(const RemovedRecords& records) {
    uint32_t first = 0;
    for (const RemovedRecords::Tree& tree : records.trees) {
        if (uint32_t error = platform::deleteRegistryTree(tree.key); error != 0 && first == 0) first = error;
    }
    uint32_t valuesError = platform::deleteRegistryValues(records.valuesKey, records.values);
    return first != 0 ? first : valuesError;
}
inline uint32_t removeDeviceRecords() { return removeRecords(removedRecords()); }
