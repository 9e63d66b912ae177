// The worker's timed wait in the fake world: recorded, and the clock moved on
// by its whole length at once, as if nothing had woken it.
#include <string>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Guard;
using fake::world;

namespace platform {

void waitForSignal(std::condition_variable&, std::unique_lock<std::mutex>&, uint32_t timeoutMs) {
    Guard guard(world().lock);
    world().advance(timeoutMs);
    world().signalWaits.push_back(timeoutMs);
    if (world().keepLog) world().timeline.push_back(L"wait " + std::to_wstring(timeoutMs));
}

}  // namespace platform
