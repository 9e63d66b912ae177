/*
 * Normalizes absolute drive and UNC paths with GetFullPathNameW and adds the "\\?\" prefix; other
 * paths, and any that fail, come back unchanged.
 */
#include "platform/win32/long_path.h"

#include <windows.h>

namespace platform::win32 {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isDrivePath(const std::wstring& path) {
    return path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
           path[1] == L':' && isSeparator(path[2]);
}

bool isUncPath(const std::wstring& path) {
    // A third character of '?' or '.' marks an already prefixed path or a device path, which is
    // left alone.
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] != L'?' &&
           path[2] != L'.' && !isSeparator(path[2]);
}

}  // namespace

std::wstring longPath(const std::wstring& path) {
    if (!isDrivePath(path) && !isUncPath(path)) return path;
    DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    DWORD length = ::GetFullPathNameW(path.c_str(), size, &full[0], nullptr);
    // A length not below the buffer size means the result did not fit, so the original path is
    // returned.
    if (length == 0 || length >= size) return path;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace platform::win32
