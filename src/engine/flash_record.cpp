/*
 * Keeps a device's flash record as four registry values under the key that deviceKeyPath gives for
 * its serial. readFlashRecord stops after FlashCheck when that value is empty, so a device never
 * written costs a single read. writeFlashRecord creates the protected devices key before writing
 * all four values, and writeFlashCheck rewrites the check alone. rememberFlash reads the earlier
 * record to decide whether the download count goes on or starts again, then writes the whole
 * record with the check pending.
 */
#include "engine/flash_record.h"

#include "engine/device_inventory.h"
#include "names/registry_keys.h"
#include "platform/platform.h"

namespace {

// Reads one text value; a missing one (or one of another type) is empty.
uint32_t readText(const std::wstring& key, const wchar_t* name, std::wstring& text) {
    uint32_t error = platform::readRegistryText(key, name, text);
    // Code 2 is the one read as missing: the text is emptied and 0 returned, so callers see an
    // absent value as empty rather than as an error.
    if (error == 2) text.clear();
    return error == 2 ? 0 : error;
}

}  // namespace

uint32_t readFlashRecord(const std::wstring& serial, FlashRecord& flash) {
    // Resetting first means an early error or an absent FlashCheck leaves the caller an empty
    // record with times 0, never stale values.
    flash = FlashRecord{};
    std::wstring key;
    if (uint32_t error = deviceKeyPath(serial, key)) return error;
    // FlashCheck first: most devices were never written by this service.
    if (uint32_t error = readText(key, L"FlashCheck", flash.check)) return error;
    if (flash.check.empty()) return 0;
    if (uint32_t error = readText(key, L"FlashedPackage", flash.package)) return error;
    if (uint32_t error = readText(key, L"FlashedVersion", flash.version)) return error;
    platform::RegistryData times;
    uint32_t error = platform::readRegistryValue(key, L"FlashedTimes", times);
    // A missing FlashedTimes (code 2) leaves 0; a value of another type is ignored rather than
    // failing the whole read.
    if (error != 0 && error != 2) return error;
    if (error == 0 && times.type == platform::kRegistryNumber) flash.times = times.number;
    return 0;
}

uint32_t writeFlashRecord(const std::wstring& serial, const FlashRecord& flash) {
    std::wstring key;
    if (uint32_t error = deviceKeyPath(serial, key)) return error;
    // Only the full write creates the devices key with its security; writeFlashCheck writes into
    // the key as it finds it.
    if (uint32_t error = platform::createProtectedKey(kDevicesKey, kDevicesKeySecurity)) return error;
    return platform::writeRegistryValues(key, {
                                                  {L"FlashedPackage", flash.package},
                                                  {L"FlashedVersion", flash.version},
                                                  {L"FlashCheck", flash.check},
                                                  {L"FlashedTimes", {}, flash.times, true},
                                              });
}

uint32_t writeFlashCheck(const std::wstring& serial, const wchar_t* check) {
    std::wstring key;
    if (uint32_t error = deviceKeyPath(serial, key)) return error;
    return platform::writeRegistryValues(key, {{L"FlashCheck", check}});
}

void rememberFlash(const std::wstring& serial, const std::wstring& package, const std::wstring& version) {
    FlashRecord earlier;
    // Example: the record holds check pending, package P and times 2, and another download of P
    // reports done, so times becomes 3. A taken or not-taken check, a different package or a
    // failed read restarts the count at 1.
    const bool again =
        readFlashRecord(serial, earlier) == 0 && earlier.check == kFlashPending && earlier.package == package;
    FlashRecord flash{package, version, kFlashPending, again ? earlier.times + 1 : 1};
    if (uint32_t error = writeFlashRecord(serial, flash)) warnRecordNotWritten(error);
}
