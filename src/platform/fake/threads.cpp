// Threads in the fake world: recorded, never started (a test runs them).
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

uint32_t createThread(ThreadProc procedure, void* argument) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::CreateThread, error)) return error;
    world().threads.emplace_back(procedure, argument);
    return 0;
}

void nameCurrentThread(const wchar_t* name) {
    Guard guard(world().lock);
    world().threadNames.push_back(name);
}

}  // namespace platform
