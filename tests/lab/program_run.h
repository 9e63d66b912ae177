// What running the tests of one program of the kit came to. The runner lists
// the program's tests, then runs each in a process of its own, as CTest does
// under Wine: a test that hangs or crashes costs only itself, and no test
// sees what an earlier one left in its process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results_xml.h"

namespace lab {

// The tests --gtest_list_tests prints, as "Suite.Name" (the names a filter
// takes); disabled ones, which a filter does not run, are left out.
std::vector<std::string> listedTests(const std::string& listing);

// One test run in a process of its own.
struct TestRun {
    enum class End { Finished, TimedOut, NotStarted };

    std::string test;  // "Suite.Name"
    End end = End::Finished;
    std::string startProblem;   // NotStarted: why
    uint32_t exitCode = 0;      // Finished
    uint32_t limitSeconds = 0;  // TimedOut: the limit it outlived
    bool resultsRead = false;
    std::string resultsProblem;  // why they could not be read
    std::vector<TestResult> results;
};

// The test's outcome: its result when its process ran it and ended as its
// result says; otherwise a failure that says what went wrong (it could not
// start, outlived its limit, left no results, ran another number of tests or
// another test, or ended with an exit code its result does not explain).
TestResult outcomeOf(const TestRun& run);

struct ProgramRun {
    std::string name;         // the program's name without ".exe"
    std::string listProblem;  // why its tests could not be listed
    std::vector<TestResult> results;
};

}  // namespace lab
