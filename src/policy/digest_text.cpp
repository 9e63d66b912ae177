/*
 * Converts between SHA-256 digests and text of two hexadecimal digits per byte, high digit first.
 * Text is accepted in either case and written back in upper case.
 */
#include "policy/digest_text.h"

namespace {

// The value of one hexadecimal digit; -1 for any other character.
int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

}  // namespace

bool parseDigest(const std::wstring& text, platform::Sha256Digest& digest) {
    if (text.size() != 2 * platform::kSha256Bytes) return false;
    platform::Sha256Digest read{};
    for (std::size_t i = 0; i < read.size(); ++i) {
        int high = hexValue(text[2 * i]), low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "7F" gives high 7 and low 15, so the byte is 0x7F.
        read[i] = static_cast<uint8_t>(high << 4 | low);
    }
    // The digest is filled in a copy, so a bad digit found late leaves the caller's digest
    // untouched.
    digest = read;
    return true;
}

std::wstring digestText(const platform::Sha256Digest& digest) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring text;
    text.reserve(2 * digest.size());
    for (uint8_t byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0xF];
    }
    return text;
}
