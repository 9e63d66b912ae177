// Package paths, up to the longest path the system allows, through
// getVersionFromFile, and the hand-written matcher against std::regex.
//
// Input: two header bytes, then the path. The first byte's low bit chooses how
// the path is read: one character per byte (even) or 16-bit little-endian
// characters (odd), whose high byte the narrowing drops. A second byte from
// 0xF0 up asks for (byte - 0xEF) runs of 2048 characters of directory names,
// put in place of the path's first '*' (or in front), so paths reach the
// 32 767 characters the system allows; any lower byte adds nothing, which
// keeps most inputs short and the fuzzer fast.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <utility>

#include "engine/update_device.h"
#include "fuzz_support.h"
#include "packages/version.h"

namespace {

constexpr std::size_t kLongestPath = 32767;
constexpr std::size_t kFillerRun = 2048;
constexpr uint8_t kFirstFillerByte = 0xF0;
// std::regex recurses once per character: compare only on short texts.
constexpr std::size_t kRegexLimit = 64;
const std::string kPrefix = "orvo-vantorz48-";

std::wstring pathOf(const uint8_t* data, std::size_t size, bool wide, std::size_t fillerRuns) {
    std::wstring text;
    if (wide) {
        text.reserve(size / 2);
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            text += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        }
    } else {
        text = fuzz::decoded(data, size);
    }
    static const std::wstring directories = [] {
        std::wstring names;
        while (names.size() < kLongestPath) names += L"Program Files\\";
        return names;
    }();
    const std::size_t fillerSize = std::min(fillerRuns * kFillerRun, kLongestPath);
    const std::size_t star = text.find(L'*');
    const std::size_t cut = star == std::wstring::npos ? 0 : star;
    const std::size_t resume = star == std::wstring::npos ? 0 : star + 1;
    // Built in one allocation: long paths are most of this target's cost.
    std::wstring path;
    path.reserve(std::min(text.size() + fillerSize, kLongestPath));
    path.append(text, 0, cut);
    path.append(directories, 0, fillerSize);
    path.append(text, resume, std::wstring::npos);
    if (path.size() > kLongestPath) path.resize(kLongestPath);
    return path;
}

// The same narrowing the system applies before matching: the low byte.
std::string narrowed(const std::wstring& path) {
    std::string narrow;
    narrow.reserve(path.size());
    for (wchar_t c : path) narrow += static_cast<char>(static_cast<uint32_t>(c) & 0xFF);
    return narrow;
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// prefix, the group (no line end), one character that is not a line end, "dfu".
bool matchesAt(const std::string& narrow, std::size_t at, const std::string& captured) {
    const std::size_t dot = at + kPrefix.size() + captured.size();
    return dot + 4 <= narrow.size() && !isLineEnd(narrow[dot]) && narrow.compare(dot + 1, 3, "dfu") == 0;
}

void checkMatcher(const std::string& narrow, bool matched, const std::string& captured) {
    if (matched) {
        fuzz::check(captured.find_first_of("\r\n") == std::string::npos, "line end in the group");
        std::size_t at = narrow.find(kPrefix);
        while (at != std::string::npos &&
               !(narrow.compare(at + kPrefix.size(), captured.size(), captured) == 0 &&
                 matchesAt(narrow, at, captured))) {
            at = narrow.find(kPrefix, at + 1);
        }
        fuzz::check(at != std::string::npos, "captured text is not followed by one character and dfu");
    }
    if (narrow.size() > kRegexLimit) return;
    static const std::regex pattern("orvo-vantorz48-(.*).dfu");
    std::smatch match;
    const bool regexMatched = std::regex_search(narrow, match, pattern);
    fuzz::check(matched == regexMatched, "matcher and std::regex disagree on a match");
    if (matched) fuzz::check(captured == match[1].str(), "matcher and std::regex capture differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    fuzz::quietWorld();
    const std::size_t fillerRuns = data[1] >= kFirstFillerByte ? data[1] - kFirstFillerByte + 1 : 0;
    std::wstring path = pathOf(data + 2, size - 2, (data[0] & 1) != 0, fillerRuns);
    const std::string narrow = narrowed(path);

    UpdateDevice device;
    const int32_t result = device.getVersionFromFile(std::move(path));
    fuzz::check(result == 1 || result == -1, "result other than 1 or -1");
    if (result == 1) {
        fuzz::check(narrow.find(kPrefix) != std::string::npos, "version found without the prefix");
    } else {
        fuzz::check(device.targetVersion.empty(), "target version set on a miss");
    }

    std::string captured;
    const bool matched = matchPackagePattern(narrow, captured);
    fuzz::check(matched == (result == 1), "matcher and getVersionFromFile disagree");
    if (matched) {
        fuzz::check(device.targetVersion == platform::ansiToWide(captured.data(), captured.size()),
                    "target version is not the captured text");
    }
    checkMatcher(narrow, matched, captured);
    return 0;
}
