/*
 * Maps the system's power status to a reading: mains when the AC line is online, battery only when
 * it adds up, unknown otherwise. batteryTooLow then tests only battery readings.
 */
#include "engine/power_rule.h"

namespace {

constexpr uint8_t kAcOffline = 0;
constexpr uint8_t kAcOnline = 1;
constexpr uint8_t kNoSystemBattery = 128;
constexpr uint8_t kUnknownFlags = 255;

}  // namespace

PowerReading judgePower(const platform::PowerStatus& status) {
    if (status.acLineStatus == kAcOnline) return {PowerSource::Mains, -1};
    // Flags of 255 still count as a battery; otherwise bit 128 set (e.g. flags 128) means no
    // system battery.
    const bool battery = status.batteryFlag == kUnknownFlags || (status.batteryFlag & kNoSystemBattery) == 0;
    // A charge above 100, such as 255, falls through to unknown.
    if (status.acLineStatus == kAcOffline && battery && status.batteryLifePercent <= 100) {
        return {PowerSource::Battery, status.batteryLifePercent};
    }
    return {PowerSource::Unknown, -1};
}

bool batteryTooLow(const PowerReading& reading) {
    return reading.source == PowerSource::Battery && reading.percent < kLowBatteryPercent;
}
