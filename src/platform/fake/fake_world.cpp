#include "platform/fake/fake_world.h"

#include <algorithm>

namespace fake {

World& world() {
    static World instance;  // built on first use, also during static initialisation
    return instance;
}

void World::failOnce(Call call, uint32_t error, int skip) {
    pendingFailures[call].push_back(PendingFailure{skip, error});
}

bool World::shouldFail(Call call, uint32_t& error) {
    if (keepLog) calls.push_back(call);
    if (beforeCall) beforeCall(call);
    if (callCount++ == failAtIndex) {
        error = 5;
        return true;
    }
    auto pending = pendingFailures.find(call);
    if (pending == pendingFailures.end() || pending->second.empty()) return false;
    PendingFailure& next = pending->second.front();
    if (next.skip > 0) {
        --next.skip;
        return false;
    }
    error = next.error;
    pending->second.pop_front();
    return true;
}

std::size_t World::openHandles() const {
    std::size_t count = openFiles.size() + searches.size() + serviceHandles.size() + processHandles.size();
    for (const Pipe& pipe : pipes) count += pipe.readOpen + pipe.writeOpen;
    return count;
}

std::vector<std::wstring> World::recordTexts() const {
    std::vector<std::wstring> texts;
    for (const Record& record : records) texts.push_back(record.text);
    return texts;
}

void World::addFile(const std::wstring& path, uint64_t created, bool readOnly) {
    File file;
    file.created = created;
    file.readOnly = readOnly;
    files[path] = file;
}

void World::addPackage(const std::wstring& path, uint64_t created, std::string content) {
    File file;
    file.created = created;
    file.content = std::move(content);
    files[path] = file;
}

void World::addDirectory(const std::wstring& path) {
    File directory;
    directory.directory = true;
    files[path] = directory;
}

uint32_t World::addProcess(const std::wstring& imagePath, uint64_t startedAgoMs, uint32_t runsForMs) {
    clockMs = std::max(clockMs, startedAgoMs);
    uint32_t id = static_cast<uint32_t>(4000 + processes.size() * 4);
    processes.push_back(Process{id, imagePath, clockMs - startedAgoMs, runsForMs, false});
    return id;
}

void World::reset() {
    std::map<std::wstring, uintptr_t> sources = sourceHandles;
    std::vector<std::wstring> registered = registeredSources;
    this->~World();
    new (this) World();
    // Sources are registered once per process, during static initialisation.
    sourceHandles = sources;
    registeredSources = registered;
}

}  // namespace fake
