// Helpers for the tests of the simulator and the injector: fresh folders,
// files, and programs run with their output on a pipe and a time limit.
#pragma once

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "owned_handle.h"

namespace simtest {

struct Captured {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;  // ended by the test after the time limit
    DWORD exitCode = 0;
    std::string output;  // standard output and standard error, as written
};

// A program started with standard output and error on one pipe, read by a
// thread of its own so that a program that never ends cannot block the test.
class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();  // ends the program if it still runs

    bool start(const std::wstring& commandLine);
    // Waits at most timeoutMs for the program to end (ending it after that),
    // then for the last of its output.
    Captured finish(DWORD timeoutMs);

private:
    sim::OwnedHandle process_;
    sim::OwnedHandle readEnd_;
    std::thread reader_;
    Captured result_;
};

Captured run(const std::wstring& commandLine, DWORD timeoutMs = 20000);

// The test program's folder, with a trailing backslash; the programs under
// test are built beside it.
std::wstring programFolder();
// An empty folder <program folder>\sim work\<name>\ (its old files removed);
// the path holds a blank, as an installed service's often does.
std::wstring freshFolder(const std::wstring& name);

bool writeFileText(const std::wstring& path, const std::string& text);
// The whole file, or "" when it is missing.
std::string readFileText(const std::wstring& path);
bool waitForFile(const std::wstring& path, DWORD timeoutMs);

std::string toUtf8(const std::wstring& text);
std::vector<std::string> splitLines(const std::string& text);  // on LF, CR kept

}  // namespace simtest
