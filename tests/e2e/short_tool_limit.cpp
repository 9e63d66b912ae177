// Fills the tool-limit seam for the fast test host: a tool run that has not ended after five
// seconds counts as hung.
#include "tool/tool_limit.h"

uint32_t toolRunLimitMs() { return 5000; }
