// Holds: reasons that keep a run from asking a device in run-time mode to
// leave its firmware, written to the run's records and to the device's
// LastResult (Held). The battery is one; a held device is listed again when
// the cause changes (the service lists held devices again at a power status
// change). A device already in DFU mode is never held: holding it would leave
// it in its bootloader.
#pragma once

#include "engine/layer.h"

#include <optional>
#include <string>

struct Hold {
    const wchar_t* result;  // the device's LastResultText, "held: ..."
};

// Before the detach of the run-time device `serial`: the hold that stops it,
// after its record, or none after the record that says why not.
std::optional<Hold> holdBeforeDetach(const std::wstring& serial);

// Before the download into the DFU-mode device `serial`: a hold that would
// stop a detach is overruled, and its record says so.
void overruleHoldForDfu(const std::wstring& serial);
