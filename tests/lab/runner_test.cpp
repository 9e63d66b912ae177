// The lab runner as a lab engineer starts it, through cmd /c lab.cmd, in a kit
// of its own made of copies of the probe: what it prints, the exit code cmd
// passes on, the results it keeps, and the end of a program that never ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "win_test_support.h"

namespace {

const DWORD kRunnerLimitMs = 120000;

// A kit in a fresh folder: the runner, lab.cmd, the probe under the names the
// suite list gives, and that list.
class Kit {
public:
    explicit Kit(const std::string& suites) : dir_(L"z48 lab kit") {
        ready_ = wintest::copyHelper(L"lab_runner.exe", dir_ / L"lab_runner.exe") &&
                 wintest::copyHelper(L"lab.cmd", dir_ / L"lab.cmd") &&
                 wintest::writeFileBytes(dir_ / L"lab_suites.txt", suites);
        for (const wchar_t* name : {L"passing.exe", L"failing.exe", L"hanging.exe", L"crashing.exe"}) {
            ready_ = ready_ && wintest::copyHelper(L"lab_probe.exe", dir_ / name);
        }
    }
    bool ready() const { return ready_; }
    const wintest::TempDir& dir() const { return dir_; }

    // cmd strips the outer quotes of its command and keeps the inner ones.
    wintest::Captured run(const std::wstring& arguments = L"") const {
        return wintest::runCaptured(L"cmd.exe /c \"\"" + dir_.path() + L"lab.cmd\" " + arguments + L"\"",
                                    nullptr, kRunnerLimitMs);
    }

private:
    wintest::TempDir dir_;
    bool ready_ = false;
};

std::string withoutCarriageReturns(std::string text) {
    for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    return text;
}

struct Case {
    const char* name;
    std::string suites;
    DWORD exitCode;
    std::vector<std::string> printed;  // each somewhere in the output
};

const char kPasses[] = "passing.exe 60 --gtest_filter=Probe.Passes:Probe.SkipsWithAReason\n";

const Case kCases[] = {
    {"every test passes or skips with its reason",
     kPasses,
     0,
     {"passing  Probe       1       0        1", "Skipped, each with its reason:",
      "  passing  Probe.SkipsWithAReason\n    Windows only: the probe's reason",
      "PASSED: 1 passed, 0 failed, 1 skipped, in 1 programs"}},
    {"a failing test fails the run",
     "# a comment line\npassing.exe 60 --gtest_filter=Probe.Passes\nfailing.exe 60 "
     "--gtest_filter=Probe.Fails\n",
     1,
     {"  Probe.Fails: FAILED (", "failing  Probe       0       1        0", "Failed:\n  failing  Probe.Fails\n",
      "the probe's failure", "FAILED: 1 passed, 1 failed, 0 skipped, in 2 programs"}},
    {"a program that never ends is ended at its limit",
     "hanging.exe 3 --gtest_filter=Probe.Passes:Probe.Hangs\n",
     1,
     {"hanging  Probe       1       1        0",
      "  hanging  Probe.Hangs\n    its process did not finish within 3 s and was ended\n"}},
    {"a crash leaves no results and fails the run",
     "crashing.exe 60 --gtest_filter=Probe.Crashes\n",
     1,
     {"  crashing  Probe.Crashes\n    its process ended with exit code 0xC0000005 and left no results"}},
    {"a program missing from the kit fails the run",
     kPasses + std::string("absent.exe 60\n"),
     1,
     {"absent   (the program)       0       1        0", "  absent  the program is missing from the kit\n"}},
    {"a program that runs no test fails the run",
     "passing.exe 60 --gtest_filter=Nothing.*\n",
     1,
     {"  passing  the program lists no test\n"}},
    {"a list that names a program twice is refused",
     "passing.exe 60\nPASSING.EXE 60\n",
     2,
     {"line 2: PASSING.EXE is listed twice"}},
};

TEST(LabRunner, PrintsOneTableAndExitsNonZeroOnAnyFailure) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Kit kit(c.suites);
        ASSERT_TRUE(kit.ready());
        wintest::Captured runner = kit.run();
        ASSERT_TRUE(runner.started) << runner.startError;
        ASSERT_FALSE(runner.timedOut) << runner.output;
        EXPECT_EQ(runner.exitCode, c.exitCode) << runner.output;
        std::string output = withoutCarriageReturns(runner.output);
        for (const std::string& text : c.printed) {
            EXPECT_NE(output.find(text), std::string::npos) << "no \"" << text << "\" in\n" << output;
        }
    }
}

TEST(LabRunner, KeepsEachTestsXmlAndOutputAndTheTable) {
    Kit kit(std::string(kPasses) + "failing.exe 60 --gtest_filter=Probe.Fails\n");
    ASSERT_TRUE(kit.ready());
    ASSERT_EQ(kit.run().exitCode, 1u);
    for (const wchar_t* name :
         {L"passing.Probe.Passes.xml", L"passing.Probe.SkipsWithAReason.xml", L"failing.Probe.Fails.xml"}) {
        std::string xml = wintest::readFileText(kit.dir() / (L"results\\" + std::wstring(name)));
        EXPECT_NE(xml.find("</testsuites>"), std::string::npos) << wintest::toUtf8(name);
    }
    EXPECT_NE(
        wintest::readFileText(kit.dir() / L"results\\failing.Probe.Fails.log").find("[  FAILED  ] Probe.Fails"),
        std::string::npos);
    EXPECT_NE(wintest::readFileText(kit.dir() / L"results\\table.txt").find("FAILED: 1 passed, 1 failed"),
              std::string::npos);

    // A second run starts from an empty folder: nothing of the first is read again.
    ASSERT_TRUE(wintest::writeFileBytes(kit.dir() / L"lab_suites.txt", kPasses));
    ASSERT_EQ(kit.run().exitCode, 0u);
    EXPECT_FALSE(wintest::fileExists(kit.dir() / L"results\\failing.Probe.Fails.xml"));
}

// Every process of a program that outlived its limit is ended: the program
// and what it started.
TEST(LabRunner, EndsAProgramThatOutlivesItsLimitAndWhatItStarted) {
    Kit kit("hanging.exe 3 --gtest_filter=Probe.Hangs\n");
    ASSERT_TRUE(kit.ready());
    ASSERT_EQ(kit.run().exitCode, 1u);
    std::vector<std::string> pids;
    for (const std::string& line :
         wintest::splitLines(wintest::readFileText(kit.dir() / L"results\\hanging.Probe.Hangs.log"))) {
        if (line.rfind("pid=", 0) == 0) pids.push_back(line.substr(4));
    }
    ASSERT_EQ(pids.size(), 2u) << "the probe and its copy";
    for (const std::string& pid : pids) {
        platform::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, std::stoul(pid)));
        // Gone, or ending: the job was ended before the runner returned.
        EXPECT_TRUE(!process || WaitForSingleObject(process.get(), 10000) == WAIT_OBJECT_0) << "pid " << pid;
    }
}

TEST(LabRunner, ListsEveryProgramsTests) {
    Kit kit(kPasses);
    ASSERT_TRUE(kit.ready());
    wintest::Captured runner = kit.run(L"--list");
    EXPECT_EQ(runner.exitCode, 0u) << runner.output;
    std::string output = withoutCarriageReturns(runner.output);
    EXPECT_NE(output.find("Probe.\n  Passes\n  SkipsWithAReason\n"), std::string::npos) << output;
}

}  // namespace
