// UTF-8 both ways, and lines.
#include "win_test_support.h"

namespace wintest {

std::string toUtf8(const std::wstring& text) {
    // Empty input returns at once, since a length of 0 makes WideCharToMultiByte fail instead of
    // reporting a size of 0.
    if (text.empty()) return {};
    // The first call only measures; the second writes into a string of exactly that size, and with
    // an explicit input length no NUL is added.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                        nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // A final LF adds no empty last line, while a leading LF or two in a row give an empty line:
    // "a\n\nb\n" gives "a", "", "b".
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

}  // namespace wintest
