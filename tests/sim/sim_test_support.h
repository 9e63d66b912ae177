// Helpers for the tests of the simulator and the injector: the Windows test
// programs' support library, and a fresh work folder beside the test program.
#pragma once

#include <string>

#include "win_test_support.h"

namespace simtest {

using wintest::Captured;
using wintest::programFolder;
using wintest::readFileText;
using wintest::runCaptured;
using wintest::RunningProgram;
using wintest::splitLines;
using wintest::toUtf8;
using wintest::waitForFile;
using wintest::writeFileBytes;

// An empty folder <program folder>\sim work\<name>\ (its old files removed);
// the path holds a blank, as an installed service's often does.
std::wstring freshFolder(const std::wstring& name);

}  // namespace simtest
