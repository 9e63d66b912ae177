// Running processes told by their facts (name, account, image file, start),
// whoever started them; waited for and, when the core decides so, ended.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/owners.h"
#include "platform/win32/process_start.h"
#include "platform/win32/security_descriptor.h"

namespace platform {

namespace {

bool equalIgnoringCase(const std::wstring& a, const wchar_t* b, std::size_t bLength) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b, static_cast<int>(bLength), TRUE) ==
           CSTR_EQUAL;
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

// The token user of a process as a string SID; empty when it cannot be read.
std::wstring tokenUserOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    return ::IsValidSid(sid) ? win32::sidText(sid) : std::wstring();
}

}  // namespace

uint32_t listProcesses(const std::wstring& name, const std::vector<uint32_t>& ids,
                       std::vector<ProcessFacts>& found) {
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return win32::lastErrorOfFailure();
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        // Only a process of that name, or of an id asked for, is opened.
        if (entry.th32ProcessID == ::GetCurrentProcessId()) continue;
        const bool asked = std::find(ids.begin(), ids.end(), entry.th32ProcessID) != ids.end();
        if (!asked && !equalIgnoringCase(name, entry.szExeFile, wcslen(entry.szExeFile))) continue;
        // Query and wait only: the right to end one is asked for when it is ended.
        UniqueHandle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (!process) continue;  // gone meanwhile, or not open to this account
        ProcessFacts facts;
        facts.id = entry.th32ProcessID;
        facts.name = entry.szExeFile;
        facts.account = tokenUserOf(process.get());
        facts.imagePath = imagePathOf(process.get());
        if (facts.imagePath.empty() || fileIdentity(facts.imagePath, facts.image) != 0) facts.image = {};
        facts.startedAt = win32::creationTimeOf(process.get());
        facts.ended = ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
        facts.process = std::move(process);
        found.push_back(std::move(facts));
    }
    DWORD last = ::GetLastError();
    return last == ERROR_NO_MORE_FILES ? 0 : win32::lastErrorOfFailure();
}

uint32_t ownAccount(std::wstring& sid) {
    sid = tokenUserOf(::GetCurrentProcess());
    return sid.empty() ? win32::lastErrorOfFailure() : 0;
}

uint32_t endProcess(Handle process, uint32_t exitCode) {
    // The handle held keeps the process id from being reused, so the id names
    // the same process.
    DWORD id = ::GetProcessId(process);
    if (id == 0) return win32::lastErrorOfFailure();
    UniqueHandle ending(::OpenProcess(PROCESS_TERMINATE, FALSE, id));
    if (!ending || !::TerminateProcess(ending.get(), exitCode)) return win32::lastErrorOfFailure();
    return 0;
}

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
