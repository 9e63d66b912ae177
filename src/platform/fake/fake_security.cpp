// The registry, file-security and account side of the fake world: event
// sources' keys, the owners and DACLs of files and folders, where paths
// resolve, and the local Administrators group.
#include <algorithm>
#include <cwctype>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorNoSuchMember = 1332;
constexpr uint32_t kErrorInvalidLevel = 124;
constexpr uint32_t kGroupNotFound = 2220;
constexpr uint32_t kFileAllAccess = 0x1F01FF;
constexpr uint32_t kReadAndExecute = 0x1200A9;

// The folder holding `path`; a drive's root keeps its backslash. Empty at the root.
std::wstring folderOf(const std::wstring& path) {
    // For example, "C:\a\b" gives "C:\a", and "C:\a" gives "C:\" because a backslash at index 2
    // follows a drive letter; "C:\", or any path ending in a backslash, gives empty, which ends
    // isAncestorOf's climb.
    std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || slash + 1 == path.size()) return {};
    return path.substr(0, slash == 2 ? slash + 1 : slash);
}

// Climbs one folder at a time and never compares `path` itself, so no folder is its own ancestor.
bool isAncestorOf(const std::wstring& folder, std::wstring path) {
    while (!(path = folderOf(path)).empty()) {
        if (path == folder) return true;
    }
    return false;
}

std::wstring lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), ::towlower);
    return text;
}

}  // namespace

namespace fake {

// SYSTEM and Administrators may do anything, Users read and run; and `sid`,
// when given, may do anything too.
platform::Dacl adminsOnlyDaclPlus(const wchar_t* sid) {
    platform::Dacl dacl;
    dacl.entries.push_back({0, false, kFileAllAccess, L"S-1-5-18", {}});
    dacl.entries.push_back({0, false, kFileAllAccess, L"S-1-5-32-544", {}});
    dacl.entries.push_back({0, false, kReadAndExecute, L"S-1-5-32-545", {}});
    if (sid != nullptr) dacl.entries.push_back({0, false, kFileAllAccess, sid, {}});
    return dacl;
}

// Replaces any DACL the path had; the path then counts as existing even when it holds no files.
void World::setWritableBy(const std::wstring& path, const wchar_t* sid) {
    dacls[path] = adminsOnlyDaclPlus(sid);
}

bool World::exists(const std::wstring& path) const {
    // A path exists when it is a known file, the module path or any folder above it, a folder
    // above any file, or a path with its own DACL.
    if (files.count(path) != 0 || path == modulePath || isAncestorOf(path, modulePath)) return true;
    for (const auto& entry : files) {
        if (isAncestorOf(path, entry.first)) return true;
    }
    return dacls.count(path) != 0;
}

}  // namespace fake

namespace platform {

uint32_t writeEventSourceKey(const wchar_t* source, const std::wstring& messageFile, uint32_t typesSupported) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::WriteEventSourceKey, error)) return error;
    // Writing a source again replaces its key.
    world().eventSourceKeys[source] = fake::EventSourceKey{messageFile, typesSupported};
    return 0;
}

uint32_t deleteEventSourceKey(const wchar_t* source) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::DeleteEventSourceKey, error)) return error;
    world().eventSourceKeys.erase(source);
    return 0;
}

uint32_t readSecurity(const std::wstring& path, Security& security) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::ReadSecurity, error)) return error;
    if (!w.exists(path)) return kErrorFileNotFound;
    auto dacl = w.dacls.find(path);
    auto owner = w.owners.find(path);
    // A path with no DACL or owner of its own reads as admins-only and owned by Administrators, so
    // a test sets only what differs.
    security.dacl = dacl != w.dacls.end() ? dacl->second : fake::adminsOnlyDaclPlus(nullptr);
    security.owner = owner != w.owners.end() ? owner->second : L"S-1-5-32-544";
    return 0;
}

uint32_t getFinalPathName(const std::wstring& path, std::wstring& finalPath) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::GetFinalPathName, error)) return error;
    auto found = w.finalPaths.find(path);
    if (found != w.finalPaths.end()) {
        finalPath = found->second;
        return 0;
    }
    if (!w.exists(path)) return kErrorFileNotFound;
    finalPath = L"\\\\?\\" + path;
    return 0;
}

uint32_t findFiles(const std::wstring& pattern, std::vector<FindData>& found) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindFiles, error)) return error;
    // Patterns of the form "FOLDER\*.ext", matched without regard to case.
    std::size_t star = pattern.rfind(L"\\*");
    // For example, "C:\pkg\*.DFU" gives the folder "C:\pkg\" and the suffix ".dfu".
    std::wstring dir = pattern.substr(0, star + 1), suffix = lower(pattern.substr(star + 2));
    // `found` is replaced, and no match still returns 0 with `found` left empty.
    found.clear();
    for (const auto& [path, file] : w.files) {
        if (path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;
        std::wstring name = path.substr(dir.size());
        if (name.find(L'\\') != std::wstring::npos) continue;
        std::wstring lowered = lower(name);
        // Unlike findFirstFile, the name must end with the suffix, so "firmware.dfu_old" is not
        // found for "*.dfu".
        if (lowered.size() < suffix.size() ||
            lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix))
            continue;
        found.push_back(FindData{name, file.directory});
    }
    return 0;
}

uint32_t localGroupMembers(const wchar_t* groupSid, uint32_t level, std::vector<std::wstring>& members) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::LocalGroupMembers, error)) return error;
    // Only the Administrators group SID is known; level 0 replaces `members` with SIDs and level 3
    // with names.
    if (std::wstring(groupSid) != L"S-1-5-32-544") return kGroupNotFound;
    if (level != 0 && level != 3) return kErrorInvalidLevel;
    members = level == 0 ? w.administratorSids : w.administratorNames;
    return 0;
}

uint32_t lookupAccountName(const std::wstring& name, std::wstring& sid) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::LookupAccountName, error)) return error;
    // An absent name gets kErrorNoSuchMember and leaves `sid` as it was.
    auto found = w.accountSids.find(name);
    if (found == w.accountSids.end()) return kErrorNoSuchMember;
    sid = found->second;
    return 0;
}

}  // namespace platform
