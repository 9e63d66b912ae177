// The fixed pauses of an update run, in milliseconds.
#pragma once

#include <cstdint>

#include "tool/tool_limit.h"  // the download's pause, kDownloadWaitMs

constexpr int32_t kListingWaitMs = 3000;       // only logged: no device mode yet
constexpr int32_t kDetachWaitMs = 50000;       // only logged: the device is in run-time mode
constexpr uint32_t kDetachReadPauseMs = 5000;  // the tool works on the device meanwhile
constexpr uint32_t kAfterDetachPauseMs = 3000;
constexpr uint32_t kChunkPauseMs = 100;  // after each chunk of the tool's output
