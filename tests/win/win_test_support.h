// Helpers for the tests of the Win32 side: temporary folders, files, starting
// a helper program and collecting what it prints. They call Win32 directly so
// they do not depend on the code under test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace wintest {

// A fresh folder under the system's temporary folder, removed with all its
// contents (read-only ones too) when the owner goes.
class TempDir {
public:
    // The folder's name is `name` followed by "-" and a unique number; it
    // holds blanks only when `name` does.
    explicit TempDir(const std::wstring& name = L"z48 win");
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

// Removes a folder and everything in it; read-only entries are made writable first.
void removeTree(const std::wstring& folder);

// Writes `bytes` into `path`, replacing it. False on failure.
bool writeFileBytes(const std::wstring& path, const std::string& bytes);
bool fileExists(const std::wstring& path);
// Sets the last-write time (100 ns units since 1601) of a file.
bool setWriteTime(const std::wstring& path, uint64_t time);

// The folder of the running test program, with a trailing backslash; helper
// programs are built beside it.
std::wstring programDir();
// Copies a helper program that is built beside the test program into `target`.
bool copyHelper(const std::wstring& helperName, const std::wstring& target);

// Handles the calling process has open, counted in the system's handle table
// (Wine's GetProcessHandleCount always reports 0). -1 when it cannot be read.
long openHandleCount();

// True when running under Wine rather than on Windows.
bool underWine();
// True when Wine runs as the Unix superuser (it then opens read-only files
// for writing).
bool wineAsRoot();

struct Captured {
    bool started = false;
    DWORD startError = 0;
    bool timedOut = false;
    DWORD exitCode = 0;
    std::string output;  // standard output and standard error, as written
};

// Runs `commandLine` with standard output and error on a pipe, collects the
// output until the program exits, and ends it after `timeoutMs`.
// `environment` is a block of terminated "NAME=value" entries ending in an
// empty one, or null for the caller's own.
Captured runCaptured(const std::wstring& commandLine, const wchar_t* environment = nullptr,
                     DWORD timeoutMs = 30000);

// The caller's environment with `name` set to `value`, as a block for runCaptured.
std::wstring environmentWith(const std::wstring& name, const std::wstring& value);

std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

}  // namespace wintest
