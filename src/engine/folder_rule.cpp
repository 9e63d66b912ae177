#include "engine/folder_rule.h"

#include <cstdint>

namespace {

// The write-type rights: write data / add file, append data / add subfolder,
// delete child, delete, write DAC, write owner, generic all, generic write.
constexpr uint32_t kWriteTypeRights = 0x2 | 0x4 | 0x40 | 0x10000 | 0x40000 | 0x80000 | 0x10000000 | 0x40000000;

struct BroadGroup {
    const wchar_t* sid;
    const wchar_t* name;
};

const BroadGroup kBroadGroups[] = {
    {L"S-1-1-0", L"Everyone"},    {L"S-1-5-11", L"Authenticated Users"}, {L"S-1-5-32-545", L"Users"},
    {L"S-1-5-4", L"INTERACTIVE"}, {L"S-1-5-32-546", L"Guests"},
};

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;

const wchar_t* broadGroupName(const std::wstring& sid) {
    for (const BroadGroup& group : kBroadGroups) {
        if (sid == group.sid) return group.name;
    }
    return nullptr;
}

// Records why `path` is refused and returns false; true when it may be used.
// Only a path that may be missing is skipped when it is: the folder and the
// executable exist while it runs, so "missing" there means the check could not
// see them (a path too long for the call, say), and that is refused.
bool checkPath(EventSource& log, const std::wstring& path, bool mayBeMissing) {
    platform::Dacl dacl;
    uint32_t error = platform::readDacl(path, dacl);
    if (mayBeMissing && (error == kErrorFileNotFound || error == kErrorPathNotFound)) return true;
    if (error != 0) {
        // What cannot be read cannot be trusted.
        reportEvent(log, EventType::Error, L"refused: error code %d reading the permissions of %s",
                    {static_cast<int32_t>(error), path});
        return false;
    }
    if (const wchar_t* group = broadGroupThatMayChange(dacl)) {
        reportEvent(log, EventType::Error, L"refused: %s may change %s", {group, path});
        return false;
    }
    return true;
}

}  // namespace

const wchar_t* broadGroupThatMayChange(const platform::Dacl& dacl) {
    if (!dacl.present) return kBroadGroups[0].name;
    for (const platform::AccessEntry& entry : dacl.entries) {
        if (!entry.allowed || entry.inheritOnly || (entry.mask & kWriteTypeRights) == 0) continue;
        if (const wchar_t* name = broadGroupName(entry.sid)) return name;
    }
    return nullptr;
}

bool onlyAdministratorsCanChange(EventSource& log, const std::wstring& executablePath) {
    std::size_t slash = executablePath.rfind(L'\\');
    if (slash == std::wstring::npos) {
        reportEvent(log, EventType::Error, L"refused: no folder in the executable path %s", {executablePath});
        return false;
    }
    // A drive's root keeps its backslash: "C:" alone names the current directory there.
    std::wstring folder = executablePath.substr(0, slash == 2 ? slash + 1 : slash);
    return checkPath(log, folder, false) && checkPath(log, executablePath, false) &&
           checkPath(log, executablePath.substr(0, slash + 1) + L"dfu-util.exe", true);
}
