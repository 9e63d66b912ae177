// One listing line through getFieldValue and parseDeviceLine.
//
// Input: the line itself. It is parsed on two fresh records, one comparing
// versions against 1.2.0 and one with a forced upgrade.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/update_device.h"
#include "fuzz_support.h"

namespace {

const wchar_t* const kKeys[] = {L"active=", L"fwversion=", L"cfg=", L"serial="};

// The value is the text right after the key's first occurrence, up to a comma.
void checkField(const std::wstring& line, const wchar_t* key) {
    const std::wstring value = getFieldValue(line, key);
    const std::size_t at = line.find(key);
    if (at == std::wstring::npos) {
        fuzz::check(value.empty(), "value of a missing key");
        return;
    }
    fuzz::check(value.find(L',') == std::wstring::npos, "value holds a comma");
    const std::size_t begin = at + std::wstring(key).size();
    fuzz::check(line.compare(begin, value.size(), value) == 0, "value is not the text after the key");
    const std::size_t after = begin + value.size();
    fuzz::check(after == line.size() || line[after] == L',', "value does not end at a comma");
}

void checkParse(const std::wstring& line, bool forceUpgrade) {
    UpdateDevice device;
    device.targetVersion = L"1.2.0";
    device.forceUpgrade = forceUpgrade;
    device.parseDeviceLine(line);

    if (getFieldValue(line, L"active=") == L"0") {
        fuzz::check(device.curDev.mode == NoDevice && !device.upgradeNeeded, "inactive device taken");
    }
    if (!device.upgradeNeeded) {
        fuzz::check(device.curDev.cfg == 0 && device.curDev.serial.empty(),
                    "cfg or serial read without an upgrade");
        return;
    }
    fuzz::check(device.curDev.mode == Runtime || device.curDev.mode == Dfu, "upgrade without a mode");
    fuzz::check(forceUpgrade || !device.curDev.version.empty(), "upgrade for an empty version");
    fuzz::check(device.curDev.version.find(L'"') == std::wstring::npos, "quote left in the version");
    fuzz::check(device.curDev.serial.find(L'"') == std::wstring::npos, "quote left in the serial");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::quietWorld();
    const std::wstring line = fuzz::decoded(data, size);
    for (const wchar_t* key : kKeys) checkField(line, key);
    checkParse(line, false);
    checkParse(line, true);
    return 0;
}
