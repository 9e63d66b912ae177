// A program of the kit run as the lab runs it: its tests listed, then each
// run in a process of its own within the program's limit for one test. Its
// files go into the results folder: <name>.list.txt, and for each test
// <name>.<Suite>.<Test>.xml (GoogleTest's XML) and .log (what it printed),
// with the '/' of parameterized names as '-'.
#pragma once

#include <functional>
#include <string>

#include "program_run.h"
#include "suite_list.h"

namespace lab {

// Where the kit and its results are.
struct KitFolders {
    std::wstring kit;      // with a trailing backslash
    std::wstring results;  // likewise
};

// Runs the program's tests; `said` gets a line for each test as it ends.
ProgramRun runSuite(const KitFolders& folders, const Suite& suite,
                    const std::function<void(const std::string&)>& said);

// What --gtest_list_tests prints for the program, or why it could not list.
bool listSuite(const KitFolders& folders, const Suite& suite, std::string& listing, std::string& problem);

}  // namespace lab
