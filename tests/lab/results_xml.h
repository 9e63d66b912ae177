// GoogleTest's XML results read back: every test that ran, with its suite,
// its outcome and the message of its first failure or of its skip. Only what
// GoogleTest writes is read (its elements, attributes and entities). A file
// cut short is an error: a program that died while writing it must not read
// as one whose tests passed.
#pragma once

#include <string>
#include <vector>

namespace lab {

enum class Outcome { Passed, Failed, Skipped };

struct TestResult {
    std::string suite;
    std::string name;
    Outcome outcome = Outcome::Passed;
    // The failure's or the skip's text without GoogleTest's "file:line" line.
    std::string message;
};

// Reads the tests that ran (a test filtered out or disabled is left out).
// False, with `error` saying where, when the text is not a whole results file.
bool readResultsXml(const std::string& xml, std::vector<TestResult>& results, std::string& error);

}  // namespace lab
