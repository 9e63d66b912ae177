// The tool's pipe and process in the fake world: scripted runs write their
// chunks into the pipe, and the bound ends a run that never does.
#include <algorithm>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorBrokenPipe = 109;

}  // namespace

struct platform::ToolJob::State {
    bool expired = false;
    uintptr_t pipeReadId = 0;  // the pipe the tool writes into, found again by its read end
};

namespace platform {

bool ToolJob::expired() const {
    Guard guard(world().lock);
    return state_ && state_.get()->expired;
}

void ToolJob::release(State* state) {
    Guard guard(world().lock);
    // Looked up rather than searched for: a long test makes hundreds of thousands of pipes.
    auto found = world().pipeEnds.find(state->pipeReadId);
    if (found != world().pipeEnds.end() && found->second->job == state) found->second->job = nullptr;
    delete state;
    --world().jobsAlive;
}

uint32_t createPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::CreatePipe, error)) return error;
    fake::World::Pipe& pipe = w.pipes.emplace_back();
    pipe.readId = w.nextId++;
    pipe.writeId = w.nextId++;
    w.pipeEnds[pipe.readId] = &pipe;
    w.pipeEnds[pipe.writeId] = &pipe;
    readEnd.reset(asHandle(pipe.readId));
    writeEnd.reset(asHandle(pipe.writeId));
    return 0;
}

uint32_t startTool(const std::wstring& program, std::wstring& commandLine, Handle outputEnd, uint32_t,
                   ToolJob& job) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error = 0;
    w.programs.push_back(program);
    w.commands.push_back(commandLine);
    if (w.keepLog) w.timeline.push_back(L"start " + commandLine);
    fake::ToolRun run;
    if (!w.toolRuns.empty()) {
        run = std::move(w.toolRuns.front());
        w.toolRuns.pop_front();
    }
    if (w.shouldFail(Call::StartTool, error)) return error;
    if (run.startError != 0) return run.startError;
    fake::World::Pipe* pipe = w.pipeOf(outputEnd);
    // Ids of their own, apart from the processes of other programs.
    job =
        ToolJob(new ToolJob::State, ProcessStart{fake::kFirstStartedToolId + w.toolsStarted++, currentTime()});
    ++w.jobsAlive;
    if (pipe != nullptr && asId(outputEnd) == pipe->writeId) {
        pipe->hasTool = true;
        pipe->run = std::move(run);
        pipe->job = job.state();
        job.state()->pipeReadId = pipe->readId;
    }
    return 0;
}

uint32_t readFile(Handle file, char* buffer, uint32_t size, uint32_t& bytesRead) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    bytesRead = 0;
    if (w.shouldFail(Call::ReadFile, error)) return error;
    fake::World::Pipe* pipe = w.pipeOf(file);
    if (pipe == nullptr) return kErrorInvalidHandle;
    if (pipe->hasTool && pipe->chunk < pipe->run.chunks.size()) {
        const std::string& chunk = pipe->run.chunks[pipe->chunk];
        std::size_t count = std::min<std::size_t>(size, chunk.size() - pipe->offset);
        std::copy_n(chunk.data() + pipe->offset, count, buffer);
        pipe->offset += count;
        if (pipe->offset == chunk.size()) {
            ++pipe->chunk;
            pipe->offset = 0;
        }
        bytesRead = static_cast<uint32_t>(count);
        return 0;
    }
    if (pipe->hasTool && pipe->run.neverEnds) {
        // The bound ends the tool's job; that closes the tool's end of the pipe.
        if (pipe->job != nullptr) {
            static_cast<ToolJob::State*>(pipe->job)->expired = true;
        } else {
            ++w.hangs;
        }
        pipe->hasTool = false;
        return kErrorBrokenPipe;
    }
    if (pipe->writeOpen) ++w.hangs;  // a real read would wait for ever here
    return kErrorBrokenPipe;
}

}  // namespace platform
