// The one support library of the Windows test programs (tests/win, tests/sim,
// tests/e2e): folders and files, running a program with its output captured,
// what the process can learn about itself, UTF-8. It calls Win32 directly, so
// it does not depend on the code under test; handles are held by the
// product's owners (platform/win32/owners.h).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/owners.h"

namespace wintest {

// ---- Folders and files ------------------------------------------------------

// A fresh folder under the system's temporary folder, removed with all its
// contents (read-only ones too) when the owner goes.
class TempDir {
public:
    // The folder's name is `name` followed by "-" and a unique number; it
    // holds blanks only when `name` does.
    explicit TempDir(const std::wstring& name = L"z48 win");
    // The same in the folder `parent` (say, the root of another volume).
    TempDir(const std::wstring& name, const std::wstring& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's path with a trailing backslash.
    const std::wstring& path() const { return path_; }
    // path() + relative.
    std::wstring operator/(const std::wstring& relative) const { return path_ + relative; }

private:
    std::wstring path_;
};

// Removes a folder and everything in it; read-only entries are made writable
// first. A link or junction inside is removed as itself, never followed.
void removeTree(const std::wstring& folder);
// Makes `junction` (a new folder) a junction to the folder `target`, as
// `mklink /j` does. 0, or the system's error (Wine makes none: 50).
DWORD makeJunction(const std::wstring& junction, const std::wstring& target);

// Writes `bytes` into `path`, replacing it. False on failure.
bool writeFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or false when it cannot be read (the error in *error).
bool readWholeFile(const std::wstring& path, std::string* bytes, unsigned long* error);
// The whole file, or "" when it is missing.
std::string readFileText(const std::wstring& path);
bool fileExists(const std::wstring& path);
// Sets the last-write time (100 ns units since 1601) of a file.
bool setWriteTime(const std::wstring& path, uint64_t time);
// Waits until `path` exists; false after `timeoutMs`.
bool waitForFile(const std::wstring& path, DWORD timeoutMs);

// The folder of the running program, with a trailing backslash (empty on
// failure); the helper programs are built beside the test programs.
std::wstring programFolder();
// Copies a program built beside the running one into `target`.
bool copyHelper(const std::wstring& helperName, const std::wstring& target);

// ---- The running process ------------------------------------------------------

// Handles the calling process has open, counted in the system's handle table
// (Wine's GetProcessHandleCount always reports 0). -1 when it cannot be read.
long openHandleCount();
// The version of Wine the program runs under ("8.0"), told at run time: empty
// on Windows. The same executable runs under Wine here and on Windows in the
// lab; a test that holds on only one of them skips on the other
// (system_skips.h).
std::string wineVersion();
// True when running under Wine rather than on Windows.
bool underWine();
// True when Wine runs as the Unix superuser (it then opens read-only files
// for writing).
bool wineAsRoot();

// ---- Programs run with their output captured ------------------------------

struct Captured {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;  // the program, or a process holding its output, outlived the limit
    DWORD exitCode = 0;
    std::string output;  // standard output and standard error, as written
};

// A program started with standard output and error on one pipe, read by a
// thread of its own so that a program that never ends, or a child of it that
// keeps the pipe open, cannot block the test.
class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();  // ends the program if it still runs

    // `environment` is a block of terminated "NAME=value" entries ending in an
    // empty one, or null for the caller's own.
    bool start(const std::wstring& commandLine, const wchar_t* environment = nullptr);
    // Waits at most `timeoutMs` for the program to end (ending it after that)
    // and for the end of its output, then returns what it printed.
    Captured finish(DWORD timeoutMs);

private:
    void readToEnd();

    platform::UniqueHandle process_;
    platform::UniqueHandle readEnd_;
    std::thread reader_;
    std::atomic<bool> readerDone_{false};
    std::atomic<bool> stopReading_{false};
    Captured result_;
};

// Starts `commandLine` and finishes it within `timeoutMs`.
Captured runCaptured(const std::wstring& commandLine, const wchar_t* environment = nullptr,
                     DWORD timeoutMs = 30000);

// The caller's environment with `name` set to `value`, as a block for runCaptured.
std::wstring environmentWith(const std::wstring& name, const std::wstring& value);

// ---- Starts that Wine fails now and then -----------------------------------
// Under load, Wine's process creation fails now and then with
// ERROR_INTERNAL_ERROR (1359): the child never reported its start (about once
// in a few thousand starts; `./run stress` measures it). That is Wine's, not
// the code under test's: a test makes such a start once more, after a line on
// standard error that begins with kWineStartRetryLine. Any other failure, and
// the same one on Windows, stands.

extern const char kWineStartRetryLine[];

// Runs `start` (one attempt, returning 0 or the system error) and, when it
// failed with 1359 under Wine, says so and runs it once more. `what` names the
// start in the line.
DWORD startOnceMoreOnWineFailure(const std::string& what, const std::function<DWORD()>& start);

// True when a program's output holds the record the product's tool runner
// writes for a tool start that failed with 1359.
bool holdsWineStartRecord(const std::string& output);

// Runs `scenario` (a program of the product's code, set up afresh each time)
// and, when under Wine what it printed holds that record, says so and runs it
// once more.
Captured rerunOnWineStartRecord(const std::string& what, const std::function<Captured()>& scenario);

// Repeats on standard error the retry lines of a child's output, so that the
// test's own output shows every retry made below it.
void passOnStartRetries(const std::string& childOutput);

// ---- Text -------------------------------------------------------------------

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);
// Lines split on LF; a CR before it stays.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace wintest
