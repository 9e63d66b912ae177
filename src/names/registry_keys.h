// The product's keys in the registry, and the removal of what the service
// writes there: shared by the service, which writes the devices' records and
// the answer of its last run, and by uninstall and the MSI, which remove them.
// Names and platform calls only, so the MSI's custom actions need no engine.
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

// Removes what the service wrote: kDevicesKey with every record below it, and
// the last run's answer from kProductKey (its other values, and the keys
// above, stay). Both are tried. 0, or the system's error code of the first
// that failed.
inline uint32_t removeDeviceRecords() {
    const uint32_t records = platform::deleteRegistryTree(kDevicesKey);
    const uint32_t answer = platform::deleteRegistryValues(
        kProductKey, {kLastRunUtcValue, kLastRunResultValue, kLastRunResultTextValue});
    return records != 0 ? records : answer;
}
