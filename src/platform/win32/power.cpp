// The PC's power status, read where a detach or a download decides whether to
// wait for mains power.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/last_error.h"

namespace platform {

uint32_t readPowerStatus(PowerStatus& status) {
    SYSTEM_POWER_STATUS system{};
    if (!::GetSystemPowerStatus(&system)) return win32::lastErrorOfFailure();
    status.acLineStatus = system.ACLineStatus;
    status.batteryFlag = system.BatteryFlag;
    status.batteryLifePercent = system.BatteryLifePercent;
    return 0;
}

}  // namespace platform
