// The environment the DFU tool starts with.
#pragma once

#include <string>

namespace platform::win32 {

// The caller's environment block with PATH set to the folder of `program`
// (a full path), System32 and the Windows
// folder, in that order: a library the tool lacks is then never looked for in
// a folder a user may write. Every other variable stays as it is. The block is
// wide, each "NAME=value" terminated, the whole ended by an empty entry.
std::wstring toolEnvironment(const std::wstring& program);

}  // namespace platform::win32
