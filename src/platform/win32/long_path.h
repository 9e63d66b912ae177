// The form of a path every file call of the seam hands the system.
#pragma once

#include <string>

namespace platform::win32 {

// `path` in the system's "\\?\" form, which reaches the file system whatever
// its length: "C:\x" becomes "\\?\C:\x" and "\\server\share\x"
// "\\?\UNC\server\share\x", normalized first as the system normalizes a path
// without the prefix (separators, "." and "..", trailing dots and blanks), so
// the call reaches the same file. A path already in that form, a device path
// ("\\.\") and a relative path are left as they are. Only for the call: the
// records show paths as the caller spelled them.
std::wstring longPath(const std::wstring& path);

}  // namespace platform::win32
