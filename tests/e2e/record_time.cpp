// Times what a run writes to the registry once its result is known (its
// answer and its device's record), against the real registry, for the
// benchmark:
//   device record: X ms a run (N runs); at the bound: Y ms a run (N runs)
// "at the bound": 256 device keys are there already, so every run reads their
// times and removes the oldest. Leaves no record behind.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "engine/device_inventory.h"
#include "engine/run_record.h"
#include "platform/platform.h"

namespace {

// Milliseconds a run for `runs` runs of the device `serial(i)` gives.
template <typename Serial>
double timeRuns(int runs, Serial serial) {
    const std::string line = "Found Runtime: [7c3b:51a0] ver=0100, cfg=1, serial=\"SIM0001\", fwversion=1.0.0";
    const std::wstring wideLine(line.begin(), line.end());
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        UpdateDevice run;
        run.upgradeNeeded = true;
        run.curDev.serial = serial(i);
        run.targetVersion = L"1.2.0";
        run.firmwareFile = L"orvo-vantorz48-1.2.0.dfu";
        run.listedDevices.push_back(listedDevice(wideLine, run.curDev.serial, Runtime, L"1.0.0", true));
        recordRun(run, DetachRequested);
    }
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / runs;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 200;
    if (removeDeviceRecords() != 0) return 1;
    double plain = timeRuns(runs, [](int) { return std::wstring(L"SIM0001"); });
    for (int i = 0; i < 256; ++i) {
        const std::wstring name = L"OLD" + std::to_wstring(i);
        platform::writeRegistryValues(std::wstring(kDevicesKey) + L"\\" + name,
                                      {{L"Serial", name}, {L"LastRunUtc", L"2021-01-01T00:00:00Z"}});
    }
    double bound = timeRuns(runs, [](int i) { return L"NEW" + std::to_wstring(i); });
    std::vector<std::wstring> left;
    platform::listRegistrySubkeys(kDevicesKey, left);
    removeDeviceRecords();
    std::printf(
        "device record: %.3f ms a run (%d runs); at the bound: %.3f ms a run (%d runs, %zu keys kept)\n", plain,
        runs, bound, runs, left.size());
    return left.size() == kMaxDeviceKeys ? 0 : 1;
}
