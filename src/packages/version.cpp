#include "packages/version.h"

#include <algorithm>
#include <string_view>

#include "platform/platform.h"

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

int32_t componentValue(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

std::vector<int32_t> parseVersion(const std::wstring& version) {
    std::string text = platform::wideToAnsi(version);
    std::vector<int32_t> components;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of(".-", begin);
        if (end == std::string::npos) end = text.size();
        components.push_back(componentValue(text.substr(begin, end - begin)));
        begin = end + 1;  // a separator at the very end starts no component
    }
    return components;
}

bool isVersionLower(const std::wstring& a, const std::wstring& b) {
    std::vector<int32_t> left = parseVersion(a);
    std::vector<int32_t> right = parseVersion(b);
    std::size_t shared = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (left[i] != right[i]) return left[i] < right[i];
    }
    return left.size() < right.size();
}

// Written out by hand rather than with std::regex: the library's matcher
// recurses once per character and overflows the stack on long paths.
bool matchPackagePattern(const std::string& text, std::string& captured) {
    constexpr std::string_view prefix = "orvo-vantorz48-";
    std::size_t start = text.find(prefix);
    while (start != std::string::npos) {
        std::size_t group = start + prefix.size();
        // '.' matches up to the first line end, so the match lies before it.
        std::size_t lineEnd = group;
        while (lineEnd < text.size() && !isLineEnd(text[lineEnd])) ++lineEnd;
        // Greedy group: the last "dfu" in reach that has a character before it.
        if (lineEnd >= group + 4) {
            std::size_t dfu = text.rfind("dfu", lineEnd - 3);
            if (dfu != std::string::npos && dfu >= group + 1) {
                captured = text.substr(group, dfu - 1 - group);
                return true;
            }
        }
        // Any later start before this line end would fail the same way.
        start = text.find(prefix, lineEnd);
    }
    return false;
}

bool findPackageVersion(const std::wstring& path, std::string& captured) {
    std::string narrow;
    narrow.reserve(path.size());
    for (wchar_t c : path) narrow += static_cast<char>(static_cast<uint32_t>(c) & 0xFF);
    return matchPackagePattern(narrow, captured);
}
