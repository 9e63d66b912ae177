// Fills the pause seam for the fast test host: the engine's fixed pauses
// (5 s, 3 s, 200 s, 100 ms a chunk) shrink a thousandfold, so failure modes
// are proven in seconds; the order of every step stays as it is.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace platform {

void sleepMs(uint32_t milliseconds) {
    ::Sleep(milliseconds / 1000);
    std::fprintf(stderr, "arrival_host: paused %u ms\n", milliseconds);
    std::fflush(stderr);
}

}  // namespace platform
