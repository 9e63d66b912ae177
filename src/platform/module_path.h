#pragma once

#include <string>

namespace platform {

// Full path of the running executable, read with a buffer that grows until the
// path fits, so a long path is never cut. Empty when it cannot be read.
std::wstring modulePath();

// The folder of the running executable, with its trailing backslash (the tool
// and the packages lie there); empty when the path cannot be read.
std::wstring moduleDir();

}  // namespace platform
