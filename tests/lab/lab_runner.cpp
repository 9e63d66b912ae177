// The lab kit's runner (lab.cmd starts it): runs the tests of every program
// that lab_suites.txt beside it lists, each test in a process of its own and
// bounded in time, with GoogleTest's XML and its output in the folder
// "results" beside it; then prints one table of every suite with each skip's
// reason and each failure, and keeps that table in results\table.txt. Exit
// code 0 when nothing failed, 1 when anything did, 2 when it could not run.
//
// Usage: lab_runner [--list]   (--list: each program lists its tests instead)
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "report.h"
#include "suite_runs.h"
#include "system_description.h"
#include "win_test_support.h"

namespace {

void say(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The folder's files of an earlier run, so that no old result is read as new.
void emptyResults(const std::wstring& results) {
    for (const wchar_t* pattern : {L"*.xml", L"*.log", L"*.txt"}) {
        WIN32_FIND_DATAW found;
        platform::UniqueFind search(::FindFirstFileW((results + pattern).c_str(), &found));
        if (!search) continue;
        do {
            ::DeleteFileW((results + found.cFileName).c_str());
        } while (::FindNextFileW(search.get(), &found));
    }
}

int runAll(const lab::KitFolders& folders, const std::vector<lab::Suite>& suites) {
    std::vector<lab::ProgramRun> runs;
    for (const lab::Suite& suite : suites) {
        say("== " + lab::suiteName(suite) + " (each test at most " + std::to_string(suite.limitSeconds) +
            " s)\n");
        runs.push_back(lab::runSuite(folders, suite, say));
        if (!runs.back().listProblem.empty()) say("  the program " + runs.back().listProblem + "\n");
    }
    std::string report = lab::formatReport(runs);
    say("\n" + report);
    wintest::writeFileBytes(folders.results + L"table.txt", report);
    say("GoogleTest's XML and each test's output: " + wintest::toUtf8(folders.results) + "\n");
    return lab::allPassed(runs) ? 0 : 1;
}

int listAll(const lab::KitFolders& folders, const std::vector<lab::Suite>& suites) {
    int status = 0;
    for (const lab::Suite& suite : suites) {
        say("== " + suite.program + "\n");
        std::string listing, problem;
        bool listed = lab::listSuite(folders, suite, listing, problem);
        // Written in text mode already: printed again, its line ends would double.
        for (std::size_t at; (at = listing.find('\r')) != std::string::npos;) listing.erase(at, 1);
        say(listing);
        if (!listed) {
            say("the program " + problem + "\n");
            status = 1;
        }
    }
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const bool list = argc == 2 && std::wstring(argv[1]) == L"--list";
    if (argc > 2 || (argc == 2 && !list)) {
        say("usage: lab.cmd [--list]\n");
        return 2;
    }
    // Inherited by every program started: a test that crashes ends at once
    // instead of waiting on an error dialog nobody answers.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    lab::KitFolders folders{wintest::programFolder(), wintest::programFolder() + L"results\\"};
    std::vector<lab::Suite> suites;
    std::string error;
    if (!lab::readSuiteList(wintest::readFileText(folders.kit + L"lab_suites.txt"), suites, error) ||
        suites.empty()) {
        say("lab_suites.txt beside the runner: " + (error.empty() ? "missing or empty" : error) + "\n");
        return 2;
    }
    if (!lab::runsElevated()) {
        say("Run lab.cmd from an administrator prompt: the tests write below HKEY_LOCAL_MACHINE and make "
            "service "
            "entries.\n");
        return 2;
    }
    if (!::CreateDirectoryW(folders.results.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        say("cannot make " + wintest::toUtf8(folders.results) + ": error " + std::to_string(::GetLastError()) +
            "\n");
        return 2;
    }
    emptyResults(folders.results);
    say(lab::systemDescription() + "\n" + std::to_string(suites.size()) + " test programs in " +
        wintest::toUtf8(folders.kit) + "\n\n");
    return list ? listAll(folders, suites) : runAll(folders, suites);
}
