// The runner's list of programs, the tests each lists, what it makes of each
// test's run in a process of its own, and the table it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "report.h"
#include "suite_list.h"

namespace {

using lab::Outcome;
using lab::ProgramRun;

// Comment and blank lines are passed over, a CRLF line end is accepted, leading spaces are
// allowed, and the words after the limit become arguments. suiteName drops ".exe" in any case, so
// "sim.EXE" gives "sim".
TEST(SuiteList, ReadsProgramsLimitsAndArguments) {
    std::vector<lab::Suite> suites;
    std::string error;
    ASSERT_TRUE(lab::readSuiteList("# comment\n\nwin_tests.exe 900\r\n  sim.EXE 60 --a --b=c\n", suites, error))
        << error;
    ASSERT_EQ(suites.size(), 2u);
    EXPECT_EQ(suites[0].program, "win_tests.exe");
    EXPECT_EQ(suites[0].limitSeconds, 900u);
    EXPECT_TRUE(suites[0].arguments.empty());
    EXPECT_EQ(lab::suiteName(suites[0]), "win_tests");
    EXPECT_EQ(suites[1].arguments, (std::vector<std::string>{"--a", "--b=c"}));
    EXPECT_EQ(lab::suiteName(suites[1]), "sim");
}

TEST(SuiteList, RefusesALineWithoutALimitAndAProgramListedTwice) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"a.exe\n", "line 1: no time limit in seconds after a.exe"},
        {"a.exe 0\n", "line 1: no time limit in seconds after a.exe"},
        {"a.exe -5\n", "line 1: no time limit in seconds after a.exe"},
        {"a.exe 10s\n", "line 1: no time limit in seconds after a.exe"},
        {"a.exe 99999999999\n", "line 1: no time limit in seconds after a.exe"},
        {"a.exe 10\n\nA.EXE 20\n", "line 3: A.EXE is listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<lab::Suite> suites;
        std::string error;
        EXPECT_FALSE(lab::readSuiteList(c.text, suites, error));
        EXPECT_EQ(error, c.error);
    }
}

// Parameterized and typed names are taken up to their first space, with the "# GetParam()" and "#
// TypeParam" notes dropped. A disabled test, or any test in a disabled suite, is left out, and the
// "Running main()" banner yields nothing.
TEST(TestList, EveryListedTestByTheNameAFilterTakes) {
    const std::string listing =
        "Running main() from gtest_main.cc\r\n"
        "Files.\r\n"
        "  Open\r\n"
        "  DISABLED_Later\r\n"
        "CommandLines/SerialOfACommand.\r\n"
        "  IsExactlyOneArgument/Detach  # GetParam() = Detach\r\n"
        "Typed/0.  # TypeParam = int\r\n"
        "  Works\r\n"
        "DISABLED_Suite.\r\n"
        "  Anything\r\n";
    EXPECT_EQ(lab::listedTests(listing),
              (std::vector<std::string>{
                  "Files.Open", "CommandLines/SerialOfACommand.IsExactlyOneArgument/Detach", "Typed/0.Works"}));
    // An empty listing gives an empty list.
    EXPECT_TRUE(lab::listedTests("").empty());
}

// A finished run of test S.A whose results were read; each case changes only what it needs.
lab::TestRun finished(uint32_t exitCode, std::vector<lab::TestResult> results) {
    lab::TestRun run;
    run.test = "S.A";
    run.exitCode = exitCode;
    run.resultsRead = true;
    run.results = std::move(results);
    return run;
}

// A test's own result stands only when its process ran it alone and ended as
// that result says; otherwise the test failed, and the failure says why.
TEST(TestRun, ATestsOutcomeIsItsResultOrWhatWentWrongWithItsProcess) {
    const lab::TestResult passed{"S", "A", Outcome::Passed, ""};
    const lab::TestResult skipped{"S", "A", Outcome::Skipped, "Windows only: x"};
    const lab::TestResult failed{"S", "A", Outcome::Failed, "Expected: 1"};
    // exitCode and resultsRead stay as finished() set them, which shows that the kind of end is
    // checked before anything else.
    lab::TestRun timedOut = finished(0, {});
    timedOut.end = lab::TestRun::End::TimedOut;
    timedOut.limitSeconds = 120;
    lab::TestRun notStarted = finished(0, {});
    notStarted.end = lab::TestRun::End::NotStarted;
    notStarted.startProblem = "error 193";
    // 0xC0000005 is over 0xFFFF, so the message shows it in hex.
    lab::TestRun crashed = finished(0xC0000005, {});
    crashed.resultsRead = false;
    crashed.resultsProblem = "no S.A.xml: error 2";
    const struct {
        const char* name;
        lab::TestRun run;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {"passed", finished(0, {passed}), Outcome::Passed, ""},
        {"skipped", finished(0, {skipped}), Outcome::Skipped, "Windows only: x"},
        {"failed", finished(1, {failed}), Outcome::Failed, "Expected: 1"},
        {"not started", notStarted, Outcome::Failed, "its process could not be started: error 193"},
        {"timed out", timedOut, Outcome::Failed, "its process did not finish within 120 s and was ended"},
        {"crashed", crashed, Outcome::Failed,
         "its process ended with exit code 0xC0000005 and left no results (no S.A.xml: error 2)"},
        {"ran no test", finished(0, {}), Outcome::Failed, "its process ran 0 tests, not 1 (exit code 0)"},
        {"ran two", finished(0, {passed, passed}), Outcome::Failed,
         "its process ran 2 tests, not 1 (exit code 0)"},
        {"ran another", finished(0, {{"S", "B", Outcome::Passed, ""}}), Outcome::Failed,
         "its process ran S.B instead (exit code 0)"},
        {"failed though the test passed", finished(3, {passed}), Outcome::Failed,
         "its process ended with exit code 3 though the test did not fail"},
        {"passed though the test failed", finished(0, {failed}), Outcome::Failed,
         "its process ended with exit code 0 though the test failed"},
    };
    // Every case, failures included, must keep the suite and name split from run.test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lab::TestResult outcome = lab::outcomeOf(c.run);
        EXPECT_EQ(outcome.suite, "S");
        EXPECT_EQ(outcome.name, "A");
        EXPECT_EQ(outcome.outcome, c.outcome);
        EXPECT_EQ(outcome.message, c.message);
    }
}

// Files.Search comes after PathSecurity yet is counted in the Files row. The failure's seven
// message lines show as six lines and "...". The missing program is both a table row and an entry
// under Failed.
TEST(Report, OneTableThenEverySkipWithItsReasonAndEveryFailure) {
    std::vector<ProgramRun> runs = {
        {"win_tests",
         "",
         {{"Files", "Open", Outcome::Passed, ""},
          {"Files", "Links", Outcome::Skipped, "Windows only: Wine makes no link"},
          {"Files", "Delete", Outcome::Failed, "Expected: 0\n  Actual: 5\n1\n2\n3\n4\n5"},
          {"PathSecurity", "Reads", Outcome::Passed, ""},
          {"Files", "Search", Outcome::Passed, ""}}},
        {"sim_tests", "is missing from the kit", {}},
    };
    // False for the failed test and for the listing problem alike.
    EXPECT_FALSE(lab::allPassed(runs));
    // The column widths come from "win_tests" and "(the program)", the longest names.
    EXPECT_EQ(lab::formatReport(runs),
              "program    suite          passed  failed  skipped\n"
              "win_tests  Files               2       1        1\n"
              "win_tests  PathSecurity        1       0        0\n"
              "sim_tests  (the program)       0       1        0\n"
              "---------------------------------------------------\n"
              "total                          3       2        1\n"
              "\n"
              "Skipped, each with its reason:\n"
              "  win_tests  Files.Links\n"
              "    Windows only: Wine makes no link\n"
              "\n"
              "Failed:\n"
              "  win_tests  Files.Delete\n"
              "    Expected: 0\n"
              "      Actual: 5\n"
              "    1\n"
              "    2\n"
              "    3\n"
              "    4\n"
              "    ...\n"
              "  sim_tests  the program is missing from the kit\n"
              "\n"
              "FAILED: 3 passed, 2 failed, 1 skipped, in 2 programs\n");
}

// An empty skip message prints as "(no reason given)", a skip does not stop PASSED, and with
// nothing failed the Failed section is left out.
TEST(Report, AllPassedWhenNothingFailedAndASkipWithoutAReasonSaysSo) {
    std::vector<ProgramRun> runs = {
        {"win_tests", "", {{"S", "A", Outcome::Passed, ""}, {"S", "B", Outcome::Skipped, ""}}}};
    EXPECT_TRUE(lab::allPassed(runs));
    std::string report = lab::formatReport(runs);
    EXPECT_NE(report.find("  win_tests  S.B\n    (no reason given)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\nPASSED: 1 passed, 0 failed, 1 skipped, in 1 programs\n"), std::string::npos)
        << report;
    EXPECT_EQ(report.find("Failed:"), std::string::npos) << report;
}

}  // namespace
