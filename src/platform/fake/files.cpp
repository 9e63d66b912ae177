// The executable's path, file searches and the package files of the fake world.
#include <algorithm>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

// The file an open handle names; null when the handle is not an open file.
fake::File* openFile(platform::Handle handle) {
    fake::World& w = world();
    auto open = w.openFiles.find(asId(handle));
    if (open == w.openFiles.end()) return nullptr;
    auto found = w.files.find(open->second);
    return found == w.files.end() ? nullptr : &found->second;
}

}  // namespace

namespace platform {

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
    fake::World::Search found;
    for (FindData& entry : w.filesMatching(pattern)) {
        found.names.push_back(std::move(entry.name));
        found.directories.push_back(entry.directory);
    }
    if (found.names.empty()) return false;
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
    if (found == w.files.end() || found->second.directory || found->second.readOnly) return false;
    for (const auto& [id, openPath] : w.openFiles) {
        if (openPath == path) return false;  // in use
    }
    w.files.erase(found);
    w.deleted.push_back(path);
    return true;
}

}  // namespace platform
