// The registry and file-security side of the fake world: event sources' keys
// and the DACLs of files and folders.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kFileAllAccess = 0x1F01FF;
constexpr uint32_t kReadAndExecute = 0x1200A9;

bool exists(const std::wstring& path) {
    const std::wstring& executable = world().modulePath;
    return world().files.count(path) != 0 || path == executable ||
           path == executable.substr(0, executable.rfind(L'\\'));
}

}  // namespace

namespace fake {

// SYSTEM and Administrators may do anything, Users read and run; and `sid`,
// when given, may do anything too.
platform::Dacl adminsOnlyDaclPlus(const wchar_t* sid) {
    platform::Dacl dacl;
    dacl.entries.push_back({true, false, kFileAllAccess, L"S-1-5-18"});
    dacl.entries.push_back({true, false, kFileAllAccess, L"S-1-5-32-544"});
    dacl.entries.push_back({true, false, kReadAndExecute, L"S-1-5-32-545"});
    if (sid != nullptr) dacl.entries.push_back({true, false, kFileAllAccess, sid});
    return dacl;
}

void World::setWritableBy(const std::wstring& path, const wchar_t* sid) {
    dacls[path] = adminsOnlyDaclPlus(sid);
}

}  // namespace fake

namespace platform {

uint32_t writeEventSourceKey(const wchar_t* source, const std::wstring& messageFile, uint32_t typesSupported) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::WriteEventSourceKey, error)) return error;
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

uint32_t readDacl(const std::wstring& path, Dacl& dacl) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::ReadDacl, error)) return error;
    auto found = world().dacls.find(path);
    if (found != world().dacls.end()) {
        dacl = found->second;
        return 0;
    }
    if (!exists(path)) return kErrorFileNotFound;
    dacl = fake::adminsOnlyDaclPlus(nullptr);
    return 0;
}

}  // namespace platform
