// The device interfaces present when the fake service starts.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

uint32_t listPresentInterfaces(const Guid&, std::vector<std::wstring>& paths) {
    Guard guard(world().lock);
    // Records the world's notificationsAlive count at every listing, even one that then fails, so
    // a test can tell what was alive when interfaces were listed.
    world().notificationsWhenListed.push_back(world().notificationsAlive);
    uint32_t error;
    if (world().shouldFail(Call::ListPresentInterfaces, error)) return error;
    // Appends to what `paths` already holds.
    paths.insert(paths.end(), world().presentInterfaces.begin(), world().presentInterfaces.end());
    return 0;
}

}  // namespace platform
