// The DFU tool's environment: PATH holds only its own folder, System32 and
// the Windows folder, so a library it lacks is never looked for in a folder a
// user may write; every other variable reaches it unchanged.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "win_test_support.h"

namespace {

std::wstring systemFolder(UINT(WINAPI* read)(LPWSTR, UINT)) {
    wchar_t folder[MAX_PATH];
    UINT length = read(folder, MAX_PATH);
    return std::wstring(folder, length);
}

// Starts the stand-in tool as the tool runner does and returns what it printed.
std::string runTool(std::wstring commandLine) {
    platform::UniqueHandle readEnd, writeEnd;
    EXPECT_TRUE(platform::createPipe(readEnd, writeEnd));
    platform::ToolJob job;
    EXPECT_EQ(platform::startTool(commandLine, writeEnd.get(), 60000, job), 0u);
    writeEnd.reset();
    std::string output;
    char buffer[4096];
    uint32_t count = 0;
    while (platform::readFile(readEnd.get(), buffer, sizeof buffer, count)) output.append(buffer, count);
    return output;
}

TEST(ToolEnvironment, PathIsTheToolsFolderSystem32AndWindowsTheRestStays) {
    wintest::TempDir dir(L"z48 env");
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"dfu-util.exe"));
    const std::wstring folder = dir.path().substr(0, dir.path().size() - 1);
    const std::wstring expected =
        folder + L";" + systemFolder(GetSystemDirectoryW) + L";" + systemFolder(GetSystemWindowsDirectoryW);
    // A PATH that leads elsewhere first, and a variable of the caller's own.
    wchar_t oldPath[32768];
    DWORD oldLength = GetEnvironmentVariableW(L"PATH", oldPath, 32768);
    ASSERT_TRUE(
        SetEnvironmentVariableW(L"PATH", (L"C:\\users\\Public;" + std::wstring(oldPath, oldLength)).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"Z48_MARK", L"kept as it is"));

    std::string output = runTool(L"\"" + dir.path() + L"dfu-util.exe\" environment");
    EXPECT_EQ(output, "PATH=" + wintest::toUtf8(expected) + "\nZ48_MARK=kept as it is\npaths=1\n");

    SetEnvironmentVariableW(L"PATH", std::wstring(oldPath, oldLength).c_str());
    SetEnvironmentVariableW(L"Z48_MARK", nullptr);
}

}  // namespace
