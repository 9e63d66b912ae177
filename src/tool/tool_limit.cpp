#include "tool/tool_limit.h"

// The download alone pauses 200 s before its transcript is read and the tool
// itself needs a few minutes at most; 15 minutes leaves a wide margin.
uint32_t toolRunLimitMs() { return 15u * 60u * 1000u; }
