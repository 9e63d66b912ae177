// One test program run as the lab runs it: in a job of its own that ends it,
// and every process it started, when its time is up and again when the run is
// over (nothing a test left running outlives the lab); standard output and
// error into a file, standard input on NUL, and no other handle inherited.
#pragma once

#include <windows.h>

#include <string>

namespace lab {

struct BoundedRun {
    DWORD startError = 0;  // 0 once it started
    bool timedOut = false;
    DWORD exitCode = 0;
};

BoundedRun runBounded(const std::wstring& program, const std::wstring& commandLine, const std::wstring& folder,
                      const std::wstring& outputFile, DWORD limitMs);

}  // namespace lab
