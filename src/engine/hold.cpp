/*
 * Decides whether the PC's power or the fleet policy keeps a device from being detached or
 * written, leaving an event record for each decision. holdBeforeDetach reads the power status,
 * judges it with judgePower and returns a Hold only for a battery source that batteryTooLow flags.
 * overruleHoldForDfu records the same causes as warnings for a device already in DFU mode, but
 * never stops the write. policyHold weighs ExcludedDevices before PauseUpdates, and only for a
 * device that needs the package.
 */
#include "engine/hold.h"

#include "engine/power_rule.h"
#include "eventlog/event_log.h"
#include "platform/platform.h"

std::optional<Hold> holdBeforeDetach(const std::wstring& serial) {
    platform::PowerStatus status;
    // A nonzero result is the system's error code, and it goes into the warning.
    if (uint32_t error = platform::readPowerStatus(status)) {
        // A status that cannot be read must not keep devices from their
        // firmware for ever: the flash goes on, and the record says why.
        reportEvent(upgradeLog, EventType::Warning,
                    L"device %s is not held: the PC's power status cannot be read, error code is %d",
                    {serial, static_cast<int32_t>(error)});
        return std::nullopt;
    }
    const PowerReading power = judgePower(status);
    // Only Battery falls through to the percent test; Mains and Unknown each return no hold after
    // their own record.
    switch (power.source) {
        case PowerSource::Mains:
            reportEvent(upgradeLog, EventType::Information,
                        L"device %s is not held: the PC runs on mains power", {serial});
            return std::nullopt;
        case PowerSource::Unknown:
            reportEvent(upgradeLog, EventType::Warning,
                        L"device %s is not held: the PC's power status is unknown", {serial});
            return std::nullopt;
        case PowerSource::Battery:
            break;
    }
    // batteryTooLow draws the line; the warning below names kLowBatteryPercent as the bound the
    // percent fell under.
    if (!batteryTooLow(power)) {
        reportEvent(upgradeLog, EventType::Information,
                    L"device %s is not held: the PC runs on battery at %d percent", {serial, power.percent});
        return std::nullopt;
    }
    reportEvent(
        upgradeLog, EventType::Warning,
        L"device %s is held: the PC runs on battery at %d percent, below %d percent; it is listed again "
        L"when the power status changes",
        {serial, power.percent, kLowBatteryPercent});
    // The result text is a string literal, so the pointer held by Hold stays valid after the call
    // returns.
    return Hold{L"held: the PC runs on battery"};
}

void overruleHoldForDfu(const std::wstring& serial, const FleetPolicy& policy) {
    // The PauseUpdates warning is written whatever the power state; nothing is returned, so the
    // caller writes the device anyway.
    if (policy.paused) {
        reportEvent(upgradeLog, EventType::Warning,
                    L"device %s in DFU mode is written although policy PauseUpdates is set: holding it would "
                    L"leave it in its bootloader",
                    {serial});
    }
    platform::PowerStatus status;
    // An unreadable status is silent here, unlike before a detach: nothing would be held either
    // way.
    if (platform::readPowerStatus(status) != 0) return;
    const PowerReading power = judgePower(status);
    if (!batteryTooLow(power)) return;
    reportEvent(upgradeLog, EventType::Warning,
                L"device %s in DFU mode is written although the PC runs on battery at %d percent: holding it "
                L"would leave it in its bootloader",
                {serial, power.percent});
}

DevStatus policyHold(const FleetPolicy& policy, const ListedDevice& device) {
    // No record for a device the policy would not have to hold back.
    if (!device.needsPackage) return DeviceListed;
    // Exclusion is tested first, so a device that is both excluded and paused reports
    // ExcludedByPolicy; it holds devices in either mode.
    if (policy.excludes(device.serial)) {
        if (device.mode == Dfu) {
            // The administrator's order outweighs the bootloader: it says so.
            reportEvent(
                upgradeLog, EventType::Warning,
                L"device %s in DFU mode is held by policy ExcludedDevices: it is not written, and stays in "
                L"its bootloader until it is unplugged",
                {device.serial});
        } else {
            reportEvent(
                upgradeLog, EventType::Information,
                L"device %s is held by policy ExcludedDevices: it is neither asked to switch into DFU mode "
                L"nor written",
                {device.serial});
        }
        return ExcludedByPolicy;
    }
    // A paused device in DFU mode falls through to DeviceListed and is written; overruleHoldForDfu
    // records that.
    if (policy.paused && device.mode == Runtime) {
        reportEvent(upgradeLog, EventType::Information,
                    L"device %s is held by policy PauseUpdates: it is not asked to switch into DFU mode",
                    {device.serial});
        return PausedByPolicy;
    }
    return DeviceListed;
}
