// The end of the service's process.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void exitProcess(int exitCode) {
    // ExitProcess ends every other thread before anything is torn down, and
    // runs none of the program's destructors.
    ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace platform
