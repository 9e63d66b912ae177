// Holds: reasons that keep a run from asking a device in run-time mode to
// leave its firmware, written to the run's records and to the device's
// LastResult. The battery is one (Held); a device it holds is listed again
// when the cause changes (the service lists held devices again at a power
// status change). A device already in DFU mode is never held by it: holding
// it would leave it in its bootloader. The fleet's policy is the other: the
// administrator's PauseUpdates holds a device in run-time mode the same way
// (PausedByPolicy), and ExcludedDevices holds a device in either mode
// (ExcludedByPolicy); both last until the administrator lifts them, so the
// next arrival or start serves the device.
#pragma once

#include "engine/layer.h"

#include <optional>
#include <string>

#include "engine/update_device.h"
#include "policy/fleet_policy.h"

struct Hold {
    const wchar_t* result;  // the device's LastResultText, "held: ..."
};

// Before the detach of the run-time device `serial`: the hold that stops it,
// after its record, or none after the record that says why not.
std::optional<Hold> holdBeforeDetach(const std::wstring& serial);

// Before the download into the DFU-mode device `serial`: a hold that would
// stop a detach (the battery's, PauseUpdates) is overruled, and its record
// says so.
void overruleHoldForDfu(const std::wstring& serial, const FleetPolicy& policy);

// Whether the fleet's policy holds `device`, listed needing the package:
// ExcludedByPolicy (ExcludedDevices names it), PausedByPolicy (PauseUpdates,
// a device in run-time mode), each after its record naming the value and the
// serial (information; a warning for a device in DFU mode, which stays in its
// bootloader), or DeviceListed when it is not held.
DevStatus policyHold(const FleetPolicy& policy, const ListedDevice& device);
