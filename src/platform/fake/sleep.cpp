// Pauses in the fake world: recorded, and the clock moved on, never slept.
#include <functional>
#include <string>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Guard;
using fake::world;

namespace platform {

void sleepMs(uint32_t milliseconds) {
    std::function<void(uint32_t)> onPause;
    {
        Guard guard(world().lock);
        onPause = world().onPause;
    }
    if (onPause) onPause(milliseconds);  // not under the lock: it may block
    Guard guard(world().lock);
    world().advance(milliseconds);
    world().pauses.push_back(milliseconds);
    if (world().keepLog) world().timeline.push_back(L"pause " + std::to_wstring(milliseconds));
}

}  // namespace platform
