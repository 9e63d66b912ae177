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

// What the services console shows for the entry. The MSI carries it in
// ServiceInstall's Description column too, which holds 255 characters.
constexpr wchar_t kServiceDescription[] =
    L"Keeps Orvo Z48 devices on their newest firmware: when one is plugged in (or connected when the service "
    L"starts), writes the newest .dfu package of this program's folder into it with dfu-util.exe from the same "
    L"folder. Each step is in the Application log.";
static_assert(sizeof kServiceDescription / sizeof kServiceDescription[0] - 1 <= 255,
              "the MSI's ServiceInstall.Description holds 255 characters");
