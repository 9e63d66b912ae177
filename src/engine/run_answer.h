// How a run ended, in the words the registry gives an administrator: the
// machine's answer (LastRunResult, LastRunResultText) and that of the device
// the run worked on (LastResult, LastResultText). One mapping, so the two
// always agree.
#pragma once

#include "engine/layer.h"

#include <cstdint>

#include "engine/update_device.h"

// Codes beyond the DevStatus ones, for the ends those do not name.
constexpr uint32_t kRefusedResult = 8;  // the folder rule refused the run
constexpr uint32_t kStoppedResult = 9;  // a stop or a shutdown came before the tool started

struct RunAnswer {
    uint32_t code;
    const wchar_t* text;
};

// The answer of `run` once it has got to `result`: its last result, or the
// one it has when a tool's output has just been read.
RunAnswer runAnswer(const UpdateDevice& run, DevStatus result);
