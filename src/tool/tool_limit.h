// How long a tool run may take.
#pragma once

#include <cstdint>

// Slept after the download's start: the device is written meanwhile.
constexpr int32_t kDownloadWaitMs = 200000;
// The time a download may take: its pause and a margin for the tool to finish.
// An earlier tool is waited for at least this long before it may be ended, and
// a shutdown waits this long for a flash in progress.
constexpr uint32_t kPreshutdownMarginMs = 60000;
constexpr uint32_t kDownloadTimeMs = kDownloadWaitMs + kPreshutdownMarginMs;

// Longest wall time a tool run may take before it and everything it started are
// ended. Defined in a file of its own so a test binary can link a shorter one.
uint32_t toolRunLimitMs();
