#include "listing_fixture.h"

namespace {

using ToolRunnerTest = ListingTest;

// Runs a pass as the system does, through the runner every pass uses.
ToolOutcome runPass(UpdateDevice& device, int32_t waitMs, ParseMode parseMode) {
    return device.runTool(L"\"C:\\Svc\\dfu-util.exe\" -l", waitMs, parseMode);
}

TEST_F(ToolRunnerTest, LargeOutputArrivesWholeInChunks) {
    std::string big = "banner\n";
    while (big.size() < 10000) big += "line without device\n";
    big += "Found DFU: [7c3b:51a1] DFU, fwversion=1.0, cfg=4, serial=END\n";
    toolPrints({big});
    device.targetVersion = L"1.2.0";
    EXPECT_EQ(runPass(device, 3000, ParseMode::Listing), ToolOutcome::Read);
    EXPECT_EQ(world().pauses, (std::vector<uint32_t>{100, 100, 100}));  // 4095 bytes a read
    EXPECT_EQ(device.curDev.serial, L"END");
}

// Each read takes at most 4095 bytes (the buffer keeps its terminator), and
// each read is followed by its pause: the pauses count the reads.
TEST_F(ToolRunnerTest, ReadsAreAtMost4095Bytes) {
    const std::pair<std::size_t, std::size_t> cases[] = {
        {1, 1}, {4094, 1}, {4095, 1}, {4096, 2}, {8190, 2}, {8191, 3},
    };
    for (auto [size, reads] : cases) {
        world().reset();
        toolPrints({std::string(size, 'x')});
        UpdateDevice fresh;
        runPass(fresh, 3000, ParseMode::Listing);
        EXPECT_EQ(world().pauses, std::vector<uint32_t>(reads, 100)) << size << " bytes";
    }
}

TEST_F(ToolRunnerTest, ChunkEndsAtItsFirstZeroByte) {
    std::string first("banner\nFound DFU: [7c3b:51a1] DFU, fwversion=1.0, cfg=4, serial=A\0B\nlost\n", 72);
    toolPrints({first, "tail, serial=X\n"});
    device.targetVersion = L"1.2.0";
    runPass(device, 3000, ParseMode::Listing);
    EXPECT_EQ(device.curDev.serial, L"Atail");
}

TEST_F(ToolRunnerTest, OnlyDfuModeSleepsAfterTheStart) {
    for (DevMode mode : {Runtime, Dfu, NoDevice}) {
        world().reset();
        UpdateDevice fresh;
        fresh.curDev.mode = mode;
        toolPrints({"banner\nDownloading\nDone!\n"});
        runPass(fresh, 200000, ParseMode::Download);
        if (mode == Dfu) {
            // The output is read during the pause, which ends 200 s after the start.
            EXPECT_EQ(world().pauses, (std::vector<uint32_t>{100, 199900}));
            EXPECT_EQ(texts(),
                      (Texts{L"doCmd updev.mode 1 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 200000",
                             L"doCmd enter sleep", L"doCmd end sleep"}));
            EXPECT_EQ(fresh.devStatus, Done);
        } else {
            EXPECT_EQ(world().pauses, std::vector<uint32_t>{100}) << mode;
            EXPECT_EQ(texts().size(), 1u) << mode;
        }
    }
}

TEST_F(ToolRunnerTest, ToolThatCannotStartNeverPauses) {
    device.curDev.mode = Dfu;
    fake::ToolRun missing;
    missing.startError = 2;
    world().toolRuns.push_back(missing);
    EXPECT_EQ(runPass(device, 200000, ParseMode::Download), ToolOutcome::NotStarted);
    EXPECT_EQ(texts().back(), L"CreateProcess failed, error code is 2");
    EXPECT_TRUE(world().pauses.empty());
}

TEST_F(ToolRunnerTest, HungToolIsEndedAndWhatItPrintedIsParsed) {
    fake::ToolRun hung;
    hung.chunks = {kRuntimeOlder};
    hung.neverEnds = true;
    world().toolRuns.push_back(hung);
    device.targetVersion = L"1.2.0";
    EXPECT_EQ(runPass(device, 3000, ParseMode::Listing), ToolOutcome::Read);
    // The error comes first, then what the parse of the partial output reports.
    ASSERT_EQ(world().records.size(), 3u);
    EXPECT_EQ(world().records[1].text,
              L"dfu-util.exe did not exit within 900 seconds and was ended: \"C:\\Svc\\dfu-util.exe\" -l");
    EXPECT_EQ(world().records[1].type, code(EventType::Error));
    EXPECT_EQ(device.curDev.mode, Runtime);
    // The next run is served as usual.
    toolPrints({kRuntimeOlder});
    UpdateDevice next;
    EXPECT_EQ(next.initDfuDevList(), DeviceListed);
}

TEST_F(ToolRunnerTest, ReadErrorEndsTheOutputWithWhatWasRead) {
    toolPrints({"banner\nFound DFU: [7c3b:51a1] DFU, fwversion=1.0\n", "Found Runtime: [7c3b:51a0] Runtime\n"});
    world().failOnce(fake::Call::ReadFile, 5, /*skip=*/1);
    runPass(device, 3000, ParseMode::Listing);
    EXPECT_EQ(device.curDev.mode, Dfu);  // the second chunk was never read
}

}  // namespace
