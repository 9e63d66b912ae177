// Processes running the DFU tool, whoever started them: found by their image
// path, waited for and, once their bound is spent, ended.
#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace platform {

namespace {

bool equalIgnoringCase(const std::wstring& a, const wchar_t* b, std::size_t bLength) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, static_cast<int>(bLength), TRUE) ==
           CSTR_EQUAL;
}

std::wstring fileNameOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The full image path of an open process; empty when it cannot be read.
std::wstring imagePathOf(HANDLE process) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(path.size());
        if (::QueryFullProcessImageNameW(process, 0, &path[0], &size)) {
            path.resize(size);
            return path;
        }
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

uint64_t creationTimeOf(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

bool findToolProcesses(const std::wstring& imagePath, std::vector<ToolProcess>& found, uint32_t& error) {
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        error = ::GetLastError();
        return false;
    }
    const std::wstring fileName = fileNameOf(imagePath);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        // The name alone first: only a process of that name is opened.
        if (!equalIgnoringCase(fileName, entry.szExeFile, wcslen(entry.szExeFile))) continue;
        UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                                           FALSE, entry.th32ProcessID));
        if (!process) continue;  // gone meanwhile, or not ours to see
        std::wstring path = imagePathOf(process.get());
        if (!equalIgnoringCase(imagePath, path.c_str(), path.size())) continue;
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) continue;  // ended already
        ToolProcess tool;
        tool.id = entry.th32ProcessID;
        tool.startedAt = creationTimeOf(process.get());
        tool.process = std::move(process);
        found.push_back(std::move(tool));
    }
    DWORD last = ::GetLastError();
    if (last != ERROR_NO_MORE_FILES) {
        error = last;
        return false;
    }
    return true;
}

WaitResult waitForProcess(Handle process, uint32_t timeoutMs) {
    switch (::WaitForSingleObject(process, timeoutMs)) {
        case WAIT_OBJECT_0:
            return WaitResult::Ended;
        case WAIT_TIMEOUT:
            return WaitResult::TimedOut;
        default:
            return WaitResult::Failed;
    }
}

bool endProcess(Handle process, uint32_t exitCode) { return ::TerminateProcess(process, exitCode) != FALSE; }

uint64_t currentTime() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

uint64_t tickMs() { return ::GetTickCount64(); }

void keepSystemAwake(bool awake) {
    ::SetThreadExecutionState(awake ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS);
}

}  // namespace platform
