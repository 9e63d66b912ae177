/*
 * Runs one program of the kit as the lab runs it. listSuite first has the program print its tests
 * into <name>.list.txt. runSuite then starts each listed test alone through runBounded, with that
 * test's filter, its own XML path and log, and the suite's per-test limit. It turns each TestRun
 * into a result with outcomeOf and passes a line to `said`. A start error, a time-out or
 * unreadable XML is kept in that TestRun, and the loop goes on to the next test.
 */
#include "suite_runs.h"

#include <windows.h>

#include "bounded_run.h"
#include "win_test_support.h"

namespace lab {

namespace {

// Listing has a fixed minute, whatever the suite's own limit per test.
const DWORD kListLimitMs = 60000;

std::wstring programPath(const KitFolders& folders, const Suite& suite) {
    return folders.kit + wintest::fromUtf8(suite.program);
}

std::wstring commandLineOf(const KitFolders& folders, const Suite& suite, const std::wstring& extra) {
    // The program path is quoted because the kit folder's path may hold blanks; the suite's
    // arguments go in as written.
    std::wstring line = L"\"" + programPath(folders, suite) + L"\"";
    for (const std::string& argument : suite.arguments) line += L" " + wintest::fromUtf8(argument);
    return line + L" " + extra;
}

std::wstring fileStem(const Suite& suite, const std::string& test) {
    // A '/' would be read as a folder separator: "Other/Param.Case/0" of q.exe gives
    // "q.Other-Param.Case-0".
    std::string stem = suiteName(suite) + "." + test;
    for (char& c : stem) {
        if (c == '/') c = '-';
    }
    return wintest::fromUtf8(stem);
}

TestRun runTest(const KitFolders& folders, const Suite& suite, const std::string& test) {
    TestRun run;
    run.test = test;
    const std::wstring xml = folders.results + fileStem(suite, test) + L".xml";
    const std::wstring log = folders.results + fileStem(suite, test) + L".log";
    std::wstring extra = L"--gtest_filter=" + wintest::fromUtf8(test) + L" --gtest_output=xml:\"" + xml + L"\"";
    BoundedRun bounded = runBounded(programPath(folders, suite), commandLineOf(folders, suite, extra),
                                    folders.kit, log, suite.limitSeconds * 1000);
    // A run that did not start or was ended has no exit code or XML to read, so it returns before
    // either is looked at.
    if (bounded.startError != 0) {
        run.end = TestRun::End::NotStarted;
        run.startProblem = "error " + std::to_string(bounded.startError);
        return run;
    }
    if (bounded.timedOut) {
        run.end = TestRun::End::TimedOut;
        run.limitSeconds = suite.limitSeconds;
        return run;
    }
    run.exitCode = bounded.exitCode;
    std::string text;
    unsigned long error = 0;
    // With no XML, as after a crash, resultsRead is not set here and resultsProblem names the file
    // and the error code.
    if (!wintest::readWholeFile(xml, &text, &error)) {
        run.resultsProblem = "no " + wintest::toUtf8(xml) + ": error " + std::to_string(error);
    } else {
        run.resultsRead = readResultsXml(text, run.results, run.resultsProblem);
    }
    return run;
}

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::Passed:
            return "passed";
        case Outcome::Failed:
            return "FAILED";
        case Outcome::Skipped:
            return "skipped";
    }
    // Reached only by a value that is none of the three enumerators.
    return "?";
}

}  // namespace

bool listSuite(const KitFolders& folders, const Suite& suite, std::string& listing, std::string& problem) {
    const std::wstring program = programPath(folders, suite);
    // A missing file is caught before starting, so it reads as missing and not as a start error.
    if (!wintest::fileExists(program)) {
        problem = "is missing from the kit";
        return false;
    }
    const std::wstring file = folders.results + wintest::fromUtf8(suiteName(suite)) + L".list.txt";
    BoundedRun bounded = runBounded(program, commandLineOf(folders, suite, L"--gtest_list_tests"), folders.kit,
                                    file, kListLimitMs);
    // The listing is read even when listing failed. problem is never cleared here, so it must be
    // empty on entry for success to return true.
    listing = wintest::readFileText(file);
    if (bounded.startError != 0) {
        problem = "could not be started to list its tests: error " + std::to_string(bounded.startError);
    } else if (bounded.timedOut) {
        problem = "did not list its tests within " + std::to_string(kListLimitMs / 1000) + " s";
    } else if (bounded.exitCode != 0) {
        problem = "ended with exit code " + std::to_string(bounded.exitCode) + " listing its tests";
    }
    return problem.empty();
}

ProgramRun runSuite(const KitFolders& folders, const Suite& suite,
                    const std::function<void(const std::string&)>& said) {
    ProgramRun program;
    program.name = suiteName(suite);
    std::string listing;
    if (!listSuite(folders, suite, listing, program.listProblem)) return program;
    std::vector<std::string> tests = listedTests(listing);
    // A filter that matches nothing gives an empty listing, and that counts as a problem.
    if (tests.empty()) {
        program.listProblem = "lists no test";
        return program;
    }
    for (const std::string& test : tests) {
        ULONGLONG begin = ::GetTickCount64();
        program.results.push_back(outcomeOf(runTest(folders, suite, test)));
        said("  " + test + ": " + outcomeText(program.results.back().outcome) + " (" +
             std::to_string((::GetTickCount64() - begin) / 1000) + " s)\n");
    }
    return program;
}

}  // namespace lab
