// The listing and the command log, through real runs of the simulator.
#include <gtest/gtest.h>

#include "sim_device.h"
#include "transcripts.h"

namespace simtest {
namespace {

// One listing scenario: the state file text written before the run, and the device line that must
// follow the banner (empty when the device is absent, so the banner is printed alone).
struct ListingCase {
    const wchar_t* name;
    const char* state;       // nullptr: no state file
    std::string deviceLine;  // empty: no device attached
};

// For "list runtime 51a2", the state's upper-case pid comes out as 51a2 and cfg=2 is printed as
// given. "SIM 0002" keeps its blank inside the quotes. The DFU case uses CRLF line ends in its
// state file. "list empty serial" shows that comments, blank lines and an empty "serial=" are
// accepted, and that the empty serial is printed as "" rather than replaced. "fwversion=no" drops
// the whole fwversion field from the line.
const ListingCase kListings[] = {
    {L"list defaults", nullptr, runtimeLine()},
    {L"list runtime 51a2", "mode=runtime\npid=51A2\ncfg=2\nserial=SIM 0002\nversion=2.10.3\n",
     "Found Runtime: [7c3b:51a2] ver=0100, devnum=5, cfg=2, intf=0, path=\"1-1\", alt=0, name=\"Z48\", "
     "serial=\"SIM 0002\", active=1, fwversion=2.10.3"},
    {L"list dfu", "mode=dfu\r\npid=51a2\r\nversion=1.0.0\r\n", dfuLine()},
    {L"list empty serial", "# no serial\n\nserial=\n",
     "Found Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, name=\"Z48\", "
     "serial=\"\", active=1, fwversion=1.0.0"},
    {L"list absent", "mode=absent\n", ""},
    // As the device reports its version: another spelling, or none at all.
    {L"list short spelling", "version=1.2.0\nspelling=short\n", runtimeLine("1.2")},
    {L"list short spelling keeps a last digit", "version=1.10\nspelling=short\n", runtimeLine("1.10")},
    {L"list no version", "fwversion=no\n",
     "Found Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, name=\"Z48\", "
     "serial=\"SIM0001\", active=1"},
};

TEST(DfuSimListing, PrintsTheBannerThenOneLinePerDevice) {
    for (const ListingCase& c : kListings) {
        // The case name in the trace tells which listing failed, since one test runs every case.
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());
        if (c.state != nullptr) device.setState(c.state);
        // Taken before the run, so the last check can show that a listing leaves the state file
        // exactly as it was.
        std::string before = device.state();

        wintest::Captured result = device.run(L"-l");

        ASSERT_TRUE(result.started) << result.startError;
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0u);
        // The expected output is the banner line, plus the device line ended by CRLF when a device
        // is attached.
        std::string expected = kBannerLine;
        if (!c.deviceLine.empty()) expected += c.deviceLine + "\r\n";
        EXPECT_EQ(result.output, expected);
        EXPECT_EQ(device.state(), before) << "a listing changes nothing";
    }
}

// The raw argument text given to the tool, and the argv entries it must log after splitting that
// text.
struct LogCase {
    const wchar_t* name;
    const wchar_t* arguments;
    std::vector<std::string> split;  // after argv[0]
};

// These cases follow CommandLineToArgvW's quoting. A quoted "" gives one empty argument, and \"
// gives a literal quote. In "A\"B\\" the two backslashes before the closing quote give one
// backslash, so the serial is A"B\. Without quotes, SIM 0001 splits into the two arguments SIM and
// 0001.
const LogCase kLogs[] = {
    {L"log list", L"-l", {"-l"}},
    {L"log detach",
     L"-d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P",
     {"-d", "7c3b:51a0,7c3b:51a1", "-S", "SIM0001", "-c", "1", "-e", "-f", "-P"}},
    {L"log serial blank",
     L"-d 7c3b:51a0,7c3b:51a1 -S \"SIM 0001\" -c 1 -e -f -P",
     {"-d", "7c3b:51a0,7c3b:51a1", "-S", "SIM 0001", "-c", "1", "-e", "-f", "-P"}},
    {L"log serial empty",
     L"-d 7c3b:51a0,7c3b:51a1 -S \"\" -c 1 -e -f -P",
     {"-d", "7c3b:51a0,7c3b:51a1", "-S", "", "-c", "1", "-e", "-f", "-P"}},
    {L"log serial quote",
     L"-d 7c3b:51a0,7c3b:51a1 -S \"A\\\"B\\\\\" -c 1 -e -f -P",
     {"-d", "7c3b:51a0,7c3b:51a1", "-S", "A\"B\\", "-c", "1", "-e", "-f", "-P"}},
    {L"log unquoted blank",
     L"-d 7c3b:51a0,7c3b:51a1 -S SIM 0001 -c 1 -e -f -P",
     {"-d", "7c3b:51a0,7c3b:51a1", "-S", "SIM", "0001", "-c", "1", "-e", "-f", "-P"}},
};

TEST(DfuSimCommandLog, RecordsEachCommandLineAndHowItSplit) {
    for (const LogCase& c : kLogs) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());

        wintest::Captured result = device.run(c.arguments);
        ASSERT_TRUE(result.started) << result.startError;

        // The log starts with the whole command line: the quoted tool path, a blank, then the
        // arguments. Next comes argv[0], which is the unquoted path of dfu-util.exe in the
        // device's folder.
        std::vector<std::string> expected = {"cmd=" + wintest::toUtf8(device.quotedTool() + L" " + c.arguments),
                                             "argv[0]=" + wintest::toUtf8(device.folder() + L"dfu-util.exe")};
        for (std::size_t i = 0; i < c.split.size(); ++i) {
            expected.push_back("argv[" + std::to_string(i + 1) + "]=" + c.split[i]);
        }
        std::vector<std::string> logged = device.lastRunLog();
        // Only the leading lines are compared, because a run may log more after its split. The
        // last line must be "exit=" with the code the process really returned.
        ASSERT_GE(logged.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + expected.size()), expected);
        EXPECT_EQ(logged.back(), "exit=" + std::to_string(result.exitCode));
    }
}

TEST(DfuSimCommandLog, KeepsEveryRunInOrder) {
    SimDevice device(L"log order");
    ASSERT_TRUE(device.installed());
    device.run(L"-l");
    // An invalid command between two listings must still be logged in its place.
    device.run(L"-x");
    device.run(L"-l");

    std::vector<std::string> commands;
    for (const std::string& line :
         wintest::splitLines(wintest::readFileText(device.folder() + L"dfu-sim-commands.log"))) {
        // Keeps only "cmd=" lines and takes the text after their last blank. For these
        // one-argument runs, that text is the argument itself.
        if (line.rfind("cmd=", 0) == 0) commands.push_back(line.substr(line.rfind(' ') + 1));
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"-l", "-x", "-l"}));
}

}  // namespace
}  // namespace simtest
