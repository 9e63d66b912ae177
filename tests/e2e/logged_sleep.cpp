// Fills the pause seam for the test host that runs whole updates at full
// length: the real pause, each also written to standard error, so the script
// can add up the floor the engine's fixed pauses set and compare the wall
// time with it.
#include <windows.h>

#include <cstdio>

#include "platform/platform.h"

namespace platform {

void sleepMs(uint32_t milliseconds) {
    ::Sleep(milliseconds);
    std::fprintf(stderr, "arrival_host: paused %u ms\n", milliseconds);
    std::fflush(stderr);
}

}  // namespace platform
