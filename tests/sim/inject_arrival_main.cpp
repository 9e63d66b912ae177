// inject_arrival.exe <interface-name> [class-guid [count]]
// Announces the arrival of a device interface to the Wine session, `count`
// times back to back (once by default), as a flapping device does. The class
// defaults to the simulated device's. Exit code: 0 when the plug-and-play
// service took every event, 87 on a usage error, else the RPC status or Win32
// error of the first that failed (1722: the service is not running).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "arrival_inject.h"
#include "platform/win32/owners.h"

int main() {
    int argc = 0;
    platform::win32::UniqueArgv argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    if (!argv || argc < 2 || argc > 4) {
        std::fputs("usage: inject_arrival <interface-name> [class-guid [count]]\n", stderr);
        return ERROR_INVALID_PARAMETER;
    }
    GUID interfaceClass = sim::kDeviceInterfaceClass;
    if (argc >= 3 && !sim::parseGuid(argv.get()[2], &interfaceClass)) {
        std::fputs("inject_arrival: not a GUID\n", stderr);
        return ERROR_INVALID_PARAMETER;
    }
    unsigned long count = 1;
    if (argc == 4) {
        wchar_t* end = nullptr;
        count = std::wcstoul(argv.get()[3], &end, 10);
        if (end == argv.get()[3] || *end != L'\0' || count == 0 || count > 100000) {
            std::fputs("inject_arrival: count is not a number from 1 to 100000\n", stderr);
            return ERROR_INVALID_PARAMETER;
        }
    }
    for (unsigned long i = 0; i < count; ++i) {
        unsigned long result = sim::injectArrival(argv.get()[1], interfaceClass);
        if (result != 0) {
            std::fprintf(stderr, "inject_arrival: arrival %lu of %lu failed with %lu\n", i + 1, count, result);
            return static_cast<int>(result);
        }
    }
    return 0;
}
