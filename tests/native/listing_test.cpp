/*
 * Runs initDfuDevList from start to end against the fake world. It finds the package beside the
 * executable, starts the scripted tool with "-l" from that folder, and reads what the tool prints
 * into curDev, upgradeNeeded and runtimePid. Each test queues the tool's output with toolPrints
 * before the call. It then checks the returned status, the command line, the event-log texts and
 * the fake's pauses. Failing steps (no package, a tool that won't start, a pipe that can't be
 * made, any failing platform call) must end in a known status and leave no handle, hang or job
 * alive.
 */
#include "listing_fixture.h"

namespace {

TEST_F(ListingTest, OlderRuntimeDeviceIsListed) {
    toolPrints({kRuntimeOlder});
    EXPECT_EQ(device.initDfuDevList(), DeviceListed);
    EXPECT_EQ(device.toolDir, L"C:\\Svc\\");
    EXPECT_EQ(world().commands, Texts{L"\"C:\\Svc\\dfu-util.exe\" -l"});
    EXPECT_EQ(device.curDev.mode, Runtime);
    EXPECT_TRUE(device.upgradeNeeded);
    EXPECT_EQ(device.curDev.serial, L"SIM0001");
    EXPECT_EQ(device.curDev.cfg, 1);
    // The records show the order of steps: entry, the package's version, the command with its 3000
    // ms sleep, then the version comparison.
    EXPECT_EQ(texts(), (Texts{L"enter initDfuDevList", L"get targetVersion is 1.2.0!",
                              L"doCmd updev.mode 2 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 3000",
                              L"curDev.version is 1.0.0 targetVersion is 1.2.0"}));
    // The fake pauses 100 ms for each chunk the tool prints, so a single chunk gives a single
    // pause.
    EXPECT_EQ(world().pauses, std::vector<uint32_t>{100});  // one chunk, no other pause
}

TEST_F(ListingTest, CurrentDeviceIsListedWithoutNeed) {
    toolPrints({kRuntimeCurrent});
    EXPECT_EQ(device.initDfuDevList(), DeviceListed);
    EXPECT_FALSE(device.upgradeNeeded);
}

TEST_F(ListingTest, VariantLineSwitchesRuntimePid) {
    // A line naming product 51a2 makes that the runtime pid, even in the "Found Runtime: [...]"
    // form.
    toolPrints({"banner\nFound Runtime: [7c3b:51a2] cfg=1, serial=Q, fwversion=1.0.0\n"});
    EXPECT_EQ(device.initDfuDevList(), DeviceListed);
    EXPECT_EQ(std::wstring(device.runtimePid), L"51a2");
}

TEST_F(ListingTest, NoDeviceLine) {
    // The first output names a product not handled here and has no fields. The second prints
    // nothing at all. Both end as Unavailable.
    const std::vector<std::string> outputs[] = {{"banner\nFound Runtime: [1234:5678] Runtime\n"}, {}};
    for (const auto& output : outputs) {
        world().records.clear();
        toolPrints(output);
        // A new record for each round, so a device from the previous round can't carry over.
        UpdateDevice fresh;
        EXPECT_EQ(fresh.initDfuDevList(), Unavailable);
        EXPECT_EQ(texts().back(), L"no device found");
    }
}

TEST_F(ListingTest, NoPackageStartsNoTool) {
    // With no files the package choice fails before any tool starts. records[1] is that failure,
    // written after the entry record.
    world().files.clear();
    EXPECT_EQ(device.initDfuDevList(), NoPackage);
    EXPECT_EQ(texts(), (Texts{L"enter initDfuDevList", L"initUpgradeInfo failed"}));
    EXPECT_EQ(world().records[1].type, code(EventType::Error));
    EXPECT_TRUE(world().commands.empty());
}

TEST_F(ListingTest, MissingTool) {
    fake::ToolRun missing;
    // Start error 2 makes the tool start fail with that code, which the record carries. Nothing
    // was read, so nothing paused.
    missing.startError = 2;
    world().toolRuns.push_back(missing);
    EXPECT_EQ(device.initDfuDevList(), Unavailable);
    EXPECT_EQ(texts().back(), L"CreateProcess failed, error code is 2");
    EXPECT_EQ(world().records.back().type, code(EventType::Error));
    EXPECT_TRUE(world().pauses.empty());
}

TEST_F(ListingTest, PipeThatCannotBeCreated) {
    // The pipe fails before the command is run: no command is recorded, and the package's record
    // stays the last text.
    world().failOnce(fake::Call::CreatePipe);
    EXPECT_EQ(device.initDfuDevList(), Unavailable);
    EXPECT_TRUE(world().commands.empty());
    EXPECT_EQ(texts().back(), L"get targetVersion is 1.2.0!");
}

// The tool and the packages are looked for beside the executable, wherever it
// is, and a path longer than the system's old limit is used whole.
TEST_F(ListingTest, ToolDirFollowsTheExecutable) {
    // The second folder is over 500 characters long, so any path cut short would miss the tool and
    // the package.
    const std::wstring folders[] = {
        L"C:\\A\\B\\",
        L"C:\\" + std::wstring(300, L'd') + L"\\" + std::wstring(200, L'e') + L"\\",
    };
    for (const std::wstring& dir : folders) {
        SCOPED_TRACE(dir.size());
        // Each folder starts from an empty world, so commands and records come from its own run
        // only.
        world().reset();
        world().modulePath = dir + L"svc.exe";
        addGoodPackage(dir + L"orvo-vantorz48-1.2.0.dfu", 1);
        toolPrints({kRuntimeOlder});
        UpdateDevice run;
        EXPECT_EQ(run.initDfuDevList(), DeviceListed);
        EXPECT_EQ(run.toolDir, dir);
        EXPECT_EQ(world().commands, Texts{L"\"" + dir + L"dfu-util.exe\" -l"});
    }
}

TEST_F(ListingTest, ThePackageCheckedIsHeldUntilTheDownloadHasEnded) {
    // While the download runs nobody may change or delete the package: the
    // run's record holds it open, sharing reading only, until it goes.
    const std::wstring package = L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu";
    std::vector<bool> heldAtPause;
    // At every pause, checks whether the package's path is among the fake's open files.
    world().onPause = [&](uint32_t) {
        bool held = false;
        for (const auto& [id, path] : world().openFiles) held = held || path == package;
        heldAtPause.push_back(held);
    };
    toolPrints({kDfuOlder});
    // The second tool run is the download, printing its start and its end as two chunks.
    toolPrints({kDownloadStart, kDownloadEnd});
    {
        UpdateDevice run;
        ASSERT_EQ(run.initDfuDevList(), DeviceListed);
        EXPECT_EQ(run.doUpgrade(), Done);
        // A nonzero result means the delete was refused while the run still holds the package.
        EXPECT_NE(platform::deleteFile(package), 0u);
    }
    // The listing's chunk, the download's two chunks read during its pause,
    // and the rest of that pause.
    EXPECT_EQ(world().pauses, (std::vector<uint32_t>{100, 100, 100, 199800}));
    EXPECT_EQ(heldAtPause, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(openHandlesNow(), 0u);
    // Once the run's record is gone the delete succeeds (0).
    EXPECT_EQ(platform::deleteFile(package), 0u);
}

TEST_F(ListingTest, AnyFailingPlatformCallEndsTheRunCleanly) {
    // Record every call of a whole listing, then fail each in turn.
    toolPrints({kRuntimeOlder});
    // A clean run first, so world().calls holds every platform call a whole listing makes.
    ASSERT_EQ(UpdateDevice().initDfuDevList(), DeviceListed);
    std::size_t callCount = world().calls.size();
    for (std::size_t i = 0; i < callCount; ++i) {
        fake::World& w = world();
        w.reset();
        addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
        toolPrints({kRuntimeOlder});
        // Only call number i fails in this run, so each step of the listing gets its turn to fail.
        w.failCallNumber(i);
        int32_t result = UpdateDevice().initDfuDevList();
        // Any of the three statuses is accepted. What counts is that nothing is left open, hung or
        // alive.
        EXPECT_TRUE(result == NoPackage || result == DeviceListed || result == Unavailable) << i;
        EXPECT_EQ(w.openHandles(), 0u) << "failing call " << i;
        EXPECT_EQ(w.hangs, 0) << i;
        EXPECT_EQ(w.jobsAlive, 0) << i;
    }
}

}  // namespace
