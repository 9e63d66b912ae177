// The kit's list of test programs (lab_suites.txt beside the runner): a line
// a program, its file name, the seconds one of its tests may take, then the
// arguments it is given, separated by blanks. Lines starting with '#' and
// blank lines are passed over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lab {

struct Suite {
    std::string program;
    uint32_t limitSeconds = 0;
    std::vector<std::string> arguments;
};

// False, with `error` naming the line, on a line without a program and a
// positive limit, or a program listed twice (its results would overwrite the
// first one's).
bool readSuiteList(const std::string& text, std::vector<Suite>& suites, std::string& error);

// The program's name without its ".exe": what its results are called.
std::string suiteName(const Suite& suite);

}  // namespace lab
