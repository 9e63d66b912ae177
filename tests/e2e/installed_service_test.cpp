// The service end to end on a real PC without hardware, as the lab runs it:
// the kit's MSI installed; a software device of the served interface class
// arriving under the run-time identity, then the DFU identity, then the
// run-time one again, as a device does that is switched into its bootloader,
// written and restarted; the installed service driving the simulated DFU tool
// through all of it with its real pauses (about four minutes); its records
// read back from the Application log and the device's record from the
// registry; the MSI uninstalled, leaving no service entry and no records.
//
// Windows only: Wine has neither software devices nor an event log to read
// back (the end-to-end scripts inject Wine's arrivals and read its debug
// channels instead). It never runs on the build machine, so every wait is
// bounded and every failure says what was seen so far.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "arrival/service_context.h"
#include "dfu_package.h"
#include "event_log_reader.h"
#include "firmware_image.h"
#include "installed_product.h"
#include "names/registry_keys.h"
#include "soft_device.h"
#include "system_names.h"
#include "system_skips.h"
#include "win_test_support.h"
#include "windows_checks.h"

namespace {

using e2etest::daclOf;
using e2etest::entryCount;
using e2etest::InstalledProduct;
using e2etest::lower;
using e2etest::registryNumber;
using e2etest::registryText;
using e2etest::SoftDevice;

constexpr char kPackageName[] = "orvo-vantorz48-1.2.0.dfu";
// Below its own enumerator: the lab's devices are told apart in Device Manager.
constexpr wchar_t kEnumerator[] = L"Z48Lab";

GUID servedClass() {
    GUID guid;
    static_assert(sizeof guid == sizeof kDeviceInterfaceClass);
    std::memcpy(&guid, &kDeviceInterfaceClass, sizeof guid);
    return guid;
}

bool waitUntil(DWORD timeoutMs, const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        if (done()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(500);
    }
}

// The value of `key` in the simulator's state file ("mode", "version").
std::string simState(const std::wstring& folder, const std::string& key) {
    for (const std::string& line : wintest::splitLines(wintest::readFileText(folder + L"dfu-sim-state.txt"))) {
        std::string text = line.empty() || line.back() != '\r' ? line : line.substr(0, line.size() - 1);
        if (text.rfind(key + "=", 0) == 0) return text.substr(key.size() + 1);
    }
    return {};
}

// The records of the service's two sources since `mark`, in the log's order.
std::vector<wintest::LogRecord> productRecords(DWORD mark) {
    return wintest::recordsAfter(mark, {kEngineSourceName, kServiceSourceName});
}

bool hasRecordStarting(DWORD mark, const std::wstring& head) {
    for (const wintest::LogRecord& record : productRecords(mark))
        if (lower(record.text).rfind(lower(head), 0) == 0) return true;
    return false;
}

// The records of `source` (case aside) start, in this order, with the given
// heads; other records may come between. "" when they do, else which one is
// missing.
std::string inOrder(const std::vector<wintest::LogRecord>& records, const std::wstring& source,
                    const std::vector<std::wstring>& heads) {
    auto next = heads.begin();
    for (const wintest::LogRecord& record : records) {
        if (next == heads.end()) break;
        if (record.source == source && lower(record.text).rfind(lower(*next), 0) == 0) ++next;
    }
    return next == heads.end() ? "" : "no record starting \"" + wintest::toUtf8(*next) + "\" in its place";
}

// One arrival of the device under an identity: the interface the system
// announces carries the product id as a real device's does.
std::string arrive(SoftDevice& device, const std::wstring& productId, const std::wstring& serial,
                   const std::wstring& generation) {
    device.close();
    std::string problem = device.create(
        kEnumerator, L"VID_7C3B&PID_" + productId + L"&" + serial + L"&" + generation, servedClass(), 30000);
    if (!problem.empty()) return problem;
    std::printf("arrival: %s\n", wintest::toUtf8(device.interfaceName()).c_str());
    if (device.interfaceName().find(L"PID_" + productId) == std::wstring::npos)
        return "the interface's name lost the product id's case or text: " +
               wintest::toUtf8(device.interfaceName());
    return {};
}

TEST(InstalledService, UpdatesADeviceThatArrivesThroughTheSimulatedTool) {
    WINTEST_WINDOWS_ONLY(
        "Wine has no software devices (SwDeviceCreate) and no event log to read back; the end-to-end "
        "scripts inject Wine's arrivals and read its debug channels");
    ASSERT_TRUE(e2etest::softDevicesOffered()) << "this Windows has no SwDeviceCreate (Windows 8 or later)";
    const std::wstring kit = wintest::programFolder();
    const std::wstring work = e2etest::labWorkFolder();
    const std::wstring serial = L"Z48LAB" + std::to_wstring(GetCurrentProcessId());
    const std::wstring deviceKey = std::wstring(kDevicesKey) + L"\\" + serial;
    const std::wstring package = wintest::fromUtf8(kPackageName);

    const DWORD mark = wintest::newestRecordNumber();
    InstalledProduct product(kit + KIT_MSI_NAME, work);
    ASSERT_EQ(product.install(), "");
    const std::wstring folder = product.folder();
    std::printf("installed into %s; logs in %s\n", wintest::toUtf8(folder).c_str(),
                wintest::toUtf8(work).c_str());

    // The simulated device as the service's dfu-util.exe, at 1.0.0 in its
    // run-time mode, and a package of 1.2.0 beside it.
    ASSERT_EQ(product.replaceToolAndPackages(kit + L"dfu_sim.exe"), "");
    ASSERT_TRUE(wintest::writeFileBytes(folder + package, withDfuSuffix(firmwareImage("1.2.0", 100000))));
    ASSERT_TRUE(wintest::writeFileBytes(
        folder + L"dfu-sim-state.txt",
        "mode=runtime\nversion=1.0.0\nserial=" + wintest::toUtf8(serial) + "\ncfg=1\npid=51a0\npresent=no\n"));
    auto seen = [&] {
        return "the service's records so far:\n" + wintest::describe(productRecords(mark)) +
               "the simulator's log:\n" + wintest::readFileText(folder + L"dfu-sim-commands.log");
    };

    // 1: plugged in at 1.0.0: listed and switched into its bootloader (the
    // run's pauses: 3 s, 5 s, 3 s).
    SoftDevice device;
    ASSERT_EQ(arrive(device, L"51A0", serial, L"1"), "");
    ASSERT_TRUE(waitUntil(90000, [&] { return simState(folder, "mode") == "dfu"; }))
        << "the device was not switched to its bootloader within 90 s (on battery power the service holds "
           "it: run on mains power)\n"
        << seen();

    // 2: back under its DFU identity: written, then the download's 200 s.
    ASSERT_EQ(arrive(device, L"51A1", serial, L"2"), "");
    ASSERT_TRUE(waitUntil(90000, [&] { return simState(folder, "version") == "1.2.0"; }))
        << "the package was not written within 90 s of the DFU arrival\n"
        << seen();

    // 3: restarted with the new firmware (while the service still waits out
    // the download's pause, as a real device comes back): found current.
    ASSERT_EQ(arrive(device, L"51A0", serial, L"3"), "");
    ASSERT_TRUE(waitUntil(300000, [&] { return hasRecordStarting(mark, L"return for latest build!"); }))
        << "no \"return for latest build!\" within 300 s of the return\n"
        << seen();
    ASSERT_TRUE(waitUntil(30000, [&] { return registryNumber(deviceKey, L"LastResult") == 6; }))
        << "HKLM\\" << wintest::toUtf8(deviceKey) << " LastResult: " << registryNumber(deviceKey, L"LastResult")
        << "\n"
        << seen();
    device.close();

    // The records, each source in its own order: the dispatcher writes an
    // arrival's record while the worker may still be in an earlier run.
    const std::vector<wintest::LogRecord> records = productRecords(mark);
    const std::wstring tool = L"\"" + folder + L"dfu-util.exe\"";
    const std::wstring ids = L" -d 7c3b:51a0,7c3b:51a1 -S " + serial;
    EXPECT_EQ(
        inOrder(records, kEngineSourceName,
                {L"enter doDevDetach ", L"doCmd updev.mode 0 cmdline is " + tool + ids + L" -c 1 -e -f -P",
                 L"doCmd updev.mode 1 cmdline is " + tool + ids + L" -D \"" + folder + package + L"\" -f -P",
                 L"doUpgrade finished, devStatus is 4", L"device " + serial + L" took package " + package,
                 L"return for latest build!"}),
        "")
        << wintest::describe(records);
    EXPECT_EQ(inOrder(records, kServiceSourceName,
                      {L"arrival device is Orvo Z48.", L"arrival device is Orvo Z48.",
                       L"arrival device is Orvo Z48."}),
              "")
        << wintest::describe(records);
    std::vector<wintest::LogRecord> errors;
    std::copy_if(records.begin(), records.end(), std::back_inserter(errors),
                 [](const wintest::LogRecord& record) { return record.type == EVENTLOG_ERROR_TYPE; });
    EXPECT_TRUE(errors.empty()) << "error records:\n" << wintest::describe(errors);

    // The device's record, as an administrator reads it.
    EXPECT_EQ(registryText(deviceKey, L"FirmwareVersion"), L"1.2.0");
    EXPECT_EQ(registryText(deviceKey, L"TargetVersion"), L"1.2.0");
    EXPECT_EQ(registryText(deviceKey, L"Package"), package);
    EXPECT_EQ(registryText(deviceKey, L"ProductId"), L"51a0");
    EXPECT_EQ(registryText(deviceKey, L"Mode"), L"Runtime");
    EXPECT_EQ(registryText(deviceKey, L"LastResultText"), L"up to date");
    // Only SYSTEM and Administrators may change the records, the key made
    // by the service and the device's key below it alike; Users read them.
    const std::wstring devicesDacl = daclOf(kDevicesKey), deviceDacl = daclOf(deviceKey);
    // (Windows may mark the protected DACL auto-inherited too: "D:PAI".)
    EXPECT_EQ(devicesDacl.rfind(L"D:P", 0), 0u) << wintest::toUtf8(devicesDacl);
    EXPECT_EQ(entryCount(devicesDacl), 3u) << wintest::toUtf8(devicesDacl);
    for (const wchar_t* entry : {L"(A;CI;KA;;;SY)", L"(A;CI;KA;;;BA)", L"(A;CI;KR;;;BU)"})
        EXPECT_NE(devicesDacl.find(entry), std::wstring::npos) << wintest::toUtf8(devicesDacl);
    EXPECT_EQ(entryCount(deviceDacl), 3u) << wintest::toUtf8(deviceDacl);
    for (const wchar_t* entry : {L"ID;KA;;;SY)", L"ID;KA;;;BA)", L"ID;KR;;;BU)"})
        EXPECT_NE(deviceDacl.find(entry), std::wstring::npos) << wintest::toUtf8(deviceDacl);

    // Uninstalled: no service entry, no devices' records.
    ASSERT_EQ(product.uninstall(), "");
    EXPECT_EQ(e2etest::serviceEntryError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    HKEY key = nullptr;
    LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDevicesKey, 0, KEY_READ, &key);
    if (opened == ERROR_SUCCESS) RegCloseKey(key);
    EXPECT_EQ(opened, ERROR_FILE_NOT_FOUND) << "the devices' records outlived the uninstall";
}

}  // namespace
