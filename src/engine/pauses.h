// The fixed pauses of an update run, in milliseconds.
#pragma once

#include <cstdint>

constexpr int32_t kListingWaitMs = 3000;       // only logged: no device mode yet
constexpr int32_t kDetachWaitMs = 50000;       // only logged: the device is in run-time mode
constexpr uint32_t kDetachReadPauseMs = 5000;  // the tool works on the device meanwhile
constexpr uint32_t kAfterDetachPauseMs = 3000;
// Slept after the download's start: the device is written meanwhile.
constexpr int32_t kDownloadWaitMs = 200000;
constexpr uint32_t kChunkPauseMs = 100;  // after each chunk of the tool's output

// The time a download may take: its pause and a margin for the tool to finish.
constexpr uint32_t kPreshutdownMarginMs = 60000;
constexpr uint32_t kDownloadTimeMs = kDownloadWaitMs + kPreshutdownMarginMs;
