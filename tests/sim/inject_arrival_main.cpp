// inject_arrival.exe <interface-name> [class-guid]
// Announces the arrival of a device interface to the Wine session. The class
// defaults to the simulated device's. Exit code: 0 when the plug-and-play
// service took the event, 87 on a usage error, else the RPC status or Win32
// error (1722: the service is not running).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "arrival_inject.h"
#include "platform/win32/owners.h"

int main() {
    int argc = 0;
    platform::win32::UniqueArgv argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    if (!argv || argc < 2 || argc > 3) {
        std::fputs("usage: inject_arrival <interface-name> [class-guid]\n", stderr);
        return ERROR_INVALID_PARAMETER;
    }
    GUID interfaceClass = sim::kDeviceInterfaceClass;
    if (argc == 3 && !sim::parseGuid(argv.get()[2], &interfaceClass)) {
        std::fputs("inject_arrival: not a GUID\n", stderr);
        return ERROR_INVALID_PARAMETER;
    }
    unsigned long result = sim::injectArrival(argv.get()[1], interfaceClass);
    if (result != 0) std::fprintf(stderr, "inject_arrival: failed with %lu\n", result);
    return static_cast<int>(result);
}
