// The DFU tool's whole output through the parser, in every parse mode.
//
// Input: one control byte, then the tool's output. The control byte c picks
// the parse mode (c % 3), the mode the record starts in ((c / 3) % 3) and, with
// its top bit, a forced upgrade. Every input runs on a fresh record.
#include <cstddef>
#include <cstdint>
#include <cwchar>
#include <string>

#include "engine/update_device.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::quietWorld();
    const uint8_t control = data[0];
    const auto parseMode = static_cast<ParseMode>(control % 3);

    UpdateDevice device;
    device.targetVersion = L"1.2.0";
    device.curDev.mode = static_cast<DevMode>((control / 3) % 3);
    device.forceUpgrade = (control & 0x80) != 0;
    device.parseToolOutput(fuzz::decoded(data + 1, size - 1), parseMode);

    // Only the download's lines set a status, and only to its two outcomes.
    if (parseMode != ParseMode::Download)
        fuzz::check(device.devStatus == Unavailable, "status set outside a download");
    fuzz::check(device.devStatus == Unavailable || device.devStatus == Done || device.devStatus == Failed,
                "status other than unavailable, done or failed");
    fuzz::check(device.curDev.mode == Runtime || device.curDev.mode == Dfu || device.curDev.mode == NoDevice,
                "device mode out of range");
    fuzz::check(std::wcscmp(device.runtimePid, L"51a0") == 0 || std::wcscmp(device.runtimePid, L"51a2") == 0,
                "runtime product id other than 51a0 or 51a2");
    // Configuration and serial are read only for a device that needs the package.
    if (!device.upgradeNeeded) {
        fuzz::check(device.curDev.cfg == 0 && device.curDev.serial.empty(),
                    "cfg or serial read without an upgrade");
    }
    return 0;
}
