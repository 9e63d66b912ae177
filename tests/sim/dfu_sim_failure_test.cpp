// The failures a test can set up in the state file, through real runs.
#include <gtest/gtest.h>

#include <cstring>

#include "sim_device.h"

namespace simtest {
namespace {

// A crashing run's exit code. With it the run writes no exit= line, which the test checks.
const DWORD kAccessViolation = 0xC0000005;
// Time for the hanging tool to start and print its banner: Wine can take a few
// seconds to start a process on a loaded two-core machine.
const DWORD kHangLimitMs = 6000;

// Each kind is one shape of output that `expectOutput` checks.
enum class Output { Nothing, BannerOnly, Flood, Done, DfuError };

// `failure` is written into the state file's failure field. When `hangs` is set, the run must time
// out and its exit code is not compared.
struct FailureCase {
    const char* failure;
    bool hangs;
    DWORD exitCode;
    Output output;
    bool installs;   // the state moves to the package's version
    bool announces;  // an inject= line follows
};

// For example, "noreenum" prints Done!, installs and announces nothing, while "state10" exits with
// 74 and leaves the state as it was.
const FailureCase kFailures[] = {
    {"none", false, 0, Output::Done, true, true},
    {"silent", false, 0, Output::Nothing, false, false},
    {"flood", false, 0, Output::Flood, true, true},
    {"state10", false, 74, Output::DfuError, false, false},
    {"hang", true, 0, Output::BannerOnly, false, false},
    {"crash", false, kAccessViolation, Output::BannerOnly, false, false},
    {"noreenum", false, 0, Output::Done, true, false},
};

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Counts overlapping matches because the search resumes one past each hit: "aaa" holds "aa" twice.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// The simulator's output ends lines with CR LF. A flood must exceed 12000 bytes, hold exactly 200
// status polls and still end in Done!.
void expectOutput(Output expected, const std::string& output) {
    switch (expected) {
        case Output::Nothing:
            EXPECT_EQ(output, "");
            break;
        case Output::BannerOnly:
            EXPECT_EQ(output, kBannerLine);
            break;
        case Output::Flood:
            EXPECT_GT(output.size(), 12000u);
            EXPECT_EQ(count(output, "Status poll "), 200u);
            EXPECT_TRUE(endsWith(output, "\r\nDone!\r\n")) << output.substr(output.size() - 100);
            break;
        case Output::Done:
            EXPECT_TRUE(endsWith(output, "\r\nDone!\r\n")) << output;
            break;
        case Output::DfuError:
            EXPECT_NE(output.find("\r\nstate(10) = dfuERROR, status(10) = "), std::string::npos) << output;
            EXPECT_EQ(output.find("Done!"), std::string::npos) << output;
            break;
    }
}

// Each case gets a fresh device in DFU mode at 1.0.0 and a 1.1.0 package. A hanging case waits
// only `kHangLimitMs`; the others wait 20000 ms.
TEST(DfuSimFailures, DownloadFailsTheWayTheStateFileSays) {
    for (const FailureCase& c : kFailures) {
        SCOPED_TRACE(c.failure);
        SimDevice device(L"failure " + std::wstring(c.failure, c.failure + strlen(c.failure)));
        ASSERT_TRUE(device.installed());
        std::string before = stateText("dfu", "1.0.0", "SIM0001", 1, "51a0", c.failure);
        device.setState(before);
        std::wstring package = device.addPackage(L"orvo-vantorz48-1.1.0.dfu", "1.1.0");

        wintest::Captured result =
            device.run(downloadArguments(L"51a0", L"SIM0001", package), c.hangs ? kHangLimitMs : 20000);

        ASSERT_TRUE(result.started) << result.startError;
        EXPECT_EQ(result.timedOut, c.hangs);
        if (!c.hangs) {
            EXPECT_EQ(result.exitCode, c.exitCode);
        }
        expectOutput(c.output, result.output);
        // The whole state file is compared. An install changes only the mode to runtime and the
        // version to 1.1.0; otherwise the file must be unchanged byte for byte.
        EXPECT_EQ(device.state(),
                  c.installs ? stateText("runtime", "1.1.0", "SIM0001", 1, "51a0", c.failure) : before);
        std::vector<std::string> runLog = device.lastRunLog();
        ASSERT_FALSE(runLog.empty());
        // exit= is the last line of a run that ends, so an announcement is the line before it;
        // `rfind` at 0 tests the prefix.
        bool announced = runLog.size() >= 2 && runLog[runLog.size() - 2].rfind("inject=", 0) == 0;
        EXPECT_EQ(announced, c.announces);
        // Per the log's format, a run that crashes or hangs never writes its exit= line.
        bool ended = c.exitCode != kAccessViolation && !c.hangs;
        EXPECT_EQ(runLog.back() == "exit=" + std::to_string(c.exitCode), ended) << runLog.back();
    }
}

// `failOn` names the commands the state's "silent" failure covers; `silent` is whether the run
// should print nothing.
struct FailOnCase {
    const char* failOn;
    const wchar_t* command;  // "list" or "detach"
    bool silent;
};

const FailOnCase kFailOn[] = {
    {"download", L"list", false}, {"download", L"detach", false}, {"list", L"list", true},
    {"list", L"detach", false},   {"detach", L"detach", true},    {"list,detach", L"detach", true},
    {"all", L"list", true},
};

// Each run exits with 0 either way. Only the output shows whether the failure applied:
// "list,detach" silences detach, while "download" leaves list and detach printing.
TEST(DfuSimFailures, ApplyOnlyToTheCommandsNamed) {
    for (const FailOnCase& c : kFailOn) {
        SCOPED_TRACE(std::string(c.failOn) + " " + wintest::toUtf8(c.command));
        SimDevice device(L"failon " + std::wstring(c.command));
        ASSERT_TRUE(device.installed());
        device.setState(stateText("runtime", "1.0.0", "SIM0001", 1, "51a0", "silent", c.failOn));

        wintest::Captured result =
            device.run(std::wstring(c.command) == L"list" ? L"-l" : detachArguments(L"51a0", L"SIM0001", 1));

        EXPECT_EQ(result.exitCode, 0u);
        EXPECT_EQ(result.output.empty(), c.silent) << result.output;
    }
}

// Downloads one after another into one device: a device may keep its old
// firmware after "Done!", or fail a given number of times and then work.
TEST(DfuSimFailures, ADeviceMayKeepItsFirmwareOrFailOnlyAFewTimes) {
    // What one download must end with: its exit code, the whole state file after it, and whether
    // it announced an arrival.
    struct Download {
        DWORD exitCode;
        std::string state;  // after it
        bool announces;
    };
    struct Case {
        const wchar_t* name;
        std::string state;
        std::vector<Download> downloads;
    };
    // The state's trailing lines. With taken=no the device finishes with Done! yet stays at 1.0.0.
    const std::string kept = "failcount=0\ntaken=no\nfwversion=yes\nspelling=full\n";
    const std::string works = "failcount=0\ntaken=yes\nfwversion=yes\nspelling=full\n";
    // In "fails twice", failcount 2 gives exit 74 and lowers the count to 1. The next run also
    // exits 74, switching the failure to none and the count to 0. The third run installs 1.1.0 and
    // announces.
    const Case cases[] = {
        {L"sequence not taken",
         stateText("dfu", "1.0.0", "SIM0001", 1, "51a0", "none", "download", kept),
         {{0, stateText("runtime", "1.0.0", "SIM0001", 1, "51a0", "none", "download", kept), true}}},
        {L"sequence fails twice",
         stateText("dfu", "1.0.0", "SIM0001", 1, "51a0", "state10", "download",
                   "failcount=2\ntaken=yes\nfwversion=yes\nspelling=full\n"),
         {{74,
           stateText("dfu", "1.0.0", "SIM0001", 1, "51a0", "state10", "download",
                     "failcount=1\ntaken=yes\nfwversion=yes\nspelling=full\n"),
           false},
          {74, stateText("dfu", "1.0.0", "SIM0001", 1, "51a0", "none", "download", works), false},
          {0, stateText("runtime", "1.1.0", "SIM0001", 1, "51a0", "none", "download", works), true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        SimDevice device(c.name);
        ASSERT_TRUE(device.installed());
        device.setState(c.state);
        std::wstring package = device.addPackage(L"orvo-vantorz48-1.1.0.dfu", "1.1.0");
        for (const Download& download : c.downloads) {
            wintest::Captured result = device.run(downloadArguments(L"51a0", L"SIM0001", package));
            EXPECT_EQ(result.exitCode, download.exitCode) << result.output;
            EXPECT_EQ(device.state(), download.state);
            std::vector<std::string> runLog = device.lastRunLog();
            bool announced = runLog.size() >= 2 && runLog[runLog.size() - 2].rfind("inject=", 0) == 0;
            EXPECT_EQ(announced, download.announces);
        }
    }
}

// Each line has an unknown key, a bad value or no key at all. The run must exit with 70, name the
// bad line, and leave the state file untouched.
TEST(DfuSimState, ABadStateFileIsReportedNotGuessed) {
    const char* const kBadStates[] = {"mode=sideways\n", "colour=blue\n",   "pid=51a1\n",      "cfg=one\n",
                                      "failure=later\n", "failon=reboot\n", "just text\n",     "taken=maybe\n",
                                      "failcount=-1\n",  "fwversion=\n",    "spelling=roman\n"};
    for (const char* state : kBadStates) {
        SCOPED_TRACE(state);
        SimDevice device(L"bad state");
        ASSERT_TRUE(device.installed());
        device.setState(state);

        wintest::Captured result = device.run(L"-l");

        EXPECT_EQ(result.exitCode, 70u);
        EXPECT_EQ(result.output.rfind("dfu-sim: error: bad state line: ", 0), 0u) << result.output;
        EXPECT_EQ(device.state(), state);
    }
}

}  // namespace
}  // namespace simtest
