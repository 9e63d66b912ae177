// Detach and download through real runs of the simulator: what they print,
// the state they leave and the arrival they announce.
#include <gtest/gtest.h>

#include "sim_device.h"

namespace simtest {
namespace {

// rfind from position 0 can match only at the start, so this is a prefix test.
bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// An "inject=" line is what announceArrival logs after it sends an arrival, so its absence shows
// no arrival was announced.
bool announced(const std::vector<std::string>& runLog) {
    for (const std::string& line : runLog) {
        if (startsWith(line, "inject=")) return true;
    }
    return false;
}

// One detach scenario: the run-time pid and serial stored in the state, the serial as typed on the
// command line (quoted when it holds a blank), and the cfg that both the state and the -c option
// carry.
struct DetachCase {
    const wchar_t* name;
    const char* pid;
    const char* serial;
    const wchar_t* serialArgument;
    int cfg;
};

const DetachCase kDetaches[] = {
    {L"detach 51a0", "51a0", "SIM0001", L"SIM0001", 1},
    {L"detach 51a2", "51a2", "SIM0001", L"SIM0001", 1},
    {L"detach serial blank", "51a0", "SIM 0001", L"\"SIM 0001\"", 3},
};

TEST(DfuSimDetach, SwitchesToDfuModeAndAnnouncesTheDfuDevice) {
    for (const DetachCase& c : kDetaches) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());
        // Only the mode may change: the expected state after the run is the same text with "dfu"
        // in place of "runtime".
        device.setState(stateText("runtime", "1.0.0", c.serial, c.cfg, c.pid));

        wintest::Captured result =
            device.run(detachArguments(std::wstring(c.pid, c.pid + 4), c.serialArgument, c.cfg));

        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_TRUE(startsWith(result.output, kBannerLine)) << result.output;
        EXPECT_EQ(device.state(), stateText("dfu", "1.0.0", c.serial, c.cfg, c.pid));
        std::vector<std::string> runLog = device.lastRunLog();
        ASSERT_GE(runLog.size(), 2u);
        // The announcement is the line before last, because finish logs "exit=" last. It must name
        // the DFU identity 51A1 with the device's serial, whatever run-time pid the device had.
        const std::string& logged = runLog[runLog.size() - 2];
        EXPECT_EQ(logged, expectedAnnouncement(printedArrivalName("51A1", c.serial), logged));
    }
}

// One scenario that must be refused: the state text to write (empty for defaults) and the
// arguments to run.
struct RejectCase {
    const wchar_t* name;
    const char* state;
    const wchar_t* arguments;  // after the tool; $ stands for the package's path
};

// Each case breaks one rule. The serial is compared exactly, so case, a trailing blank or an
// unquoted split all fail. -c is compared as text, so "01" is not "1". -d must name both
// identities, and the DFU one must be 51a1 even in DFU mode. The other cases cover a wrong mode,
// an absent device, a missing file and malformed command lines.
const RejectCase kRejects[] = {
    {L"detach other runtime pid", "pid=51a2\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P"},
    {L"detach other dfu pid", "", L"-d 7c3b:51a0,7c3b:51a3 -S SIM0001 -c 1 -e -f -P"},
    {L"detach other vendor", "", L"-d 7c3c:51a0,7c3c:51a1 -S SIM0001 -c 1 -e -f -P"},
    {L"detach serial case", "", L"-d 7c3b:51a0,7c3b:51a1 -S sim0001 -c 1 -e -f -P"},
    {L"detach serial trailing blank", "", L"-d 7c3b:51a0,7c3b:51a1 -S \"SIM0001 \" -c 1 -e -f -P"},
    {L"detach serial split", "serial=SIM 0001\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM 0001 -c 1 -e -f -P"},
    {L"detach other cfg", "cfg=1\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 2 -e -f -P"},
    {L"detach cfg leading zero", "cfg=1\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 01 -e -f -P"},
    {L"detach in dfu mode", "mode=dfu\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P"},
    {L"detach no device", "mode=absent\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P"},
    {L"detach without -P", "", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f"},
    {L"detach twice -e", "", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -e -f -P"},
    {L"detach and list", "", L"-l -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P"},
    {L"detach cfg no value", "", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -e -f -P -c"},
    {L"download in runtime mode", "", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D $ -f -P"},
    {L"download other serial", "mode=dfu\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0002 -D $ -f -P"},
    {L"download other dfu pid", "mode=dfu\n", L"-d 7c3b:51a0,7c3b:51a3 -S SIM0001 -D $ -f -P"},
    {L"download one identity", "mode=dfu\n", L"-d 7c3b:51a1 -S SIM0001 -D $ -f -P"},
    {L"download missing file", "mode=dfu\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D missing.dfu -f -P"},
    {L"download with -c", "mode=dfu\n", L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -D $ -f -P"},
    {L"no arguments", "", L""},
};

TEST(DfuSimCommands, RejectArgumentsThatDoNotFitTheDevice) {
    for (const RejectCase& c : kRejects) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());
        device.setState(c.state);
        std::wstring arguments = c.arguments;
        // The package is added for real and its quoted path put in place of $, so a download is
        // refused for the case's own reason rather than a missing file. "missing.dfu" is the one
        // case meant to lack its file.
        std::size_t marker = arguments.find(L'$');
        if (marker != std::wstring::npos) {
            arguments.replace(marker, 1, L"\"" + device.addPackage(L"orvo-vantorz48-2.0.0.dfu") + L"\"");
        }

        wintest::Captured result = device.run(arguments);

        // Every refusal exits with 74, prints the banner first and then a "dfu-sim: error: " line.
        EXPECT_EQ(result.exitCode, 74u);
        EXPECT_TRUE(startsWith(result.output, kBannerLine)) << result.output;
        EXPECT_NE(result.output.find("dfu-sim: error: "), std::string::npos) << result.output;
        // Comparing with the exact text written shows the tool did not rewrite the state file.
        EXPECT_EQ(device.state(), c.state) << "nothing written";
        EXPECT_FALSE(announced(device.lastRunLog()));
    }
}

// One download scenario: the stored pid, the run-time pid named on the command line, the package's
// file name, and the version held inside its firmware image.
struct DownloadCase {
    const wchar_t* name;
    const char* pid;
    const char* commandPid;  // run-time identity named on the command line
    const wchar_t* package;
    const char* image;    // the version the package's firmware image holds
    const char* version;  // the device's version after the download
    const char* announcedPid;
};

// The announced pid is always the stored run-time pid, never the one named. The expected version
// always equals the image's version, never the one in the file name; an image without a version
// leaves the device with an empty version.
const DownloadCase kDownloads[] = {
    {L"download 51a0", "51a0", "51a0", L"orvo-vantorz48-1.2.0.dfu", "1.2.0", "1.2.0", "51A0"},
    {L"download 51a2", "51a2", "51a2", L"orvo-vantorz48-1.2.0.dfu", "1.2.0", "1.2.0", "51A2"},
    // In DFU mode the device answers to its DFU identity whatever run-time one is named.
    {L"download 51a2 named 51a0", "51a2", "51a0", L"orvo-vantorz48-1.2.0.dfu", "1.2.0", "1.2.0", "51A2"},
    {L"download upper case", "51a0", "51a0", L"ORVO-VANTORZ48-2.0.1-RC1.DFU", "2.0.1-RC1", "2.0.1-RC1", "51A0"},
    // The firmware decides, never the file's name.
    {L"download other name", "51a0", "51a0", L"firmware.dfu", "1.3.0", "1.3.0", "51A0"},
    {L"download name promises more", "51a0", "51a0", L"orvo-vantorz48-1.3.0.dfu", "1.2.0", "1.2.0", "51A0"},
    {L"download image without version", "51a0", "51a0", L"orvo-vantorz48-1.2.0.dfu", "", "", "51A0"},
};

TEST(DfuSimDownload, InstallsTheVersionOfThePackagesFirmwareAndAnnouncesTheRuntimeDevice) {
    for (const DownloadCase& c : kDownloads) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());
        device.setState(stateText("dfu", "1.0.0", "SIM0001", 1, c.pid));
        // The package is written into the device's folder with its firmware image holding c.image,
        // and its path is returned.
        std::wstring package = device.addPackage(c.package, c.image);

        wintest::Captured result =
            device.run(downloadArguments(std::wstring(c.commandPid, c.commandPid + 4), L"SIM0001", package));

        EXPECT_EQ(result.exitCode, 0u);
        std::vector<std::string> lines = wintest::splitLines(result.output);
        ASSERT_GE(lines.size(), 3u) << result.output;
        // The split lines keep their \r from CRLF line ends, so the first line plus "\n" matches
        // the banner line and the last line is "Done!\r".
        EXPECT_EQ(lines.front() + "\n", kBannerLine);
        EXPECT_NE(result.output.find("Download\t[=========================] 100%\r\n"), std::string::npos);
        EXPECT_EQ(lines.back(), "Done!\r");
        // After a download the device is back in run-time mode under its own pid, with the
        // firmware's version.
        EXPECT_EQ(device.state(), stateText("runtime", c.version, "SIM0001", 1, c.pid));
        std::vector<std::string> runLog = device.lastRunLog();
        ASSERT_GE(runLog.size(), 2u);
        const std::string& logged = runLog[runLog.size() - 2];
        EXPECT_EQ(logged, expectedAnnouncement(printedArrivalName(c.announcedPid), logged));
    }
}

}  // namespace
}  // namespace simtest
