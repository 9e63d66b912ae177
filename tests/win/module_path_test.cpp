// The running executable's path through GetModuleFileNameW.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/module_path.h"
#include "platform/platform.h"

namespace {

// Checks the executable-path call three ways: with a buffer big enough for the whole path, with
// buffers that cut it, and against GetModuleFileNameW itself. lower and endsWith compare a path's
// end without regard to case.
std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The size check comes first, so a tail longer than the text gives false before substr could be
// given a start past the end.
bool endsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && lower(text.substr(text.size() - tail.size())) == lower(tail);
}

TEST(ModuleFileName, CopiesTheWholePathWhenItFits) {
    // The buffer is filled with '#' rather than zeros, so finding L'\0' at buffer[length] shows
    // the call wrote the terminator itself.
    std::vector<wchar_t> buffer(1024, L'#');
    uint32_t length = platform::getModuleFileName(buffer.data(), 1024);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, 1024u);
    EXPECT_EQ(buffer[length], L'\0');
    std::wstring path(buffer.data(), length);
    EXPECT_EQ(std::wcslen(buffer.data()), length);
    EXPECT_TRUE(endsWith(path, L"\\win_platform_tests.exe")) << path.c_str();
    // A ':' second means a drive-letter path such as "C:\...".
    EXPECT_EQ(path[1], L':');
}

TEST(ModuleFileName, ACutPathReturnsTheBufferSize) {
    std::vector<wchar_t> full(1024);
    uint32_t length = platform::getModuleFileName(full.data(), 1024);
    ASSERT_GT(length, 10u);
    // Each size cuts the path. With size equal to the path's own length there is no room left for
    // the terminator, so the result is still the size: a 40-character path in a 40-slot buffer
    // returns 40.
    for (uint32_t size : {1u, 10u, length}) {
        SCOPED_TRACE(size);
        // The one extra slot keeps its '#' only if nothing past size was written.
        std::vector<wchar_t> buffer(size + 1, L'#');
        EXPECT_EQ(platform::getModuleFileName(buffer.data(), size), size);
        // What was copied is the path's start; nothing past the buffer is touched.
        EXPECT_EQ(buffer[size], L'#');
        // The last copied slot holds the terminator, so only size - 1 characters can match the
        // full path; at size 1 there is no prefix to compare.
        if (size > 1) {
            EXPECT_EQ(std::wstring(buffer.data(), size - 1), std::wstring(full.data(), size - 1));
        }
    }
}

TEST(ModulePath, ReturnsTheFullPath) {
    // 32768 is the longest path Windows allows, so length here covers the whole path.
    std::vector<wchar_t> full(32768);
    uint32_t length = GetModuleFileNameW(nullptr, full.data(), 32768);
    EXPECT_EQ(platform::modulePath(), std::wstring(full.data(), length));
}

}  // namespace
