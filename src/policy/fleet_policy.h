// The administrator's fleet policy, as Group Policy or Intune deliver it under
// kPolicyKey (names/registry_keys.h). Every value is absent by default, and a
// service without any behaves as it always has. Read at the start of every
// run and never kept from one run to the next: a policy delivered now holds
// from the next arrival on.
#pragma once

#include "policy/layer.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

struct FleetPolicy {
    // PauseUpdates: no detach starts (a device already in DFU mode is still
    // written: holding it would leave it in its bootloader).
    bool paused = false;
    // ApprovedFirmware: when present, only a package whose digest it lists is
    // used; present and empty, none is.
    std::optional<std::vector<platform::Sha256Digest>> approved;
    // BlockedFirmware: a package whose digest it lists is never used;
    // `blockAll` when the value could not be read as it was meant (no
    // package is then used).
    std::vector<platform::Sha256Digest> blocked;
    bool blockAll = false;
    // ExcludedDevices: the serials (upper case) of devices listed and recorded
    // but never updated; `excludeAll` when the value could not be read as it
    // was meant (no device is then updated).
    std::vector<std::wstring> excluded;
    bool excludeAll = false;

    // Whether judging a package needs its digest (a package held names it).
    bool needsDigests() const { return approved.has_value() || !blocked.empty() || blockAll; }
    // The value that holds a package with `digest` back (kApprovedFirmwareValue
    // or kBlockedFirmwareValue), or null when the package may be used. A
    // package whose digest is needed but missing is held.
    const wchar_t* packageHold(const std::optional<platform::Sha256Digest>& digest) const;
    // Whether ExcludedDevices names the device with `serial` (without regard
    // to case: a listing and an administrator may spell it differently).
    bool excludes(const std::wstring& serial) const;
};

// Reads the policy as it stands now. A value that cannot be read, is of
// another type than its own, holds more than kMaxPolicyEntries entries or an
// entry that is no digest gets a warning record on the engine's source that
// names it, and is read the way that holds back rather than lets through: an
// unreadable PauseUpdates pauses, an ApprovedFirmware with no valid digest
// approves nothing, a BlockedFirmware or ExcludedDevices that cannot be read
// as meant blocks every package or excludes every device.
FleetPolicy readFleetPolicy();
