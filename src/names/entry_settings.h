// What `install` and the MSI give the service entry besides its path and
// start type: recovery actions and a description (the preshutdown time is in
// service_codes.h).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

// Recovery: a process that ends without reporting a stop (a crash) is started
// again after a minute, twice; a third failure leaves it stopped, so a service
// that cannot run does not restart for ever. The count starts again after a
// day without a failure.
constexpr uint32_t kRecoveryRestartDelayMs = 60000;
constexpr uint32_t kRecoveryRestarts = 2;
constexpr uint32_t kRecoveryResetSeconds = 24 * 60 * 60;

inline std::vector<platform::FailureAction> recoveryActions() {
    std::vector<platform::FailureAction> actions(kRecoveryRestarts, {true, kRecoveryRestartDelayMs});
    actions.push_back({false, 0});  // every failure after those: stay stopped
    return actions;
}

// What the services console shows for the entry.
constexpr wchar_t kServiceDescription[] =
    L"Keeps Orvo Z48 devices on their newest firmware: when one is plugged in (or is connected when the "
    L"service starts), writes the newest .dfu package of this program's folder into it with dfu-util.exe "
    L"from the same folder. Every step is written to the Application event log.";
