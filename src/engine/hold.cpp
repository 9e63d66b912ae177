#include "engine/hold.h"

#include "engine/power_rule.h"
#include "eventlog/event_log.h"
#include "platform/platform.h"

std::optional<Hold> holdBeforeDetach(const std::wstring& serial) {
    platform::PowerStatus status;
    if (uint32_t error = platform::readPowerStatus(status)) {
        // A status that cannot be read must not keep devices from their
        // firmware for ever: the flash goes on, and the record says why.
        reportEvent(upgradeLog, EventType::Warning,
                    L"device %s is not held: the PC's power status cannot be read, error code is %d",
                    {serial, static_cast<int32_t>(error)});
        return std::nullopt;
    }
    const PowerReading power = judgePower(status);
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
    return Hold{L"held: the PC runs on battery"};
}

void overruleHoldForDfu(const std::wstring& serial) {
    platform::PowerStatus status;
    if (platform::readPowerStatus(status) != 0) return;
    const PowerReading power = judgePower(status);
    if (!batteryTooLow(power)) return;
    reportEvent(upgradeLog, EventType::Warning,
                L"device %s in DFU mode is written although the PC runs on battery at %d percent: holding it "
                L"would leave it in its bootloader",
                {serial, power.percent});
}
