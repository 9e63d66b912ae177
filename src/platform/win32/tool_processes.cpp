// Processes found by their image file, whoever started them: the DFU tool
// under the service's own account, and the service's own executable under any;
// waited for and, once their bound is spent, ended.
#include <windows.h>

#include <tlhelp32.h>

#include <cwchar>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/long_path.h"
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

// The token user of a process, as its SID's bytes; empty when it cannot be read.
std::vector<BYTE> tokenUserOf(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
    UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!::IsValidSid(sid)) return {};
    auto* bytes = static_cast<BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + ::GetLengthSid(sid));
}

// Which file a path is: its volume's serial and its file id. False when the
// file cannot be opened or read. Opened for its attributes only, sharing
// everything, so nobody's use of it is disturbed.
struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0, low = 0;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool identityOf(const std::wstring& path, FileIdentity& identity) {
    if (path.empty()) return false;
    UniqueHandle file(::CreateFileW(win32::longPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.high = info.nFileIndexHigh;
    identity.low = info.nFileIndexLow;
    return true;
}

// The running processes named as the file at `path` whose image is that
// file (or cannot be identified): of this process's own account only, or of
// any account; this process itself never.
uint32_t findProcessesOfImage(const std::wstring& path, bool ownAccountOnly, std::vector<ToolProcess>& found) {
    UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return win32::lastErrorOfFailure();
    const std::wstring fileName = fileNameOf(path);
    const std::vector<BYTE> ownUser = ownAccountOnly ? tokenUserOf(::GetCurrentProcess()) : std::vector<BYTE>{};
    const DWORD self = ::GetCurrentProcessId();
    FileIdentity file;
    // A file that cannot be identified (it is missing) is matched by its
    // path's text, as nothing else can be.
    const bool fileKnown = identityOf(path, file);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) continue;
        // The name alone first: only a process of that name is opened.
        if (!equalIgnoringCase(fileName, entry.szExeFile, wcslen(entry.szExeFile))) continue;
        // Query and wait only: the right to end one is asked for when it is ended.
        UniqueHandle process(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID));
        if (!process) continue;  // gone meanwhile, or closed to this account (its own are always open to it)
        // A user's own copy, or one whose account cannot be read, is not one of
        // ours; should this process's own account be unreadable, every one counts.
        if (ownAccountOnly && !ownUser.empty() && tokenUserOf(process.get()) != ownUser) continue;
        // Its image is the file, or cannot be identified (it may be).
        const std::wstring imagePath = imagePathOf(process.get());
        FileIdentity image;
        if (fileKnown && identityOf(imagePath, image) && !(image == file)) continue;
        if (!fileKnown && !imagePath.empty() && !equalIgnoringCase(path, imagePath.c_str(), imagePath.size()))
            continue;
        if (::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) continue;  // ended already
        ToolProcess running;
        running.id = entry.th32ProcessID;
        running.startedAt = creationTimeOf(process.get());
        running.process = std::move(process);
        found.push_back(std::move(running));
    }
    DWORD last = ::GetLastError();
    return last == ERROR_NO_MORE_FILES ? 0 : win32::lastErrorOfFailure();
}

}  // namespace

uint32_t findToolProcesses(const std::wstring& toolPath, std::vector<ToolProcess>& found) {
    return findProcessesOfImage(toolPath, true, found);
}

uint32_t findProcessesOf(const std::wstring& path, std::vector<ToolProcess>& found) {
    return findProcessesOfImage(path, false, found);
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
