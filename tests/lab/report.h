// The one table the lab runner prints: a row a GoogleTest suite of every
// program (passed, failed, skipped), a row for a program whose tests could
// not be listed, the totals, then every skipped test with its reason and every
// failure with the start of its message, and a last line that says PASSED or
// FAILED.
#pragma once

#include <string>
#include <vector>

#include "program_run.h"

namespace lab {

// True when no test failed and every program's tests were listed.
bool allPassed(const std::vector<ProgramRun>& runs);

std::string formatReport(const std::vector<ProgramRun>& runs);

}  // namespace lab
