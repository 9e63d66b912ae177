#pragma once

#include <cstdint>

// Longest wall time a tool run may take before it and everything it started are
// ended. Defined in a file of its own so a test binary can link a shorter one.
uint32_t toolRunLimitMs();
