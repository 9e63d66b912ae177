// Waiting for the tools of the fake world: the one this process started last
// and those other processes left running.
#include <algorithm>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

WaitResult waitForTools(const std::wstring& toolPath, uint32_t timeoutMs) {
    Guard guard(world().lock);
    fake::World& w = world();
    w.toolWaits.push_back(timeoutMs);
    uint32_t error;
    if (w.shouldFail(Call::WaitForTools, error)) return WaitResult::Failed;
    uint32_t longest = w.toolRunsForMs;
    for (const fake::Process& process : w.processes) {
        if (fake::runsImage(process, toolPath) && fake::isRunning(process))
            longest = std::max(longest, process.runsForMs);
    }
    w.advance(std::min(timeoutMs, longest));
    return longest <= timeoutMs ? WaitResult::Ended : WaitResult::TimedOut;
}

}  // namespace platform
