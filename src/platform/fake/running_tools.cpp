// Waiting for the tools of the fake world: the one this process started last
// (its handle names no process: `toolRunsForMs` says how long it runs) and
// those other processes left running.
#include <algorithm>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

// The process id a handle to the tool started last is given.
constexpr uint32_t kStartedToolId = 0;

}  // namespace

namespace platform {

uint32_t copyStartedTools(std::vector<UniqueHandle>& copies, std::vector<uint32_t>& ids) {
    Guard guard(world().lock);
    fake::World& w = world();
    if (w.toolRunsForMs == 0) return 0;
    uintptr_t id = w.nextId++;
    w.processHandles[id] = kStartedToolId;
    copies.emplace_back(asHandle(id));
    ids.push_back(kStartedToolId);
    return 0;
}

WaitResult waitForProcesses(const std::vector<Handle>& processes, uint32_t timeoutMs) {
    Guard guard(world().lock);
    fake::World& w = world();
    w.toolWaits.push_back(timeoutMs);
    uint32_t error;
    if (w.shouldFail(Call::WaitForProcesses, error)) return WaitResult::Failed;
    uint32_t longest = 0;
    for (Handle handle : processes) {
        auto found = w.processHandles.find(asId(handle));
        if (found == w.processHandles.end()) return WaitResult::Failed;
        if (found->second == kStartedToolId) {
            longest = std::max(longest, w.toolRunsForMs);
            continue;
        }
        for (const fake::Process& process : w.processes) {
            if (process.id == found->second && fake::isRunning(process))
                longest = std::max(longest, process.runsForMs);
        }
    }
    w.advance(std::min(timeoutMs, longest));
    return longest <= timeoutMs ? WaitResult::Ended : WaitResult::TimedOut;
}

}  // namespace platform
