// The platform seam over the fake world.
#include <algorithm>
#include <cwctype>
#include <functional>
#include <thread>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

// Finds a pipe through the id of either of its ends; null for any other handle, including an end
// already closed, since closeHandle drops that end's entry.
fake::World::Pipe* pipeOf(void* handle) {
    auto found = world().pipeEnds.find(asId(handle));
    return found == world().pipeEnds.end() ? nullptr : found->second;
}

}  // namespace

// The state behind each ToolJob: whether readFile ended a never-ending run at its bound, and
// pipeReadId left at 0 when startTool attached no pipe.
struct platform::ToolJob::State {
    bool expired = false;
    uintptr_t pipeReadId = 0;  // the pipe the tool writes into, found again by its read end
};

namespace platform {

bool ToolJob::expired() const {
    Guard guard(world().lock);
    return state_ && state_.get()->expired;
}

// Detaches the job from its pipe before freeing it, so a later read of a never-ending run counts a
// hang instead of writing into freed state; the pipe's job is cleared only while it is still this
// one.
void ToolJob::release(State* state) {
    Guard guard(world().lock);
    // Looked up rather than searched for: a long test makes hundreds of thousands of pipes.
    auto found = world().pipeEnds.find(state->pipeReadId);
    if (found != world().pipeEnds.end() && found->second->job == state) found->second->job = nullptr;
    delete state;
    --world().jobsAlive;
}

void closeHandle(Handle handle) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    w.shouldFail(Call::CloseHandle, error);  // logged only: closing always succeeds
    uintptr_t id = asId(handle);
    if (fake::World::Pipe* pipe = pipeOf(handle)) {
        // The id tells which end is closing. Its entry then leaves pipeEnds, so closing the same
        // end again misses the pipe, falls to the checks at the bottom and counts as a bad close
        // there.
        bool& open = id == pipe->readId ? pipe->readOpen : pipe->writeOpen;
        if (!open) ++w.badCloses;
        open = false;
        w.pipeEnds.erase(id);
        if (!pipe->readOpen && !pipe->writeOpen) pipe->run = {};  // nothing reads it any more
        return;
    }
    // Any other handle must be an open file or a process handle; anything else, such as one closed
    // before, counts as a bad close.
    if (w.openFiles.erase(id) == 0 && w.processHandles.erase(id) == 0) ++w.badCloses;
}

void findClose(Handle search) {
    Guard guard(world().lock);
    if (world().searches.erase(asId(search)) == 0) ++world().badCloses;
}

bool createPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::CreatePipe, error)) return false;
    // Each pipe takes two fresh ids, read end first, and both map to the same Pipe so either end
    // can find it.
    fake::World::Pipe& pipe = w.pipes.emplace_back();
    pipe.readId = w.nextId++;
    pipe.writeId = w.nextId++;
    w.pipeEnds[pipe.readId] = &pipe;
    w.pipeEnds[pipe.writeId] = &pipe;
    readEnd.reset(asHandle(pipe.readId));
    writeEnd.reset(asHandle(pipe.writeId));
    return true;
}

uint32_t startTool(std::wstring& commandLine, Handle outputEnd, uint32_t, ToolJob& job) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error = 0;
    // The command and the next scripted ToolRun are taken before any failure is injected, so a
    // failed start still uses up its run; with none queued, a default ToolRun is used.
    w.commands.push_back(commandLine);
    if (w.keepLog) w.timeline.push_back(L"start " + commandLine);
    fake::ToolRun run;
    if (!w.toolRuns.empty()) {
        run = std::move(w.toolRuns.front());
        w.toolRuns.pop_front();
    }
    if (w.shouldFail(Call::StartTool, error)) return error;
    // A scripted start error is returned as the call's own error and makes no job.
    if (run.startError != 0) return run.startError;
    fake::World::Pipe* pipe = pipeOf(outputEnd);
    job = ToolJob(new ToolJob::State);
    ++w.jobsAlive;
    // Only the write end of a known pipe receives the run, whose chunks its reads then serve; any
    // other output handle still gets a job, but the run is dropped and the job is tied to no pipe.
    if (pipe != nullptr && asId(outputEnd) == pipe->writeId) {
        pipe->hasTool = true;
        pipe->run = std::move(run);
        pipe->job = job.state();
        job.state()->pipeReadId = pipe->readId;
    }
    return 0;
}

// Serves the tool's scripted output a chunk at a time, and one read never crosses a chunk's end;
// for example, chunks "abcde" and "fg" read with size 3 give "abc", then "de", then "fg".
bool readFile(Handle file, char* buffer, uint32_t size, uint32_t& bytesRead) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    bytesRead = 0;
    if (w.shouldFail(Call::ReadFile, error)) return false;
    fake::World::Pipe* pipe = pipeOf(file);
    if (pipe == nullptr) return false;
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
        return true;
    }
    // Once every chunk is served, a never-ending run fails this read as its job's bound would end
    // it, and clearing hasTool sends each later read to the end-of-output case; with no job
    // attached, a hang is counted instead.
    if (pipe->hasTool && pipe->run.neverEnds) {
        // The bound ends the tool's job; that closes the tool's end of the pipe.
        if (pipe->job != nullptr) {
            static_cast<ToolJob::State*>(pipe->job)->expired = true;
        } else {
            ++w.hangs;
        }
        pipe->hasTool = false;
        return false;
    }
    // Otherwise the output is over and the read fails, which tells the caller the tool is done.
    if (pipe->writeOpen) ++w.hangs;  // a real read would wait for ever here
    return false;
}

void sleepMs(uint32_t milliseconds) {
    // The hook is copied out under the lock and then called without it; the pause itself is
    // applied once the lock is held again.
    std::function<void(uint32_t)> onPause;
    {
        Guard guard(world().lock);
        onPause = world().onPause;
    }
    if (onPause) onPause(milliseconds);  // not under the lock: it may block
    Guard guard(world().lock);
    // Moves the world on by the pause instead of waiting, and logs the pause in call order.
    world().advance(milliseconds);
    world().pauses.push_back(milliseconds);
    if (world().keepLog) world().timeline.push_back(L"pause " + std::to_wstring(milliseconds));
}

// Fills `buffer` from modulePath: a path shorter than `size` is terminated and its length
// returned, while a longer one is cut and `size` returned; for example, 20 characters in a
// 20-character buffer return 20 with no terminator. An injected failure returns 0.
uint32_t getModuleFileName(wchar_t* buffer, uint32_t size) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::GetModuleFileName, error)) return 0;
    const std::wstring& path = world().modulePath;
    if (path.size() >= size) {  // cut, and left unterminated
        std::copy_n(path.data(), size, buffer);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = L'\0';
    return static_cast<uint32_t>(path.size());
}

bool findFirstFile(const std::wstring& pattern, UniqueFind& search, FindData& first) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindFirstFile, error)) return false;
    // The folder is the pattern up to its last backslash, and the pattern's name part is otherwise
    // ignored: any name containing ".dfu" in any case matches, as "firmware.dfu_old" does.
    std::wstring dir = pattern.substr(0, pattern.rfind(L'\\') + 1);
    fake::World::Search found;
    for (const auto& [path, file] : w.files) {
        // Only direct children count; a name with another backslash lies in a subfolder.
        if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;
        std::wstring name = path.substr(dir.size());
        if (name.find(L'\\') != std::wstring::npos) continue;
        // Like the system: case-insensitive, and short 8.3 names match too.
        std::wstring lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
        if (lower.find(L".dfu") == std::wstring::npos) continue;
        found.names.push_back(name);
        found.directories.push_back(file.directory);
    }
    if (found.names.empty()) return false;
    // The first match is returned now and the rest wait in the search, in the order w.files is
    // walked.
    first = FindData{found.names[0], found.directories[0]};
    found.next = 1;
    uintptr_t id = w.nextId++;
    w.searches[id] = found;
    search.reset(asHandle(id));
    return true;
}

bool findNextFile(Handle search, FindData& next) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindNextFile, error)) return false;
    auto found = w.searches.find(asId(search));
    // An unknown handle and an exhausted search both fail, which ends a caller's loop.
    if (found == w.searches.end() || found->second.next >= found->second.names.size()) return false;
    fake::World::Search& s = found->second;
    next = FindData{s.names[s.next], s.directories[s.next]};
    ++s.next;
    return true;
}

uint32_t openFileForReading(const std::wstring& path, UniqueHandle& file) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    // Emptied first, so every failure leaves `file` empty. A missing path, a directory and a file
    // held for writing each get their own error, and a success records the path under a fresh id.
    file.reset();
    if (w.shouldFail(Call::OpenFile, error)) return error;
    auto found = w.files.find(path);
    if (found == w.files.end()) return 2;
    if (found->second.directory) return 5;
    if (found->second.heldForWriting) return 32;
    uintptr_t id = w.nextId++;
    w.openFiles[id] = path;
    file.reset(asHandle(id));
    return 0;
}

namespace {

// The file an open handle names; null when the handle is not an open file.
fake::File* openFile(Handle handle) {
    fake::World& w = world();
    auto open = w.openFiles.find(asId(handle));
    if (open == w.openFiles.end()) return nullptr;
    // The handle keeps only the path, so reads see the file's current content and times, not a
    // copy taken when it opened.
    auto found = w.files.find(open->second);
    return found == w.files.end() ? nullptr : &found->second;
}

}  // namespace

bool getCreationTime(Handle file, uint64_t& created) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::GetCreationTime, error)) return false;
    fake::File* found = openFile(file);
    if (found == nullptr) return false;
    created = found->created;
    return true;
}

bool getFileSize(Handle file, uint64_t& size) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::GetFileSize, error)) return false;
    fake::File* found = openFile(file);
    if (found == nullptr) return false;
    size = found->content.size();
    return true;
}

bool readFileAt(Handle file, uint64_t offset, uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
    Guard guard(world().lock);
    uint32_t error;
    bytesRead = 0;
    if (world().shouldFail(Call::ReadFileAt, error)) return false;
    fake::File* found = openFile(file);
    if (found == nullptr) return false;
    const std::string& content = found->content;
    // A read at or past the end succeeds with 0 bytes, which signals end of file. Otherwise one
    // read returns at most maxFileRead bytes, so callers must loop; for example, 10000 bytes left,
    // a 65536-byte request and maxFileRead 4096 return 4096.
    if (offset >= content.size()) return true;
    std::size_t count = std::min<std::size_t>({size, world().maxFileRead, content.size() - offset});
    std::copy_n(content.data() + offset, count, buffer);
    bytesRead = static_cast<uint32_t>(count);
    return true;
}

bool deleteFile(const std::wstring& path) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::DeleteFile, error)) return false;
    auto found = w.files.find(path);
    // Fails for a missing path, a directory, a read-only file or a file any handle still has open;
    // only deletions that succeed go into `deleted`.
    if (found == w.files.end() || found->second.directory || found->second.readOnly) return false;
    for (const auto& [id, openPath] : w.openFiles) {
        if (openPath == path) return false;  // in use
    }
    w.files.erase(found);
    w.deleted.push_back(path);
    return true;
}

std::wstring ansiToWide(const char* text, std::size_t size) {
    Guard guard(world().lock);
    std::wstring wide;
    // Each byte becomes the character of the same value, so 0xE9 becomes U+00E9.
    for (std::size_t i = 0; i < size; ++i) wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

std::string wideToAnsi(const std::wstring& text) {
    Guard guard(world().lock);
    std::string narrow;
    // Characters above 255 become '?', so only text within that range survives a round trip
    // through ansiToWide.
    for (wchar_t c : text) narrow += static_cast<uint32_t>(c) < 256 ? static_cast<char>(c) : '?';
    return narrow;
}

Handle registerEventSource(const wchar_t* sourceName) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    w.registeredSources.push_back(sourceName);
    if (w.shouldFail(Call::RegisterEventSource, error)) return nullptr;
    uintptr_t& id = w.sourceHandles[sourceName];
    if (id == 0) id = w.nextId++;
    return asHandle(id);
}

void reportEvent(Handle source, uint16_t type, uint32_t eventId, const wchar_t* text) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (!w.keepRecords) return;
    if (w.shouldFail(Call::ReportEvent, error) || source == nullptr) return;
    std::wstring name;
    for (const auto& [sourceName, id] : w.sourceHandles) {
        if (id == asId(source)) name = sourceName;
    }
    w.records.push_back(fake::Record{name, type, eventId, text});
    if (w.keepLog) w.timeline.push_back(std::wstring(L"record ") + text);
}

bool createThread(ThreadProc procedure, void* argument) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::CreateThread, error)) return false;
    world().threads.emplace_back(procedure, argument);
    return true;
}

void nameCurrentThread(const wchar_t* name) {
    Guard guard(world().lock);
    world().threadNames.push_back(name);
}

}  // namespace platform
