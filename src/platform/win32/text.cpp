// Conversions between the thread's ANSI code page and wide text.
#include <windows.h>

#include <climits>

#include "platform/platform.h"

namespace platform {

// Asks the system for the needed length with a null buffer first, then converts into a string of
// exactly that size. The length is passed explicitly, so no terminator is counted and the result
// holds none. Zero size, a size beyond int, or a failed call all give an empty string.
std::wstring ansiToWide(const char* text, std::size_t size) {
    // The system counts in int; nothing the service reads comes near that.
    if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) return {};
    int length = static_cast<int>(size);
    int needed = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    int written = ::MultiByteToWideChar(CP_THREAD_ACP, 0, text, length, &wide[0], needed);
    // A failing second call leaves an empty string rather than one of null characters.
    wide.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return wide;
}

// Takes the same two steps in the other direction, with the same empty result on empty, oversized
// or failing input.
std::string wideToAnsi(const std::wstring& text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    int length = static_cast<int>(text.size());
    int needed = ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    int written =
        ::WideCharToMultiByte(CP_THREAD_ACP, 0, text.data(), length, &narrow[0], needed, nullptr, nullptr);
    narrow.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return narrow;
}

}  // namespace platform
