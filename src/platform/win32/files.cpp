// The executable's path, file searches, and the file steps of package
// retention.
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

UniqueHandle openFileReadWrite(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    return UniqueHandle(file);
}

bool getCreationTime(Handle file, uint64_t& created) {
    FILETIME creation;
    if (!::GetFileTime(file, &creation, nullptr, nullptr)) return false;
    created = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
    return true;
}

bool deleteFile(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != 0; }

}  // namespace platform
