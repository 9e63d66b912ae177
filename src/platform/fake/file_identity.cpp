// Which file a path names in the fake world.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorFileNotFound = 2;

}  // namespace

namespace platform {

uint32_t fileIdentity(const std::wstring& path, FileIdentity& identity) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::FileIdentity, error)) return error;
    FileIdentity found = world().identityOf(path);
    if (found.kind == FileIdentity::Unknown) return kErrorFileNotFound;
    identity = found;
    return 0;
}

}  // namespace platform
