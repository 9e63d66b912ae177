// The devices' records in the registry, as the worker writes them at the end of
// a run: their values for every way a run ends, safe and distinct keys for
// whatever serial a device reports, the bound on their number, and a failing
// registry that costs one warning and nothing else.
#include <algorithm>
#include <set>

#include "dfu_package.h"
#include "engine/device_inventory.h"
#include "served_runs.h"
#include "service/command_line.h"

namespace {

using fake::Call;

const std::wstring kDevices = L"SOFTWARE\\Orvo\\Z48 Update\\Devices";

class DeviceInventoryTest : public ServedRunsTest {
protected:
    void SetUp() override {
        ServedRunsTest::SetUp();
        world().addPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100, withDfuSuffix("image"));
    }

    static std::vector<std::wstring> deviceKeys() {
        std::vector<std::wstring> names;
        EXPECT_EQ(platform::listRegistrySubkeys(kDevices, names), 0u);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Leaves a device key as an earlier run would have.
    static void earlierRecord(const std::wstring& name, const std::wstring& serial,
                              const std::wstring& lastRun) {
        ASSERT_EQ(platform::writeRegistryValues(kDevices + L"\\" + name,
                                                {{L"Serial", serial}, {L"LastRunUtc", lastRun}}),
                  0u);
    }
};

TEST_F(DeviceInventoryTest, EachWayARunEndsLeavesItsValues) {
    struct Case {
        const char* what;
        std::vector<fake::ToolRun> runs;
        const wchar_t* mode;
        const wchar_t* productId;
        const wchar_t* version;
        uint32_t result;
        const wchar_t* resultText;
        uint32_t pauseAfterMs = 0;  // what the run paused after its result was known
    };
    const std::string dfuListing = listing({deviceLine("SIM0001", "1.0.0", "DFU: [7c3b:51a1]")});
    const std::string variant = listing({deviceLine("SIM0001", "1.2.0", "Runtime: [7c3b:51a2]")});
    const Case cases[] = {
        {"up to date", {prints({kRuntimeCurrent})}, L"Runtime", L"51a0", L"1.2.0", 6, L"up to date"},
        {"variant up to date", {prints({variant})}, L"Runtime", L"51a2", L"1.2.0", 6, L"up to date"},
        {"no version listed",
         {prints({listing({deviceLine("SIM0001", "none")})})},
         L"Runtime",
         L"51a0",
         L"",
         9,
         L"version unknown: dfu-util.exe printed none"},
        {"detach",
         {prints({kRuntimeOlder}), prints({kDetachTranscript})},
         L"Runtime",
         L"51a0",
         L"1.0.0",
         3,
         L"detach requested",
         3000},
        {"detach tool not started",
         {prints({kRuntimeOlder}), notStarted()},
         L"Runtime",
         L"51a0",
         L"1.0.0",
         5,
         L"detach failed: dfu-util.exe did not start"},
        {"download done",
         {prints({dfuListing}), prints({kDownloadStart, kDownloadEnd})},
         L"DFU",
         L"51a1",
         L"1.0.0",
         4,
         L"download done",
         199800},
        {"download failed",
         {prints({dfuListing}), prints({kToolBanner + "\nstate(10) = dfuERROR\n"})},
         L"DFU",
         L"51a1",
         L"1.0.0",
         5,
         L"download failed",
         199900},
        {"download tool not started",
         {prints({dfuListing}), notStarted()},
         L"DFU",
         L"51a1",
         L"1.0.0",
         5,
         L"download failed: dfu-util.exe did not start"},
        {"download without a result",
         {prints({dfuListing}), prints({kToolBanner + "\n"})},
         L"DFU",
         L"51a1",
         L"1.0.0",
         7,
         L"download gave no result",
         199900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        SetUp();
        world().clockMs = 1000;
        serve(c.runs);
        ASSERT_EQ(deviceKeys(), Texts{L"SIM0001"});
        const fake::RegistryKey& key = *deviceKey(L"SIM0001");
        // A download reported done adds what the device's next listing checks.
        EXPECT_EQ(key.values.size(), c.result == Done ? 13u : 9u);
        if (c.result == Done) {
            EXPECT_EQ(text(key, L"FlashCheck"), L"pending");
            EXPECT_EQ(text(key, L"FlashedVersion"), L"1.2.0");
            EXPECT_EQ(text(key, L"FlashedPackage"), L"orvo-vantorz48-1.2.0.dfu (21 bytes, CRC D5B95EB6)");
            EXPECT_EQ(number(key, L"FlashedTimes"), 1u);
        }
        EXPECT_EQ(text(key, L"Serial"), L"SIM0001");
        EXPECT_EQ(text(key, L"ProductId"), c.productId);
        EXPECT_EQ(text(key, L"Mode"), c.mode);
        EXPECT_EQ(text(key, L"FirmwareVersion"), c.version);
        EXPECT_EQ(number(key, L"LastResult"), c.result);
        EXPECT_EQ(text(key, L"LastResultText"), c.resultText);
        EXPECT_EQ(text(key, L"TargetVersion"), L"1.2.0");
        EXPECT_EQ(text(key, L"Package"), L"orvo-vantorz48-1.2.0.dfu");
        // Written as soon as the result was known: before the pause after it.
        EXPECT_EQ(text(key, L"LastRunUtc"), isoUtc(platform::currentTime() - c.pauseAfterMs * 10000ull));
        EXPECT_EQ(world().registryKey(kDevices)->sddl, L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)");
    }
}

TEST_F(DeviceInventoryTest, ARunThatListedNoSupportedDeviceWritesNoDeviceRecord) {
    std::string inactive = deviceLine("SIM0001");
    inactive.replace(inactive.find("active=1"), 8, "active=0");
    const std::string other = "Found Runtime: [1234:5678] ver=0100, cfg=1, serial=\"X\", fwversion=1.0.0";
    const std::vector<fake::ToolRun> cases[] = {
        {prints({kToolBanner + "\n"})},          // nothing listed
        {prints({listing({inactive, other})})},  // an inactive entry and another vendor's device
        {notStarted()},                          // the listing did not start
    };
    for (const auto& runs : cases) {
        world().reset();
        SetUp();
        serve(runs);
        EXPECT_EQ(world().registryKey(kDevices), nullptr);
    }
    // No package: nothing is listed.
    world().reset();
    serve({prints({kRuntimeOlder})});
    EXPECT_EQ(world().registryKey(kDevices), nullptr);
}

TEST_F(DeviceInventoryTest, EveryDeviceOfAListingHasItsOwnRecord) {
    // SIM0001 twice (two interfaces of one device), SIM0002 older, SIM0003 current:
    // the run acts on the last one that needs the package.
    serve({prints({listing({deviceLine("SIM0001", "1.0.0"), deviceLine("SIM0002", "1.0.0"),
                            deviceLine("SIM0003", "1.2.0"), deviceLine("SIM0001", "1.1.0")})}),
           prints({kDetachTranscript})});
    ASSERT_EQ(deviceKeys(), (Texts{L"SIM0001", L"SIM0002", L"SIM0003"}));
    ASSERT_EQ(world().commands.size(), 2u);
    EXPECT_NE(world().commands[1].find(L"-S SIM0001 "), std::wstring::npos) << "the detach";
    EXPECT_EQ(number(*deviceKey(L"SIM0001"), L"LastResult"), 3u);
    EXPECT_EQ(text(*deviceKey(L"SIM0001"), L"FirmwareVersion"), L"1.1.0");
    EXPECT_EQ(number(*deviceKey(L"SIM0002"), L"LastResult"), 2u);
    EXPECT_EQ(text(*deviceKey(L"SIM0002"), L"LastResultText"),
              L"listed; another device was updated in this run");
    EXPECT_EQ(number(*deviceKey(L"SIM0003"), L"LastResult"), 6u);
}

TEST_F(DeviceInventoryTest, TheNextRunOfADeviceUpdatesItsRecord) {
    serve({prints({kRuntimeOlder}), prints({kDetachTranscript})});
    serve({prints({listing({deviceLine("SIM0001", "1.0.0", "DFU: [7c3b:51a1]")})}),
           prints({kDownloadStart, kDownloadEnd})},
          kDfuArrival);
    ASSERT_EQ(deviceKeys(), Texts{L"SIM0001"});
    EXPECT_EQ(text(*deviceKey(L"SIM0001"), L"Mode"), L"DFU");
    EXPECT_EQ(number(*deviceKey(L"SIM0001"), L"LastResult"), 4u);
}

TEST_F(DeviceInventoryTest, HostileSerialsLandUnderTheirOwnSafeKeys) {
    const std::string serials[] = {
        "",
        std::string(300, 'A'),
        "AB\\12",
        "AB/12",  // differs from the one above only in a character the key name maps
        "..\\..\\SIM0001",
        "SIM\x01\x1f\x7f"
        "0001",
        "sim0001",  // SIM0001 in other case: the registry compares names without case
        std::string(64, 'B'),
        std::string(65, 'B'),
        "SIM0001",
    };
    std::set<std::wstring> keys;
    for (const std::string& serial : serials) {
        const std::wstring raw = wide(serial);
        SCOPED_TRACE(testing::PrintToString(raw));
        std::size_t before = world().registry.size();
        serve({prints({listing({deviceLine(serial, "1.2.0")})})});
        ASSERT_EQ(world().registry.size(), before + (before == 0 ? 5 : 1)) << "a key of its own";
        const std::wstring name = deviceKeyName(raw);
        EXPECT_TRUE(keys.insert(name).second);
        EXPECT_LE(name.size(), 255u);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](wchar_t c) { return c > 0x20 && c < 0x7f; }));
        EXPECT_EQ(name.find(L'\\'), std::wstring::npos);
        ASSERT_NE(deviceKey(name), nullptr);
        EXPECT_EQ(text(*deviceKey(name), L"Serial"), raw);
    }
    // Two serials the registry would take for one name (case) or that map to
    // one text land apart; a plain serial is its own name.
    EXPECT_EQ(deviceKeyName(L"SIM0001"), L"SIM0001");
    EXPECT_NE(deviceKeyName(L"sim0001"), L"SIM0001");
    EXPECT_EQ(deviceKeyName(L"AB\\12").substr(0, 6), L"AB_12~");
    // The same on every build and every run: a record is found again.
    EXPECT_EQ(deviceKeyName(L"AB\\12"), L"AB_12~E74090CEC523F259");
    EXPECT_EQ(deviceKeyName(L""), L"~CBF29CE484222325");
}

TEST_F(DeviceInventoryTest, APlainSerialIsItsOwnNameAndAnyOtherIsHashed) {
    struct Case {
        std::wstring serial;
        bool own;  // the key's name is the serial itself
    };
    const Case cases[] = {
        {L"SIM0001", true},
        {L"0A-1_2.3", true},
        {std::wstring(64, L'B'), true},
        {std::wstring(65, L'B'), false},
        {L"..", false},
        {L"-1", false},
        {L"_A", false},
        {L".A", false},
        {L"SIM 0001", false},
        {L"Sim0001", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.serial));
        const std::wstring name = deviceKeyName(c.serial);
        if (c.own) {
            EXPECT_EQ(name, c.serial);
            continue;
        }
        // The first 32 characters, '_' for any outside the name's own, '~' and 16 hexadecimal digits.
        std::wstring prefix = c.serial.substr(0, 32);
        std::replace(prefix.begin(), prefix.end(), L' ', L'_');
        ASSERT_EQ(name.size(), prefix.size() + 17);
        EXPECT_EQ(name.substr(0, prefix.size() + 1), prefix + L"~");
        EXPECT_TRUE(std::all_of(name.end() - 16, name.end(), [](wchar_t h) {
            return (h >= L'0' && h <= L'9') || (h >= L'A' && h <= L'F');
        }));
    }
}

TEST_F(DeviceInventoryTest, AHashedNameHeldByAnotherSerialIsNeverTaken) {
    const std::wstring name = deviceKeyName(L"AB\\12");
    struct Case {
        int held;                // the name and the ones after it that other serials hold
        const wchar_t* written;  // the name the device's record gets; none: not written
    };
    const Case cases[] = {{1, L"~2"}, {7, L"~8"}, {8, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        world().reset();
        SetUp();
        for (int i = 1; i <= c.held; ++i) {
            earlierRecord(i == 1 ? name : name + L"~" + std::to_wstring(i),
                          L"someone else " + std::to_wstring(i), L"2021-01-01T00:00:00Z");
        }
        serve({prints({listing({deviceLine("AB\\12", "1.2.0")})})});
        for (int i = 1; i <= c.held; ++i) {
            const std::wstring other = i == 1 ? name : name + L"~" + std::to_wstring(i);
            EXPECT_EQ(text(*deviceKey(other), L"Serial"), L"someone else " + std::to_wstring(i));
        }
        if (c.written == nullptr) {
            EXPECT_EQ(deviceKeys().size(), static_cast<std::size_t>(c.held));
            const Texts written = texts();
            EXPECT_EQ(std::count(written.begin(), written.end(),
                                 L"device record not written to the registry, error code is 183"),
                      1);
            continue;
        }
        ASSERT_NE(deviceKey(name + c.written), nullptr);
        EXPECT_EQ(text(*deviceKey(name + c.written), L"Serial"), L"AB\\12");
        // And the next run finds its own again.
        serve({prints({listing({deviceLine("AB\\12", "1.0.0")})}), prints({kDetachTranscript})});
        EXPECT_EQ(number(*deviceKey(name + c.written), L"LastResult"), 3u);
        EXPECT_EQ(deviceKeys().size(), static_cast<std::size_t>(c.held) + 1);
    }
}

TEST_F(DeviceInventoryTest, PastTheBoundTheOldestRecordsGo) {
    struct Case {
        std::size_t earlier;  // records already there
        std::size_t gone;     // the oldest of them removed
        const wchar_t* year;  // of their LastRunUtc: 2099 is later than this run's own
        bool untimed;         // the oldest holds its serial alone, as a record cut short would
    };
    for (const Case& c : {Case{255, 0, L"2021", true}, Case{256, 1, L"2021", true},
                          Case{300, 45, L"2021", true}, Case{256, 1, L"2099", false}}) {
        SCOPED_TRACE(testing::Message() << c.earlier << " from " << std::wstring(c.year));
        world().reset();
        SetUp();
        // Written in an order other than their age; one without a time is older than all.
        std::vector<std::wstring> byAge;
        for (std::size_t i = 0; i < c.earlier; ++i) {
            std::size_t age = (i * 7) % c.earlier;  // 7 shares no factor with 255, 256 or 300
            wchar_t lastRun[32];
            std::swprintf(lastRun, 32, L"%ls-%02zu-%02zuT00:00:00Z", c.year, 1 + age / 28, 1 + age % 28);
            const std::wstring name = L"OLD" + std::to_wstring(i);
            if (age == 0 && c.untimed) {
                ASSERT_EQ(platform::writeRegistryValues(kDevices + L"\\" + name, {{L"Serial", name}}), 0u);
            } else {
                earlierRecord(name, name, lastRun);
            }
            byAge.push_back(name);
        }
        std::sort(byAge.begin(), byAge.end(), [&](const std::wstring& a, const std::wstring& b) {
            auto age = [&](const std::wstring& name) { return (std::stoul(name.substr(3)) * 7) % c.earlier; };
            return age(a) < age(b);
        });
        serve({prints({kRuntimeCurrent})});
        Texts names = deviceKeys();
        EXPECT_EQ(names.size(), std::min<std::size_t>(c.earlier + 1, kMaxDeviceKeys));
        // The run's own record stays, however much newer every other one is
        // (2099: the candidates' times are all later than its own).
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), L"SIM0001"));
        for (std::size_t i = 0; i < byAge.size(); ++i) {
            EXPECT_EQ(std::binary_search(names.begin(), names.end(), byAge[i]), i >= c.gone) << byAge[i];
        }
        const Texts written = texts();
        EXPECT_EQ(std::count_if(
                      written.begin(), written.end(),
                      [](const std::wstring& text) { return text.find(L"registry") != std::wstring::npos; }),
                  0)
            << "no warning";
    }
}

TEST_F(DeviceInventoryTest, AFailingRegistryIsOneWarningAndTheRunGoesOnUnchanged) {
    auto run = [this] {
        serve({prints({kRuntimeOlder}), prints({kDetachTranscript})});
        return std::make_tuple(world().records, world().pauses, world().commands);
    };
    const auto [records, pauses, commands] = run();
    struct Case {
        Call call;
        int skip;  // calls of that kind that succeed first
        const wchar_t* warning;
    };
    const Case cases[] = {
        {Call::CreateProtectedKey, 0, L"device record not written to the registry, error code is 5"},
        {Call::WriteRegistryValues, 0, L"run result not written to the registry, error code is 5"},
        {Call::WriteRegistryValues, 1, L"device record not written to the registry, error code is 5"},
        {Call::ListRegistrySubkeys, 0, L"old device record not removed from the registry, error code is 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.warning)));
        world().reset();
        SetUp();
        world().failOnce(c.call, 5, c.skip);
        auto [failedRecords, failedPauses, failedCommands] = run();
        // The warning where the write failed, and the run's records as they were.
        auto warning = std::find_if(failedRecords.begin(), failedRecords.end(),
                                    [&](const fake::Record& record) { return record.text == c.warning; });
        ASSERT_NE(warning, failedRecords.end());
        EXPECT_EQ(warning->type, code(EventType::Warning));
        EXPECT_EQ(warning->source, L"Z48UpgradeProcess");
        failedRecords.erase(warning);
        ASSERT_EQ(failedRecords.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(failedRecords[i].text, records[i].text);
            EXPECT_EQ(failedRecords[i].type, records[i].type);
        }
        EXPECT_EQ(failedPauses, pauses);
        EXPECT_EQ(failedCommands, commands);
    }
    // Removing an old record fails: one warning, this run's record is written.
    world().reset();
    SetUp();
    for (int i = 0; i < 256; ++i) earlierRecord(L"OLD" + std::to_wstring(i), L"x", L"2021-01-01T00:00:00Z");
    world().failOnce(Call::DeleteRegistryTree, 5);
    run();
    const Texts written = texts();
    EXPECT_EQ(std::count(written.begin(), written.end(),
                         L"old device record not removed from the registry, error code is 5"),
              1);
    EXPECT_EQ(number(*deviceKey(L"SIM0001"), L"LastResult"), 3u);
}

TEST_F(DeviceInventoryTest, TimesAreIsoUtc) {
    struct Case {
        uint64_t fileTime;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"1601-01-01T00:00:00Z"},
        {116444736000000000ull, L"1970-01-01T00:00:00Z"},
        {132854688000000000ull, L"2022-01-01T00:00:00Z"},
        {133537247990000000ull, L"2024-02-29T23:59:59Z"},
        {134116991990000000ull, L"2025-12-31T23:59:59Z"},
        {134116992009999999ull, L"2026-01-01T00:00:00Z"},  // parts of a second cut
        {157520160000000000ull, L"2100-03-01T00:00:00Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(isoUtc(c.fileTime), c.text) << c.fileTime;
}

TEST_F(DeviceInventoryTest, UninstallRemovesTheRecordsAndTheRunsAnswerAndKeepsTheRest) {
    const char* install[] = {"svc.exe", "install"};
    const char* uninstall[] = {"svc.exe", "uninstall"};
    const std::wstring product = L"SOFTWARE\\Orvo\\Z48 Update";
    ASSERT_EQ(serviceProcessMain(2, const_cast<char**>(install)), 0);
    ASSERT_EQ(platform::writeRegistryValues(product, {{L"InstallFolder", L"C:\\Svc\\"}}), 0u);
    serve({prints({kRuntimeCurrent})});
    ASSERT_NE(deviceKey(L"SIM0001"), nullptr);
    ASSERT_EQ(world().registryKey(product)->values.size(), 4u);
    ASSERT_EQ(platform::writeRegistryValues(L"SOFTWARE\\Orvo\\Other", {{L"Kept", L"yes"}}), 0u);
    world().records.clear();
    EXPECT_EQ(serviceProcessMain(2, const_cast<char**>(uninstall)), 0);
    EXPECT_EQ(world().registryKey(kDevices), nullptr);
    EXPECT_EQ(deviceKey(L"SIM0001"), nullptr);
    // The run's answer goes; what the MSI keeps there stays.
    ASSERT_NE(world().registryKey(product), nullptr);
    EXPECT_EQ(world().registryKey(product)->values.size(), 1u);
    EXPECT_EQ(text(*world().registryKey(product), L"InstallFolder"), L"C:\\Svc\\");
    EXPECT_NE(world().registryKey(L"SOFTWARE\\Orvo\\Other"), nullptr);
    EXPECT_EQ(texts(), (Texts{L"service stopped.", L"service delete success.", L"service uninstall success."}));

    // A removal that fails is a warning, and what can go still goes; the
    // uninstall succeeds.
    for (Call failing : {Call::DeleteRegistryTree, Call::DeleteRegistryValues}) {
        ASSERT_EQ(serviceProcessMain(2, const_cast<char**>(install)), 0);
        serve({prints({kRuntimeCurrent})});
        world().records.clear();
        world().failOnce(failing, 5);
        EXPECT_EQ(serviceProcessMain(2, const_cast<char**>(uninstall)), 0);
        EXPECT_EQ(texts(),
                  (Texts{L"service stopped.", L"service delete success.",
                         L"remove device records failed with error code: 5", L"service uninstall success."}));
        EXPECT_EQ(world().records[2].type, code(EventType::Warning));
        EXPECT_EQ(world().registryKey(kDevices) == nullptr, failing != Call::DeleteRegistryTree);
        EXPECT_EQ(world().registryKey(product)->values.size(), failing == Call::DeleteRegistryValues ? 4u : 1u);
    }
}

}  // namespace
