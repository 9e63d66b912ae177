/*
 * Turns the suite list's text into Suite entries, one per program line, and gives each program the
 * name its results files carry. readSuiteList stops at the first bad line. It uses suiteName,
 * lowered, as the key that catches a program listed twice, so the key and the results names always
 * agree.
 */
#include "suite_list.h"

#include <cctype>
#include <set>
#include <sstream>

namespace lab {

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool readSuiteList(const std::string& text, std::vector<Suite>& suites, std::string& error) {
    // On failure, suites keeps the entries read before the bad line; an empty text gives no
    // entries and true.
    suites.clear();
    std::set<std::string> seen;
    std::istringstream lines(text);
    std::string line;
    // number counts blank and comment lines too, so an error names the line as it stands in the
    // file.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        Suite suite;
        std::string limit;
        if (!(words >> suite.program) || suite.program[0] == '#') continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // The limit must be digits only, at most six of them, and not zero, so "60s", "-1" and "0"
        // are refused and stoul cannot overflow.
        if (!(words >> limit) || limit.find_first_not_of("0123456789") != std::string::npos ||
            limit.size() > 6 || std::stoul(limit) == 0) {
            error = where + "no time limit in seconds after " + suite.program;
            return false;
        }
        suite.limitSeconds = static_cast<uint32_t>(std::stoul(limit));
        for (std::string argument; words >> argument;) suite.arguments.push_back(argument);
        // File names are one whatever their case.
        if (!seen.insert(lowered(suiteName(suite))).second) {
            error = where + suite.program + " is listed twice";
            return false;
        }
        suites.push_back(suite);
    }
    return true;
}

std::string suiteName(const Suite& suite) {
    std::string name = suite.program;
    // The size check keeps a name that is only ".exe" whole; "Probe.EXE" becomes "Probe".
    if (name.size() > 4 && lowered(name.substr(name.size() - 4)) == ".exe") name.resize(name.size() - 4);
    return name;
}

}  // namespace lab
