// Whether the PC's power is safe for a flash: a flash cut by a battery that
// runs out can leave a device without working firmware.
#pragma once

#include "engine/layer.h"

#include <cstdint>

#include "platform/platform.h"

// Below this charge, on battery, a device is not asked to leave its firmware.
constexpr int32_t kLowBatteryPercent = 25;

enum class PowerSource {
    Mains,
    Battery,
    Unknown,  // the system does not say, or says something that does not add up
};

struct PowerReading {
    PowerSource source = PowerSource::Unknown;
    int32_t percent = -1;  // on battery: its charge
};

// Reads the system's values: on mains whatever the battery says; on battery
// only with a system battery and a charge of 0 to 100; anything else unknown.
PowerReading judgePower(const platform::PowerStatus& status);

// True on battery below kLowBatteryPercent. Mains and unknown never hold.
bool batteryTooLow(const PowerReading& reading);
