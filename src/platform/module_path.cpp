/*
 * Reads the executable's path with buffers that double from 260 characters, and takes its folder
 * as everything up to the last backslash.
 */
#include "platform/module_path.h"

#include "platform/platform.h"

namespace platform {

std::wstring modulePath() {
    // The longest path the system allows is 32767 characters and a terminator.
    for (uint32_t size = 260; size <= 65536; size *= 2) {
        std::wstring buffer(size, L'\0');
        uint32_t length = getModuleFileName(&buffer[0], size);
        if (length == 0) return {};
        // A count equal to `size` means the path was cut. A 300-character path fills 260 and fits
        // at 520.
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
    }
    // Reached only when a 33280-character buffer was filled too.
    return {};
}

std::wstring moduleDir() {
    std::wstring path = modulePath();
    std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace platform
