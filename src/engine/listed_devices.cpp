// What a listing found beyond the tool's lines: whether each device took the
// package written into it last, which report no version, which the chosen
// package must not be written into again, which the fleet's policy holds, and
// so which device the run acts on.
#include <algorithm>

#include "engine/device_inventory.h"
#include "engine/flash_record.h"
#include "engine/hold.h"
#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "packages/version.h"

namespace {

// Downloads of one package reported done into a device that comes back in DFU
// mode each time, never running it: past this many it is not written again.
constexpr uint32_t kMaxFlashesWithoutStart = 3;

// Compares the version the device reports in run-time mode with the one the
// package written into it promised: reached when it is not lower. A device
// that reports no version is checked at a later listing.
DevStatus checkLastFlash(const ListedDevice& device, FlashRecord& flash) {
    if (flash.check != kFlashPending || device.mode != Runtime || device.version.empty()) return DeviceListed;
    const bool reached = !isVersionLower(device.version, flash.version);
    flash.check = reached ? kFlashTaken : kFlashNotTaken;
    if (uint32_t error = writeFlashCheck(device.serial, flash.check.c_str())) warnRecordNotWritten(error);
    if (reached) {
        reportEvent(upgradeLog, EventType::Information,
                    L"device %s took package %s: it reports version %s, the package promised %s",
                    {device.serial, flash.package, device.version, flash.version});
        return Updated;
    }
    reportEvent(upgradeLog, EventType::Error,
                L"device %s reports version %s after package %s was written to it, which promised %s: that "
                L"package is not written to it again",
                {device.serial, device.version, flash.package, flash.version});
    return NotTaken;
}

// What the run makes of one device (its last line in the listing), with the
// records that say so: once a run.
DevStatus review(const UpdateDevice& run, const ListedDevice& device) {
    FlashRecord flash;
    if (uint32_t error = readFlashRecord(device.serial, flash)) {
        reportEvent(upgradeLog, EventType::Warning,
                    L"device record not read from the registry, error code is %d",
                    {static_cast<int32_t>(error)});
        flash = FlashRecord{};
    }
    DevStatus note = checkLastFlash(device, flash);
    if (device.version.empty() && !run.forceUpgrade) {
        reportEvent(
            upgradeLog, EventType::Warning,
            L"device %s: dfu-util.exe printed no firmware version, so it is never updated; the family's "
            L"build of dfu-util.exe prints it",
            {device.serial});
        if (note == DeviceListed) note = VersionUnknown;
    }
    // The administrator's word comes before anything the device's history says.
    if (DevStatus held = policyHold(run.policy, device); held != DeviceListed) return held;
    if (!device.needsPackage || flash.package != run.packageIdentity) return note;
    if (flash.check == kFlashNotTaken && device.mode == Dfu) {
        // Only a detach starts a loop; left alone, a device found in its
        // bootloader would stay there.
        reportEvent(
            upgradeLog, EventType::Warning,
            L"device %s is in DFU mode: package %s is written to it although it did not take that package "
            L"before",
            {device.serial, flash.package});
        return note;
    }
    if (flash.check == kFlashNotTaken) {
        if (note != NotTaken) {  // the check above said so already
            reportEvent(upgradeLog, EventType::Warning,
                        L"package %s is not written to device %s: it did not take that package before",
                        {flash.package, device.serial});
        }
        return NotTaken;
    }
    if (flash.check == kFlashPending && device.mode == Dfu && flash.times >= kMaxFlashesWithoutStart) {
        reportEvent(upgradeLog, EventType::Error,
                    L"device %s is left in its bootloader: package %s was written to it %d times and it never "
                    L"started it",
                    {device.serial, flash.package, static_cast<int32_t>(flash.times)});
        return LeftInBootloader;
    }
    return note;
}

// Whether the run leaves a device alone for what `note` says of it.
bool leftAloneFor(DevStatus note) {
    return note == NotTaken || note == LeftInBootloader || note == PausedByPolicy || note == ExcludedByPolicy;
}

// The last line of `serial` in the listing.
const ListedDevice& lastLineOf(const std::vector<ListedDevice>& listed, const std::wstring& serial) {
    return *std::find_if(listed.rbegin(), listed.rend(),
                         [&](const ListedDevice& d) { return d.serial == serial; });
}

}  // namespace

void UpdateDevice::reviewListing() {
    for (std::size_t i = listingFrom; i < listedDevices.size(); ++i) {
        const std::wstring& serial = listedDevices[i].serial;
        bool seen =
            std::any_of(reviewed.begin(), reviewed.end(), [&](const auto& r) { return r.first == serial; });
        if (!seen) reviewed.emplace_back(serial, review(*this, lastLineOf(listedDevices, serial)));
    }
    for (ListedDevice& device : listedDevices) {
        auto found = std::find_if(reviewed.begin(), reviewed.end(),
                                  [&](const auto& r) { return r.first == device.serial; });
        if (found == reviewed.end()) continue;
        device.note = found->second;
        if (leftAloneFor(device.note)) device.needsPackage = false;
    }
    if (!upgradeNeeded) return;

    // The parser's choice (the last device that needs the package) stands,
    // unless that device is left alone or a retry names another that needs it.
    const ListedDevice* last = nullptr;
    const ListedDevice* focus = nullptr;
    for (std::size_t i = listingFrom; i < listedDevices.size(); ++i) {
        const ListedDevice& device = listedDevices[i];
        if (!device.needsPackage) continue;
        last = &device;
        if (!focusSerial.empty() && device.serial == focusSerial) focus = &device;
    }
    const ListedDevice* chosen = focus != nullptr ? focus : last;
    if (chosen == nullptr) {
        // Every device that needed it is left alone: the one chosen says why.
        auto dropped = std::find_if(reviewed.begin(), reviewed.end(),
                                    [&](const auto& r) { return r.first == curDev.serial; });
        leftAlone = dropped != reviewed.end() ? dropped->second : NotTaken;
        upgradeNeeded = false;
        return;
    }
    if (chosen->serial != curDev.serial)
        curDev = DfuDev{chosen->version, chosen->cfg, chosen->serial, chosen->mode};
}

std::vector<std::wstring> UpdateDevice::leftInDfuMode(DevStatus runResult) const {
    std::vector<std::wstring> left;
    for (std::size_t i = listingFrom; i < listedDevices.size(); ++i) {
        const ListedDevice& device = lastLineOf(listedDevices, listedDevices[i].serial);
        if (&device != &listedDevices[i] || device.mode != Dfu || !device.needsPackage) continue;
        const bool written = runResult == Done && upgradeNeeded && device.serial == curDev.serial;
        if (!written) left.push_back(device.serial);
    }
    return left;
}
