// What the simulator prints. Lines go through the C library in text mode, so
// each ends in CR LF as a Windows tool's would; errors go to standard error.
#pragma once

#include <string>

namespace sim {

extern const char kBanner[];  // the first line of every transcript

void printLine(const std::wstring& line);
void printBanner();
void printError(const std::wstring& message);

// 200 status lines of 60 bytes (12 000 bytes, CR LF included) in a single
// write, for tests of a reader that must take more than one buffer.
void printFlood();

// What printing a download's progress met: its longest single write, and the
// buffer of the pipe it wrote into (0 when standard output is not a pipe).
struct ProgressWrites {
    unsigned long bytes = 0;
    double longestWriteMs = 0;
    unsigned long pipeBuffer = 0;
};

// Prints `bytes` of progress lines in writes of 4 KB straight to the handle,
// spread over `durationMs`, timing each write. A write that fails (nobody
// reads any more) does not stop the device's work.
ProgressWrites printProgress(unsigned long bytes, unsigned long durationMs);

// The ways a run can end without finishing: never returns.
[[noreturn]] void hangForever();
[[noreturn]] void crashWithAccessViolation();

}  // namespace sim
