// The executable's path, file searches, and the file steps of package
// choice and retention.
#include <windows.h>

#include "platform/platform.h"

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

bool findFirstFile(const std::wstring& pattern, UniqueFind& search, FindData& first) {
    WIN32_FIND_DATAW data;
    HANDLE found = ::FindFirstFileW(pattern.c_str(), &data);
    // The system's "no search" is INVALID_HANDLE_VALUE; the owner's is null.
    if (found == INVALID_HANDLE_VALUE) return false;
    search.reset(found);
    first = toFindData(data);
    return true;
}

bool findNextFile(Handle search, FindData& next) {
    WIN32_FIND_DATAW data;
    if (!::FindNextFileW(search, &data)) return false;
    next = toFindData(data);
    return true;
}

uint32_t openFileForReading(const std::wstring& path, UniqueHandle& file) {
    file.reset();
    HANDLE opened =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return ::GetLastError();
    file.reset(opened);
    return 0;
}

bool getCreationTime(Handle file, uint64_t& created) {
    FILETIME creation;
    if (!::GetFileTime(file, &creation, nullptr, nullptr)) return false;
    created = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    return true;
}

bool getFileSize(Handle file, uint64_t& size) {
    LARGE_INTEGER value;
    if (!::GetFileSizeEx(file, &value)) return false;
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool readFileAt(Handle file, uint64_t offset, uint8_t* buffer, uint32_t size, uint32_t& bytesRead) {
    // On a handle opened for synchronous use the offset in OVERLAPPED places
    // the read, and the call returns once it is done.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    bytesRead = 0;
    if (!::ReadFile(file, buffer, size, &read, &at)) {
        // Reading at or past the end is no failure: it reads nothing.
        if (::GetLastError() != ERROR_HANDLE_EOF) return false;
        read = 0;
    }
    bytesRead = read;
    return true;
}

bool deleteFile(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != 0; }

}  // namespace platform
