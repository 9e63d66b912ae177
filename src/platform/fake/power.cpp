// The power status of the fake world: as a test sets it, and able to fail.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

uint32_t readPowerStatus(PowerStatus& status) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::ReadPowerStatus, error)) return error;
    status = world().powerStatus;
    return 0;
}

}  // namespace platform
