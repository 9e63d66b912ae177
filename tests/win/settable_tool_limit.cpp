// Fills the tool-limit seam for the engine host (see src/CMakeLists.txt).
#include "settable_tool_limit.h"

#include <atomic>

namespace {

std::atomic<uint32_t> limit{30000};

}  // namespace

void setToolRunLimitMs(uint32_t limitMs) { limit = limitMs; }

uint32_t toolRunLimitMs() { return limit; }
