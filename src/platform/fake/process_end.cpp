// The end of the fake service's process.
#include <cstdio>
#include <cstdlib>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Guard;
using fake::world;

namespace platform {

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
