// How a run ended, in the words the registry gives an administrator: the
// machine's answer (LastRunResult, LastRunResultText) and that of the device
// the run acted on (LastResult, LastResultText). One mapping, so the two
// always agree.
#pragma once

#include "engine/layer.h"

#include <cstdint>

#include "engine/update_device.h"

struct RunAnswer {
    uint32_t code;
    const wchar_t* text;
};

// The answer of `run` once it has got to `result`: its last result, or the
// one it has when a tool's result has just become known.
RunAnswer runAnswer(const UpdateDevice& run, DevStatus result);

// What a listing learnt of a device besides the tool's line (ListedDevice::note:
// Updated, VersionUnknown, NotTaken or LeftInBootloader).
RunAnswer noteAnswer(DevStatus note);
