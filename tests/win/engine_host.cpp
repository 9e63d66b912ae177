// Runs the listing pass of the engine from the folder this program was copied
// into: the tool, the packages and the program sit together, as in an
// installation. Prints, for every pass, the result, what was learnt about the
// device and the records written, one "key=value" per line (UTF-8).
// Usage: engine_host [PASSES [TOOL_LIMIT_MS]]
#include <windows.h>

#include <chrono>
#include <cwchar>
#include <string>

#include "engine/update_device.h"
#include "recording_event_log.h"
#include "settable_tool_limit.h"
#include "win_test_support.h"

namespace {

void printLine(const std::wstring& key, const std::wstring& value) {
    std::string line = wintest::toUtf8(key + L"=" + value) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int passes = argc > 1 ? static_cast<int>(std::wcstol(argv[1], nullptr, 10)) : 1;
    if (argc > 2) setToolRunLimitMs(static_cast<uint32_t>(std::wcstoul(argv[2], nullptr, 10)));
    takeRecords();  // nothing from start-up belongs to a pass
    for (int pass = 0; pass < passes; ++pass) {
        UpdateDevice device;
        auto begin = std::chrono::steady_clock::now();
        int32_t result = device.initDfuDevList();
        auto elapsed = std::chrono::steady_clock::now() - begin;
        printLine(L"pass", std::to_wstring(pass));
        printLine(L"result", std::to_wstring(result));
        printLine(L"elapsedMs",
                  std::to_wstring(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        printLine(L"mode", std::to_wstring(device.curDev.mode));
        printLine(L"version", device.curDev.version);
        printLine(L"serial", device.curDev.serial);
        printLine(L"cfg", device.upgradeNeeded ? std::to_wstring(device.curDev.cfg) : L"");
        printLine(L"upgradeNeeded", device.upgradeNeeded ? L"1" : L"0");
        printLine(L"firmwareFile", device.firmwareFile);
        printLine(L"targetVersion", device.targetVersion);
        printLine(L"toolDir", device.toolDir);
        for (const KeptRecord& record : takeRecords()) {
            printLine(L"record", record.source + L"|" + std::to_wstring(record.type) + L"|" +
                                     std::to_wstring(record.eventId) + L"|" + record.text);
        }
    }
    return 0;
}
