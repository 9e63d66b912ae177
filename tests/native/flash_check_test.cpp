// A download the tool reported done is checked when the device comes back:
// what the device then reports decides its records, its inventory and whether
// a later arrival writes the same package into it again (never detached for a
// package it did not take, until another package is chosen; written when it is
// found in DFU mode, or it would stay there). A device that reports no version
// is said to, never taken for current.
#include "served_runs.h"

namespace {

const std::wstring kPackage = L"orvo-vantorz48-1.2.0.dfu (30 bytes, CRC D84BCB02)";
const std::wstring kOther = L"orvo-vantorz48-1.2.1.dfu (27 bytes, CRC BB377380)";

class FlashCheckTest : public ServedRunsTest {
protected:
    // The device, in DFU mode at 1.0.0, receives the package; the tool reports "Done!".
    void flashed() { serve({prints({listing({dfuDeviceLine("SIM0001")})}), downloadDone()}, kDfuArrival); }
    // It arrives in run-time mode at `version`; the tool detaches it if asked.
    void arrives(const std::string& version) {
        serve({prints({listing({deviceLine("SIM0001", version)})}), prints({kDetachTranscript})});
    }
    static std::wstring flashValue(const wchar_t* name) { return text(*deviceKey(L"SIM0001"), name); }
};

TEST_F(FlashCheckTest, WhatTheDeviceReportsAtItsReturnDecidesWhetherThePackageIsWrittenAgain) {
    struct Case {
        const char* what;
        std::string reported;  // its version at its return; "none": the listing gives none
        std::wstring record;   // the check's record (empty: none)
        EventType type;
        const wchar_t* check;   // FlashCheck after the return
        const wchar_t* result;  // its LastResult and LastResultText after the return
        const char* again;      // the tools a later arrival starts (L listing, T detach)
        const char* another;    // and one after a newer package is put in the folder
    };
    const std::wstring notTaken = L"package not taken: not written into it again";
    const Case cases[] = {
        {"the version promised", "1.2.0",
         L"device SIM0001 took package " + kPackage + L": it reports version 1.2.0, the package promised 1.2.0",
         EventType::Information, L"taken", L"8 updated: it took the package written into it", "L", "LT"},
        {"a newer one", "1.2.1",
         L"device SIM0001 took package " + kPackage + L": it reports version 1.2.1, the package promised 1.2.0",
         EventType::Information, L"taken", L"8 updated: it took the package written into it", "L", "L"},
        {"1.2 for 1.2.0", "1.2",
         L"device SIM0001 reports version 1.2 after package " + kPackage +
             L" was written to it, which promised 1.2.0: that package is not written to it again",
         EventType::Error, L"not taken", L"10 package not taken: not written into it again", "L", "LT"},
        {"the old version", "1.0.0",
         L"device SIM0001 reports version 1.0.0 after package " + kPackage +
             L" was written to it, which promised 1.2.0: that package is not written to it again",
         EventType::Error, L"not taken", L"10 package not taken: not written into it again", "L", "LT"},
        // Checked at a listing that gives a version; never updated meanwhile.
        {"no version", "none", L"", EventType::Information, L"pending",
         L"9 version unknown: dfu-util.exe printed none", "L", "L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        SetUp();
        flashed();
        ASSERT_EQ(flashValue(L"FlashCheck"), L"pending");
        ASSERT_EQ(flashValue(L"FlashedPackage"), kPackage);

        std::size_t records = world().records.size(), tools = world().commands.size();
        arrives(c.reported);
        EXPECT_EQ(startedSince(tools), "L") << "the return itself is never detached";
        Texts engine = engineSince(records);
        auto checked = std::find(engine.begin(), engine.end(), c.record);
        EXPECT_EQ(checked != engine.end(), !c.record.empty());
        for (const fake::Record& record : world().records) {
            if (record.text == c.record) {
                EXPECT_EQ(record.type, code(c.type));
            }
        }
        EXPECT_EQ(flashValue(L"FlashCheck"), c.check);
        EXPECT_EQ(result(L"SIM0001"), c.result);

        // Later arrivals of the device with the same package: never written again.
        for (int later = 0; later < 2; ++later) {
            records = world().records.size();
            tools = world().commands.size();
            arrives(c.reported);
            EXPECT_EQ(startedSince(tools), c.again);
            engine = engineSince(records);
            const std::wstring refused =
                L"package " + kPackage +
                L" is not written to device SIM0001: it did not take that package before";
            EXPECT_EQ(std::count(engine.begin(), engine.end(), refused),
                      c.check == std::wstring(L"not taken") ? 1 : 0);
            if (c.check == std::wstring(L"not taken")) {
                EXPECT_EQ(result(L"SIM0001"), L"10 " + notTaken);
                EXPECT_EQ(std::count(engine.begin(), engine.end(), L"return for latest build!"), 0);
            }
        }

        // Until another package is chosen.
        world().addPackage(L"C:\\Svc\\orvo-vantorz48-1.2.1.dfu", 200, withDfuSuffix("other image"));
        tools = world().commands.size();
        arrives(c.reported);
        EXPECT_EQ(startedSince(tools), c.another);
    }
}

TEST_F(FlashCheckTest, ADeviceBackInDfuModeAfterEachDoneIsWrittenThreeTimesThenLeftWithItsRecord) {
    // A listing in DFU mode checks nothing: the package may not have started yet.
    for (uint32_t times = 1; times <= 3; ++times) {
        SCOPED_TRACE(times);
        std::size_t tools = world().commands.size();
        flashed();
        EXPECT_EQ(startedSince(tools), "LD");
        EXPECT_EQ(flashValue(L"FlashCheck"), L"pending");
        EXPECT_EQ(number(*deviceKey(L"SIM0001"), L"FlashedTimes"), times);
    }
    std::size_t records = world().records.size(), tools = world().commands.size();
    flashed();
    EXPECT_EQ(startedSince(tools), "L");
    EXPECT_EQ(engineSince(records),
              (Texts{L"enter initDfuDevList", L"get targetVersion is 1.2.0!",
                     L"doCmd updev.mode 2 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 3000",
                     L"curDev.version is 1.0.0 targetVersion is 1.2.0",
                     L"device SIM0001 is left in its bootloader: package " + kPackage +
                         L" was written to it 3 times and it never started it",
                     L"enter doUpgrade"}));
    EXPECT_EQ(result(L"SIM0001"), L"12 left in its bootloader: the package is not written into it again");
    EXPECT_TRUE(context->retries.empty()) << "a device left alone is not tried again";

    // Once it runs (listed in run-time mode) the count is over: here it did not take it.
    arrives("1.0.0");
    EXPECT_EQ(flashValue(L"FlashCheck"), L"not taken");
}

TEST_F(FlashCheckTest, ADeviceFoundInDfuModeIsWrittenEvenWithAPackageItDidNotTake) {
    flashed();
    arrives("1.0.0");  // not taken
    // Put into its update mode by other means: left alone, it would stay there.
    std::size_t records = world().records.size(), tools = world().commands.size();
    flashed();
    EXPECT_EQ(startedSince(tools), "LD");
    Texts engine = engineSince(records);
    const std::wstring warning = L"device SIM0001 is in DFU mode: package " + kPackage +
                                 L" is written to it although it did not take that package before";
    EXPECT_EQ(std::count(engine.begin(), engine.end(), warning), 1);
    EXPECT_EQ(result(L"SIM0001"), L"4 download done");
    // Its return is checked again, and it is not detached for that package.
    EXPECT_EQ(flashValue(L"FlashCheck"), L"pending");
    tools = world().commands.size();
    arrives("1.0.0");
    arrives("1.0.0");
    EXPECT_EQ(startedSince(tools), "LL");
    EXPECT_EQ(flashValue(L"FlashCheck"), L"not taken");
}

TEST_F(FlashCheckTest, ARunActsOnAnotherDeviceThanTheOneThatDidNotTakeThePackage) {
    flashed();
    arrives("1.0.0");  // not taken
    // SIM0001 is listed last, the device a run acts on, but is left alone.
    std::size_t tools = world().commands.size();
    serve({prints({listing({deviceLine("SIM0002"), deviceLine("SIM0001")})}), prints({kDetachTranscript})});
    ASSERT_EQ(startedSince(tools), "LT");
    EXPECT_NE(world().commands.back().find(L" -S SIM0002 "), std::wstring::npos) << world().commands.back();
    EXPECT_EQ(result(L"SIM0002"), L"3 detach requested");
    EXPECT_EQ(result(L"SIM0001"), L"10 package not taken: not written into it again");
}

TEST_F(FlashCheckTest, ADeviceWithoutAVersionIsSaidOnceARunAndNeverUpdated) {
    const std::wstring warning =
        L"device SIM0001: dfu-util.exe printed no firmware version, so it is never updated; the family's build "
        L"of dfu-util.exe prints it";
    struct Case {
        const char* what;
        std::string listing;
        const std::wstring& arrival;
    };
    const Case cases[] = {
        {"run-time mode, two interfaces",
         listing({deviceLine("SIM0001", "none"), deviceLine("SIM0001", "none")}), kRuntimeArrival},
        {"DFU mode", listing({dfuDeviceLine("SIM0001", "none")}), kDfuArrival},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        SetUp();
        serve({prints({c.listing})}, c.arrival);
        EXPECT_EQ(world().commands.size(), 1u) << "only the listing";
        Texts engine = engineSince(0);
        EXPECT_EQ(std::count(engine.begin(), engine.end(), warning), 1);
        for (const fake::Record& record : world().records) {
            if (record.text == warning) {
                EXPECT_EQ(record.type, code(EventType::Warning));
            }
        }
        EXPECT_EQ(engine.back(), L"return for latest build!");
        EXPECT_EQ(result(L"SIM0001"), L"9 version unknown: dfu-util.exe printed none");
        EXPECT_TRUE(context->retries.empty());
    }
}

}  // namespace
