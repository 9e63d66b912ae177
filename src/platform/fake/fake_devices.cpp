// The fake world's devices present at start and the end of the process.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

uint32_t preshutdownTimeoutMs(const wchar_t*, uint32_t) {
    Guard guard(world().lock);
    return world().preshutdownTimeoutMs;
}

void exitProcess(int exitCode) {
    // Tells a test that watches the process from outside what was written last.
    {
        Guard guard(world().lock);
        if (!world().records.empty())
            std::fprintf(stderr, "last record: %ls\n", world().records.back().text.c_str());
    }
    // As the system's: no destructor of a program-wide object runs.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

}  // namespace platform
