// The device interfaces present when the fake service starts.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

bool listPresentInterfaces(const Guid&, std::vector<std::wstring>& paths, uint32_t& error) {
    Guard guard(world().lock);
    world().notificationsWhenListed.push_back(world().notificationsAlive);
    if (world().shouldFail(Call::ListPresentInterfaces, error)) return false;
    paths.insert(paths.end(), world().presentInterfaces.begin(), world().presentInterfaces.end());
    return true;
}

}  // namespace platform
