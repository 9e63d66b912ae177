// Processes of other programs in the fake world (the tool, the service's
// executable), and its clock and power requests.
#include <algorithm>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

// 2022-01-01 on the system's clock, so times look like real ones.
constexpr uint64_t kEpoch = 132854688000000000ull;

constexpr uint32_t kErrorInvalidHandle = 6;

// Resolves a handle in two steps: its id to a process id through processHandles, then a linear
// scan of processes. Null when the id was never issued by opened or the process has left the list.
fake::Process* processOf(platform::Handle handle) {
    auto found = world().processHandles.find(asId(handle));
    if (found == world().processHandles.end()) return nullptr;
    for (fake::Process& process : world().processes) {
        if (process.id == found->second) return &process;
    }
    return nullptr;
}

// A handle to a process of the world, as the finders give it.
platform::ToolProcess opened(const fake::Process& process) {
    // The caller must already hold world().lock. Each call takes a fresh id, so finding the same
    // process twice gives two distinct handles that both map to it.
    fake::World& w = world();
    uintptr_t id = w.nextId++;
    w.processHandles[id] = process.id;
    platform::ToolProcess found;
    found.process.reset(asHandle(id));
    found.id = process.id;
    // Milliseconds become 100 ns units: a start at 5 ms adds 50000 to kEpoch. When startUnknown is
    // set, this is 0, which the ToolProcess contract gives for an unreadable start.
    found.startedAt = process.startUnknown ? 0 : kEpoch + static_cast<uint64_t>(process.startedAtMs) * 10000;
    return found;
}

}  // namespace

namespace platform {

// Appends to `found` without clearing it. An injected failure returns before anything is added.
uint32_t findToolProcesses(const std::wstring& toolPath, std::vector<ToolProcess>& found) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::FindToolProcesses, error)) return error;
    for (const fake::Process& process : world().processes) {
        if (fake::isRunning(process) && fake::countsAsTool(process, toolPath)) found.push_back(opened(process));
    }
    return 0;
}

uint32_t findProcessesOf(const std::wstring& path, std::vector<ToolProcess>& found) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::FindProcessesOf, error)) return error;
    for (const fake::Process& process : world().processes) {
        // This process is passed over even when it runs the image at `path`.
        if (process.id == world().ownProcessId) continue;
        if (fake::isRunning(process) && fake::runsImage(process, path)) found.push_back(opened(process));
    }
    return 0;
}

uint32_t endProcess(Handle process, uint32_t) {
    Guard guard(world().lock);
    uint32_t error;
    // The injected failure is checked before the handle, so it wins even for an unknown handle.
    // The exit code is ignored, and ends are recorded in call order.
    if (world().shouldFail(Call::EndProcess, error)) return error;
    fake::Process* found = processOf(process);
    if (found == nullptr) return kErrorInvalidHandle;
    found->ended = true;
    world().endedProcesses.push_back(found->id);
    return 0;
}

uint64_t currentTime() {
    Guard guard(world().lock);
    // wallStepMs is signed and moves only this clock, so the wall time can jump while tickMs stays
    // steady: clockMs 1000 and wallStepMs -500 give kEpoch + 5000000.
    return kEpoch + static_cast<uint64_t>(static_cast<int64_t>(world().clockMs) + world().wallStepMs) * 10000;
}

uint64_t tickMs() {
    Guard guard(world().lock);
    return world().clockMs;
}

void keepSystemAwake(bool awake) {
    Guard guard(world().lock);
    world().awake.push_back(awake);
    // awake records every call, and the timeline gets an entry only while keepLog is set.
    if (world().keepLog) world().timeline.push_back(awake ? L"awake" : L"may sleep");
}

}  // namespace platform
