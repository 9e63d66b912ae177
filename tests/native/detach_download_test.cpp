#include "listing_fixture.h"

namespace {

class DetachDownloadTest : public ListingTest {
protected:
    // A record as the listing leaves it for a device that needs the package.
    void listed(DevMode mode, const wchar_t* serial = L"SIM0001") {
        device.toolDir = L"C:\\Svc\\";
        device.curDev = DfuDev{L"1.0.0", 1, serial, mode};
        device.upgradeNeeded = true;
        device.firmwareFile = L"orvo-vantorz48-1.2.0.dfu";
        device.targetVersion = L"1.2.0";
        device.listedDevices = {ListedDevice{serial, L"51a0", mode, L"1.0.0", true}};
    }
};

// The run's answer and the device's record, as the registry gets them.
const Texts kRecorded{L"registry SOFTWARE\\Orvo\\Z48 Update",
                      L"registry SOFTWARE\\Orvo\\Z48 Update\\Devices\\SIM0001"};

TEST_F(DetachDownloadTest, RuntimeDeviceIsAskedToDetach) {
    listed(Runtime);
    toolPrints({kRuntimeOlder});
    EXPECT_EQ(device.doUpgrade(), DetachRequested);
    EXPECT_EQ(device.curDev.mode, Dfu);
    const std::wstring command = L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P";
    // The detach's answer is in the registry before the pause after it.
    EXPECT_EQ(world().timeline, (Texts{L"record enter doUpgrade", L"record starting doUpgrade ",
                                       L"record device SIM0001 is not held: the PC runs on mains power",
                                       L"record enter doDevDetach ",
                                       L"record doCmd updev.mode 0 cmdline is " + command + L", sleep 50000",
                                       L"start " + command, L"awake", L"pause 5000", L"pause 100", L"may sleep",
                                       L"record curDev.version is 1.0.0 targetVersion is 1.2.0", kRecorded[0],
                                       kRecorded[1], L"pause 3000"}));
}

TEST_F(DetachDownloadTest, DfuDeviceReceivesThePackage) {
    struct Case {
        std::string transcript;
        int32_t result;
    };
    const Case cases[] = {
        {kDownloadStart + kDownloadEnd, Done},
        {"dfu-util 0.11\nstate(10) = dfuERROR\nDone!\n", Failed},
        {"dfu-util 0.11\n", Unavailable},
    };
    // A download the tool reported done is remembered for the check at the
    // device's return, before the run's answer.
    const std::wstring remembered = L"registry SOFTWARE\\Orvo\\Z48 Update\\Devices\\SIM0001";
    for (const Case& c : cases) {
        world().reset();
        device = UpdateDevice();
        listed(Dfu);
        toolPrints({c.transcript});
        EXPECT_EQ(device.doUpgrade(), c.result) << c.transcript;
        const std::wstring command =
            L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D "
            L"\"C:\\Svc\\orvo-vantorz48-1.2.0.dfu\" -f -P";
        // The output is read during the fixed pause, and the result is in the
        // registry before the rest of it: the pause ends 200 s after the start.
        Texts expected{L"record enter doUpgrade",
                       L"record starting doUpgrade ",
                       L"record doCmd updev.mode 1 cmdline is " + command + L", sleep 200000",
                       L"start " + command,
                       L"awake",
                       L"record doCmd enter sleep",
                       L"pause 100",
                       L"may sleep"};
        if (c.result == Done) expected.push_back(remembered);
        expected.insert(expected.end(),
                        {kRecorded[0], kRecorded[1], L"pause 199900", L"record doCmd end sleep",
                         L"record doUpgrade finished, devStatus is " + std::to_wstring(c.result)});
        EXPECT_EQ(world().timeline, expected);
        EXPECT_EQ(openHandlesNow(), 0u);
    }
}

TEST_F(DetachDownloadTest, VariantAndBlankInThePackageFolder) {
    // The variant's run-time id, a blank in the folder and a serial that needs
    // quotes, in each pass's command line.
    struct Case {
        DevMode mode;
        const wchar_t* serial;
        const wchar_t* dir;
        std::vector<std::string> transcript;  // none: the tool prints nothing
        std::wstring command;
    };
    const Case cases[] = {
        {Dfu,
         L"A B",
         L"C:\\Program Files\\Svc\\",
         {"b\nDone!\n"},
         L"\"C:\\Program Files\\Svc\\dfu-util.exe\" -d 7c3b:51a2,7c3b:51a1 -S \"A B\" -D "
         L"\"C:\\Program Files\\Svc\\orvo-vantorz48-1.2.0.dfu\" -f -P"},
        {Runtime,
         L"",
         L"C:\\Svc\\",
         {},
         L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a2,7c3b:51a1 -S \"\" -c 1 -e -f -P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        world().reset();
        device = UpdateDevice();
        listed(c.mode, c.serial);
        device.toolDir = c.dir;
        device.runtimePid = L"51a2";
        if (!c.transcript.empty()) toolPrints(c.transcript);
        device.doUpgrade();
        EXPECT_EQ(world().commands, Texts{c.command});
        // The program is started by its path, not read back out of the command line.
        EXPECT_EQ(world().programs, Texts{std::wstring(c.dir) + L"dfu-util.exe"});
    }
}

TEST_F(DetachDownloadTest, NothingToDo) {
    listed(Runtime);
    device.upgradeNeeded = false;
    EXPECT_EQ(device.doUpgrade(), UpToDate);
    EXPECT_EQ(texts(), (Texts{L"enter doUpgrade", L"return for latest build!"}));
    EXPECT_TRUE(world().commands.empty());
    EXPECT_TRUE(world().pipes.empty());
}

TEST_F(DetachDownloadTest, NoDeviceListsOnceMore) {
    toolPrints({"banner\n"});
    EXPECT_EQ(device.doUpgrade(), Unavailable);
    EXPECT_TRUE(device.listRetried);
    EXPECT_EQ(world().commands.size(), 1u);
    EXPECT_EQ(device.doUpgrade(), Unavailable);
    EXPECT_EQ(world().commands.size(), 1u);
    EXPECT_EQ(texts().back(), L"enter doUpgrade");
}

TEST_F(DetachDownloadTest, FailuresOfTheDetachPassStillEndInDfuMode) {
    struct Case {
        fake::Call call;
        int skip;
    };
    // The detach tool cannot start; the detach pass's own pipe cannot be made.
    const Case cases[] = {{fake::Call::StartTool, 0}, {fake::Call::CreatePipe, 1}};
    for (const Case& c : cases) {
        world().reset();
        device = UpdateDevice();
        listed(Runtime);
        world().failOnce(c.call, 2, c.skip);
        EXPECT_EQ(device.doUpgrade(), DetachRequested);
        EXPECT_EQ(device.curDev.mode, Dfu);
        EXPECT_EQ(world().pauses, std::vector<uint32_t>{3000});
        EXPECT_EQ(openHandlesNow(), 0u);
    }
    EXPECT_EQ(texts().back(), L"enter doDevDetach ");
}

TEST_F(DetachDownloadTest, DownloadThatCannotStartOrHasNoPipe) {
    listed(Dfu);
    world().failOnce(fake::Call::StartTool, 2);
    EXPECT_EQ(device.doUpgrade(), Failed);
    EXPECT_EQ(texts().back(), L"CreateProcess failed, error code is 2");
    EXPECT_TRUE(world().pauses.empty());

    world().reset();
    world().failOnce(fake::Call::CreatePipe);
    EXPECT_EQ(device.doUpgrade(), Unavailable);
    EXPECT_EQ(texts().back(), L"starting doUpgrade ");
}

TEST_F(DetachDownloadTest, DetachOfADeviceAlreadyInDfuModeRunsNothing) {
    listed(Dfu);
    EXPECT_EQ(device.doDevDetach(device.curDev), DetachRequested);
    EXPECT_TRUE(world().commands.empty());
    EXPECT_EQ(device.doDevDetach(DfuDev{L"", 1, L"S", Runtime}), Done);
}

}  // namespace
