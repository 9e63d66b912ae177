// Listing a folder's files in the fake world.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

uint32_t findFiles(const std::wstring& pattern, std::vector<FindData>& found) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::FindFiles, error)) return error;
    found = w.filesMatching(pattern);
    return 0;
}

}  // namespace platform
