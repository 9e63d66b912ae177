/*
 * Three file steps the simulator takes through the Win32 API: a replace through a temporary file
 * beside the target, an append of one record in a single write, and a check for a plain file.
 */
#include "sim_files.h"

#include <windows.h>

#include "platform/win32/owners.h"
#include "win_test_support.h"

namespace sim {

bool replaceFile(const std::wstring& path, const std::string& bytes) {
    std::wstring temporary = path + L".new";
    // If the write fails the move is not tried, so the target keeps its old content.
    return wintest::writeFileBytes(temporary, bytes) &&
           ::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool appendToFile(const std::wstring& path, const std::string& bytes) {
    // Append-only access with read and write sharing lets other runs hold the log open at the same
    // time; OPEN_ALWAYS creates the file when it is missing.
    platform::UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    // A short write counts as a failure.
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

bool isRegularFile(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace sim
