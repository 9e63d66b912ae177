// present_device.exe add|remove PID SERIAL
// Makes the simulated device's interface present in the Wine session (as if it
// had been plugged in before the service started), or not present. Exit code
// 0, 87 on a usage error, else the error of the step that failed.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/win32/owners.h"
#include "present_device.h"

int main() {
    int argc = 0;
    platform::win32::UniqueArgv argv(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    if (!argv || argc != 4 ||
        (std::wstring(argv.get()[1]) != L"add" && std::wstring(argv.get()[1]) != L"remove")) {
        std::fputs("usage: present_device add|remove PID SERIAL\n", stderr);
        return ERROR_INVALID_PARAMETER;
    }
    bool present = std::wstring(argv.get()[1]) == L"add";
    unsigned long result =
        sim::setInterfacePresent(sim::deviceInstanceId(argv.get()[2], argv.get()[3]), present);
    if (result != 0) std::fprintf(stderr, "present_device: failed with %lu\n", result);
    return static_cast<int>(result);
}
