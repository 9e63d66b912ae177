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

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorNoMoreFiles = 18;
constexpr uint32_t kErrorSharingViolation = 32;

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
    // A scripted failure returns 0 and drops its error.
    if (world().shouldFail(Call::GetModuleFileName, error)) return 0;
    const std::wstring& path = world().modulePath;
    // A path of `size` characters or more fills the buffer with no terminator and returns `size`;
    // a shorter one returns its length without the terminator.
    if (path.size() >= size) {  // cut, and left unterminated
        std::copy_n(path.data(), size, buffer);
        return size;
    }
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = L'\0';
    return static_cast<uint32_t>(path.size());
}

uint32_t findFirstFile(const std::wstring& pattern, UniqueFind& search, FindData& first) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindFirstFile, error)) return error;
    fake::World::Search found;
    // Matches are copied when the search starts, so later changes to the files do not affect it.
    for (FindData& entry : w.filesMatching(pattern)) {
        found.names.push_back(std::move(entry.name));
        found.directories.push_back(entry.directory);
    }
    // With no match, no handle is made and `search` is left as it was.
    if (found.names.empty()) return kErrorFileNotFound;
    first = FindData{found.names[0], found.directories[0]};
    // The first match is returned here, so findNextFile starts at index 1.
    found.next = 1;
    uintptr_t id = w.nextId++;
    w.searches[id] = found;
    search.reset(asHandle(id));
    return 0;
}

uint32_t findNextFile(Handle search, FindData& next) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindNextFile, error)) return error;
    auto found = w.searches.find(asId(search));
    if (found == w.searches.end()) return kErrorInvalidHandle;
    // A finished search keeps answering no more files.
    if (found->second.next >= found->second.names.size()) return kErrorNoMoreFiles;
    fake::World::Search& s = found->second;
    next = FindData{s.names[s.next], s.directories[s.next]};
    ++s.next;
    return 0;
}

uint32_t openFileForReading(const std::wstring& path, UniqueHandle& file) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    // Emptying first means every failure leaves `file` without a handle. The checks run in this
    // order: scripted failure, missing, directory, held for writing. Read-only files open.
    file.reset();
    if (w.shouldFail(Call::OpenFile, error)) return error;
    auto found = w.files.find(path);
    if (found == w.files.end()) return kErrorFileNotFound;
    if (found->second.directory) return kErrorAccessDenied;
    if (found->second.heldForWriting) return kErrorSharingViolation;
    uintptr_t id = w.nextId++;
    w.openFiles[id] = path;
    file.reset(asHandle(id));
    return 0;
}

uint32_t getCreationTime(Handle file, uint64_t& created) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::GetCreationTime, error)) return error;
    fake::File* found = openFile(file);
    if (found == nullptr) return kErrorInvalidHandle;
    created = found->created;
    return 0;
}

uint32_t getFileSize(Handle file, uint64_t& size) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::GetFileSize, error)) return error;
    fake::File* found = openFile(file);
    if (found == nullptr) return kErrorInvalidHandle;
    size = found->content.size();
    return 0;
}

uint32_t readFileAt(Handle file, uint64_t offset, uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
    Guard guard(world().lock);
    uint32_t error;
    bytesRead = 0;
    if (world().shouldFail(Call::ReadFileAt, error)) return error;
    fake::File* found = openFile(file);
    if (found == nullptr) return kErrorInvalidHandle;
    const std::string& content = found->content;
    // Reading at or past the end succeeds with zero bytes.
    if (offset >= content.size()) return 0;
    // Content of 10 bytes read at offset 4 with size 100 and maxFileRead 3 gives 3 bytes; a short
    // read is not an error.
    std::size_t count = std::min<std::size_t>({size, world().maxFileRead, content.size() - offset});
    std::copy_n(content.data() + offset, count, buffer);
    bytesRead = static_cast<uint32_t>(count);
    world().fileBytesRead += count;
    return 0;
}

uint32_t deleteFile(const std::wstring& path) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::DeleteFile, error)) return error;
    auto found = w.files.find(path);
    if (found == w.files.end()) return kErrorFileNotFound;
    // Unlike opening, a file held for writing is not refused here. Any open handle on the exact
    // path refuses the delete, and only a successful delete is recorded in `deleted`.
    if (found->second.directory || found->second.readOnly) return kErrorAccessDenied;
    for (const auto& [id, openPath] : w.openFiles) {
        if (openPath == path) return kErrorSharingViolation;  // in use
    }
    w.files.erase(found);
    w.deleted.push_back(path);
    return 0;
}

}  // namespace platform
