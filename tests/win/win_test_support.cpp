/*
 * Helpers for the Windows tests: temporary folders that delete their tree when destroyed, small
 * file writes and time stamps, copies of helper programs kept beside the test executable, a count
 * of this process's open handles, Wine checks, and a runner that captures a program's output. The
 * file and process helpers hold their handles in Closer, so the handles are closed on every return
 * path. The runner polls its pipe, so a program that hangs is ended after the timeout. The
 * environment-block and UTF-8 helpers feed that runner and the tests' messages.
 */
#include "win_test_support.h"

#include <winternl.h>

#include <atomic>
#include <cwchar>
#include <vector>

namespace wintest {

namespace {

// Both nullptr and INVALID_HANDLE_VALUE count as no handle. It may hold a failed CreateFileW
// result, or a handle cleared by hand as runCaptured does with its pipe's write end.
struct Closer {
    HANDLE handle;
    ~Closer() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// The process id, a counter shared by all calls in this process, and the tick count keep folders
// apart. Two TempDirs made in one tick by one process still differ, for example "name-4120-0-…"
// and "name-4120-1-…".
std::wstring freshFolderName(const std::wstring& name) {
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring base(temp, length);
    // A backslash is added only if the temp path lacks one, so the name never follows a doubled or
    // missing separator.
    if (!base.empty() && base.back() != L'\\') base += L'\\';
    return base + name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1)) + L"-" + std::to_wstring(GetTickCount());
}

}  // namespace

// path_ keeps a trailing backslash so tests can append file names directly; the destructor strips
// it before removing the tree.
TempDir::TempDir(const std::wstring& name) : path_(freshFolderName(name)) {
    CreateDirectoryW(path_.c_str(), nullptr);
    path_ += L'\\';
}

TempDir::~TempDir() { removeTree(path_.substr(0, path_.size() - 1)); }

// Depth first: each entry's attributes are reset so read-only files can be deleted, and subfolders
// are emptied before RemoveDirectoryW, which fails on a non-empty folder.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = folder + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// CREATE_ALWAYS truncates an existing file. The result is true only if every byte was written.
bool writeFileBytes(const std::wstring& path, const std::string& bytes) {
    Closer file{
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    return WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool fileExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool setWriteTime(const std::wstring& path, uint64_t time) {
    Closer file{CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    // time is a FILETIME count split into its low and high 32 bits. Creation and access times are
    // passed as null and stay unchanged.
    FILETIME written{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    return SetFileTime(file.handle, nullptr, nullptr, &written) != 0;
}

// The result keeps the trailing backslash, so a helper's name can be appended as copyHelper does.
std::wstring programDir() {
    std::vector<wchar_t> buffer(32768);
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::wstring path(buffer.data(), length);
    return path.substr(0, path.rfind(L'\\') + 1);
}

bool copyHelper(const std::wstring& helperName, const std::wstring& target) {
    // FALSE lets the copy overwrite an existing target.
    return CopyFileW((programDir() + helperName).c_str(), target.c_str(), FALSE) != 0;
}

namespace {

// The system's handle table as SystemHandleInformation (16) returns it.
struct HandleEntry {
    ULONG ownerPid;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
// entries[1] stands for a trailing array of count entries that runs on past the struct in the
// buffer.
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

}  // namespace

// The buffer starts at 1 MiB and doubles while the call answers STATUS_INFO_LENGTH_MISMATCH. Any
// other failure gives -1. Only entries whose owner is this process are counted.
long openHandleCount() {
    const auto kSystemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
    const NTSTATUS kTooSmall = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<char> buffer(1 << 20);
    NTSTATUS status;
    ULONG needed = 0;
    while ((status = NtQuerySystemInformation(kSystemHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size()), &needed)) == kTooSmall) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    long count = 0;
    for (ULONG i = 0; i < table->count; ++i) count += table->entries[i].ownerPid == GetCurrentProcessId();
    return count;
}

bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports wine_get_version, and Windows' does not.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool wineAsRoot() {
    wchar_t user[64];
    DWORD length = GetEnvironmentVariableW(L"USERNAME", user, 64);
    // A USERNAME of 64 characters or more makes GetEnvironmentVariableW return at least 64, so the
    // answer is false.
    return underWine() && length > 0 && length < 64 && std::wstring(user, length) == L"root";
}

Captured runCaptured(const std::wstring& commandLine, const wchar_t* environment, DWORD timeoutMs) {
    Captured result;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readHandle = nullptr, writeHandle = nullptr;
    if (!CreatePipe(&readHandle, &writeHandle, &inheritable, 0)) return result;
    Closer readEnd{readHandle};
    Closer writeEnd{writeHandle};
    // Only the write end is inherited. If the child held the read end, the pipe could not end when
    // the child exits.
    SetHandleInformation(readHandle, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeHandle;
    startup.hStdError = writeHandle;
    PROCESS_INFORMATION started{};
    std::wstring line = commandLine;
    DWORD flags = environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, flags, const_cast<wchar_t*>(environment),
                        nullptr, &startup, &started)) {
        result.startError = GetLastError();
        return result;
    }
    result.started = true;
    Closer process{started.hProcess};
    Closer thread{started.hThread};
    // The parent's write end is closed, so PeekNamedPipe fails once the child and anything that
    // inherited the handle have exited. That failure ends the loop.
    CloseHandle(writeEnd.handle);
    writeEnd.handle = nullptr;

    // Polls so that a program that never ends cannot hold the test.
    DWORD begin = GetTickCount();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readHandle, nullptr, 0, nullptr, &available, nullptr)) break;  // pipe ended
        if (available > 0) {
            std::string chunk(available, '\0');
            DWORD count = 0;
            if (!ReadFile(readHandle, &chunk[0], available, &count, nullptr)) break;
            result.output.append(chunk.data(), count);
            continue;
        }
        // On timeout the child is terminated with exit code 1 and timedOut is set. The output read
        // so far is kept.
        if (GetTickCount() - begin > timeoutMs) {
            result.timedOut = true;
            TerminateProcess(started.hProcess, 1);
            break;
        }
        Sleep(10);
    }
    WaitForSingleObject(started.hProcess, 10000);
    GetExitCodeProcess(started.hProcess, &result.exitCode);
    return result;
}

std::wstring environmentWith(const std::wstring& name, const std::wstring& value) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    std::wstring prefix = name + L"=";
    // Every existing entry is copied except those for name, matched case-insensitively. name=value
    // is then appended, and the extra null ends the block as CREATE_UNICODE_ENVIRONMENT expects.
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        if (_wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0) continue;
        block += text;
        block += L'\0';
    }
    FreeEnvironmentStringsW(strings);
    block += prefix + value;
    block += L'\0';
    block += L'\0';
    return block;
}

std::string toUtf8(const std::wstring& text) {
    // The first WideCharToMultiByte call only measures the size, and the second fills the string.
    // An empty input returns early, because a zero length would read as failure.
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                        nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

}  // namespace wintest
