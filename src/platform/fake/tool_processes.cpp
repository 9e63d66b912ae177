// Processes of other programs in the fake world, as the system lists them, and
// its clock and power requests.
#include <algorithm>
#include <cwctype>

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

std::wstring folded(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring fileNameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }

fake::Process* processOf(platform::Handle handle) {
    auto found = world().processHandles.find(asId(handle));
    if (found == world().processHandles.end()) return nullptr;
    for (fake::Process& process : world().processes) {
        if (process.id == found->second) return &process;
    }
    return nullptr;
}

}  // namespace

namespace platform {

uint32_t listProcesses(const std::wstring& name, const std::vector<uint32_t>& ids,
                       std::vector<ProcessFacts>& found) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindToolProcesses, error)) return error;
    for (const fake::Process& process : w.processes) {
        // An ended process is no longer listed.
        if (!fake::isRunning(process) || process.id == w.ownProcessId) continue;
        const std::wstring listed = fileNameOf(process.imagePath);
        const bool asked = std::find(ids.begin(), ids.end(), process.id) != ids.end();
        if (!asked && folded(listed) != folded(name)) continue;
        uintptr_t id = w.nextId++;
        w.processHandles[id] = process.id;
        ProcessFacts facts;
        facts.process.reset(asHandle(id));
        facts.id = process.id;
        facts.name = listed;
        facts.account = process.account;
        facts.imagePath = process.imagePath;
        if (!process.imageUnknown)
            facts.image = process.imageFile ? *process.imageFile : w.identityOf(process.imagePath);
        facts.startedAt =
            process.startUnknown ? 0 : kEpoch + static_cast<uint64_t>(process.startedAtMs) * 10000;
        found.push_back(std::move(facts));
    }
    return 0;
}

uint32_t ownAccount(std::wstring& sid) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::OwnAccount, error)) return error;
    sid = fake::kOwnAccount;
    return 0;
}

uint32_t endProcess(Handle process, uint32_t) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::EndProcess, error)) return error;
    fake::Process* found = processOf(process);
    if (found == nullptr) return kErrorInvalidHandle;
    found->ended = true;
    world().endedProcesses.push_back(found->id);
    return 0;
}

uint64_t currentTime() {
    Guard guard(world().lock);
    return kEpoch + static_cast<uint64_t>(static_cast<int64_t>(world().clockMs) + world().wallStepMs) * 10000;
}

uint64_t tickMs() {
    Guard guard(world().lock);
    return world().clockMs;
}

void keepSystemAwake(bool awake) {
    Guard guard(world().lock);
    world().awake.push_back(awake);
    if (world().keepLog) world().timeline.push_back(awake ? L"awake" : L"may sleep");
}

}  // namespace platform
