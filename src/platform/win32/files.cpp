// The executable's path, file searches, and the file steps of package
// choice and retention.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/long_path.h"

namespace platform {

namespace {

FindData toFindData(const WIN32_FIND_DATAW& data) {
    FindData entry;
    entry.name = data.cFileName;
    entry.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return entry;
}

}  // namespace

uint32_t getModuleFileName(wchar_t* buffer, uint32_t size) {
    return ::GetModuleFileNameW(nullptr, buffer, size);
}

uint32_t findFirstFile(const std::wstring& pattern, UniqueFind& search, FindData& first) {
    WIN32_FIND_DATAW data;
    HANDLE found = ::FindFirstFileW(win32::longPath(pattern).c_str(), &data);
    // The system's "no search" is INVALID_HANDLE_VALUE; the owner's is null.
    if (found == INVALID_HANDLE_VALUE) return win32::lastErrorOfFailure();
    search.reset(found);
    first = toFindData(data);
    return 0;
}

uint32_t findNextFile(Handle search, FindData& next) {
    WIN32_FIND_DATAW data;
    if (!::FindNextFileW(search, &data)) return win32::lastErrorOfFailure();
    next = toFindData(data);
    return 0;
}

uint32_t openFileForReading(const std::wstring& path, UniqueHandle& file) {
    file.reset();
    HANDLE opened = ::CreateFileW(win32::longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return ::GetLastError();
    file.reset(opened);
    return 0;
}

uint32_t getCreationTime(Handle file, uint64_t& created) {
    FILETIME creation;
    if (!::GetFileTime(file, &creation, nullptr, nullptr)) return win32::lastErrorOfFailure();
    created = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    return 0;
}

uint32_t getFileSize(Handle file, uint64_t& size) {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(file, &value)) return win32::lastErrorOfFailure();
    size = static_cast<uint64_t>(value.QuadPart);
    return 0;
}

uint32_t readFileAt(Handle file, uint64_t offset, uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
    // On a handle opened for synchronous use the offset in OVERLAPPED places
    // the read, and the call returns once it is done.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    bytesRead = 0;
    if (!::ReadFile(file, buffer, size, &read, &at)) {
        // Reading at or past the end is no failure: it reads nothing.
        if (::GetLastError() != ERROR_HANDLE_EOF) return win32::lastErrorOfFailure();
        read = 0;
    }
    bytesRead = read;
    return 0;
}

uint32_t deleteFile(const std::wstring& path) {
    return ::DeleteFileW(win32::longPath(path).c_str()) ? 0 : win32::lastErrorOfFailure();
}

}  // namespace platform
