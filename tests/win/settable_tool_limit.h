// The bound on a tool run, for a test host that takes it on its command line.
#pragma once

#include <cstdint>

#include "tool/tool_limit.h"

// Replaces the bound; 30 s until it is set, long enough that a tool slow to
// start on a loaded machine is never ended.
void setToolRunLimitMs(uint32_t limitMs);
