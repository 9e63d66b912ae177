/*
 * Turns the output of --gtest_list_tests into filter names and judges the run of a single test.
 * outcomeOf passes the test's own result through only when problemOf finds nothing wrong with the
 * process. Otherwise it builds a failed result named after run.test whose message says what went
 * wrong. problemOf checks in a fixed order, so the first fault that matches is the one reported.
 */
#include "program_run.h"

#include <cstdio>
#include <sstream>

namespace lab {

namespace {

std::string hex(uint32_t value) {
    char text[16];
    // Eight uppercase hex digits; only codes over 0xFFFF come here, so 0xC0000005 prints as
    // written.
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Why the test's process did not give its result; empty when it did.
std::string problemOf(const TestRun& run) {
    switch (run.end) {
        case TestRun::End::NotStarted:
            return "could not be started: " + run.startProblem;
        case TestRun::End::TimedOut:
            return "did not finish within " + std::to_string(run.limitSeconds) + " s and was ended";
        case TestRun::End::Finished:
            break;
    }
    // A crash ends a process with a status such as 0xC0000005, before its
    // results are written.
    std::string exit =
        "exit code " + (run.exitCode > 0xFFFF ? hex(run.exitCode) : std::to_string(run.exitCode));
    // Checked before the count, so a crash with no results is reported as that instead of as zero
    // tests run.
    if (!run.resultsRead) return "ended with " + exit + " and left no results (" + run.resultsProblem + ")";
    if (run.results.size() != 1)
        return "ran " + std::to_string(run.results.size()) + " tests, not 1 (" + exit + ")";
    std::string ran = run.results[0].suite + "." + run.results[0].name;
    if (ran != run.test) return "ran " + ran + " instead (" + exit + ")";
    bool failed = run.results[0].outcome == Outcome::Failed;
    // A skip counts as not failing, so a skipped test must also exit with 0.
    if (run.exitCode != 0 && !failed) return "ended with " + exit + " though the test did not fail";
    if (run.exitCode == 0 && failed) return "ended with exit code 0 though the test failed";
    return "";
}

}  // namespace

std::vector<std::string> listedTests(const std::string& listing) {
    std::vector<std::string> tests;
    std::string suite;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // Drops the CR of a listing with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "Suite." or "Suite.  # TypeParam = int", then "  Name" or "  Name  # GetParam() = 1".
        bool indented = line.rfind("  ", 0) == 0;
        std::string word = line.substr(indented ? 2 : 0);
        // Keeps only the first word, dropping any "# TypeParam" or "# GetParam()" note after it.
        word = word.substr(0, word.find(' '));
        if (word.empty()) continue;
        if (!indented) {
            // A suite line keeps its trailing dot, so suite + word gives "Suite.Name". A line
            // without the dot, such as "Running main() from ...", clears the suite so the indented
            // lines under it are not taken.
            suite = word.back() == '.' ? word : "";
        } else if (!suite.empty() && suite.rfind("DISABLED_", 0) != 0 && word.rfind("DISABLED_", 0) != 0) {
            tests.push_back(suite + word);
        }
    }
    return tests;
}

TestResult outcomeOf(const TestRun& run) {
    std::string problem = problemOf(run);
    // results[0] is always there here, because an empty problem means exactly one result was read.
    if (problem.empty()) return run.results[0];
    TestResult failed;
    // Without a dot, the whole name becomes the suite and the name is empty.
    std::size_t dot = run.test.find('.');
    failed.suite = run.test.substr(0, dot);
    failed.name = dot == std::string::npos ? "" : run.test.substr(dot + 1);
    failed.outcome = Outcome::Failed;
    failed.message = "its process " + problem;
    return failed;
}

}  // namespace lab
