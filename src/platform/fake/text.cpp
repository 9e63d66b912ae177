// The fake world's code page: one byte a character, '?' beyond the first 256.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Guard;
using fake::world;

namespace platform {

std::wstring ansiToWide(const char* text, std::size_t size) {
    Guard guard(world().lock);
    std::wstring wide;
    for (std::size_t i = 0; i < size; ++i) wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

std::string wideToAnsi(const std::wstring& text) {
    Guard guard(world().lock);
    std::string narrow;
    for (wchar_t c : text) narrow += static_cast<uint32_t>(c) < 256 ? static_cast<char>(c) : '?';
    return narrow;
}

}  // namespace platform
