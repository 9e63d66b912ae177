// The owners and DACLs of the fake world's files and folders, where paths
// resolve, and the types of drives.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kSymbolicLinkTag = 0xA000000C;  // IO_REPARSE_TAG_SYMLINK

}  // namespace

namespace platform {

uint32_t readSecurity(const std::wstring& written, Security& security) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::ReadSecurity, error)) return error;
    if (!w.exists(written)) return kErrorFileNotFound;
    const std::wstring path = w.withoutSessionDrive(written);
    auto dacl = w.dacls.find(path);
    auto owner = w.owners.find(path);
    security.dacl = dacl != w.dacls.end() ? dacl->second : fake::adminsOnlyDaclPlus(nullptr);
    security.owner = owner != w.owners.end() ? owner->second : L"S-1-5-32-544";
    // The path's own entry, never where it leads: a link is read as itself.
    auto tagged = w.reparseTags.find(path);
    security.reparseTag = tagged != w.reparseTags.end()      ? tagged->second
                          : w.reparsePoints.count(path) != 0 ? kSymbolicLinkTag
                                                             : 0;
    security.reparsePoint = security.reparseTag != 0;
    return 0;
}

uint32_t driveType(const std::wstring& root) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::DriveType, error)) return kDriveUnknown;
    auto found = w.driveTypes.find(root);
    if (found != w.driveTypes.end()) return found->second;
    // A drive letter is a local fixed drive unless a test says otherwise.
    bool letter = root.size() == 3 && root[1] == L':' && root[2] == L'\\';
    return letter ? kDriveFixed : kDriveNoRoot;
}

uint32_t getFinalPathName(const std::wstring& written, std::wstring& finalPath) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::GetFinalPathName, error)) return error;
    auto found = w.finalPaths.find(written);
    if (found != w.finalPaths.end()) {
        finalPath = found->second;
        return 0;
    }
    if (!w.exists(written)) return kErrorFileNotFound;
    // A session's drive letter resolves to the volume's own path.
    const std::wstring path = w.withoutSessionDrive(written);
    // As the system writes it: "\\?\C:\..." or "\\?\UNC\server\share\...".
    finalPath = path.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + path.substr(2) : L"\\\\?\\" + path;
    return 0;
}

}  // namespace platform
