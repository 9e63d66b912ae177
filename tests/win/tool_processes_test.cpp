// Tools found by their image path, whoever started them: the steps a new run
// and a shutdown take for a dfu-util.exe an earlier process left running.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "win_test_support.h"

namespace {

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

TEST(ToolProcesses, ARunningToolIsFoundByItsPathWaitedForAndEnded) {
    wintest::TempDir dir;
    const std::wstring tool = dir.path() + L"dfu-util.exe";
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", tool));
    // Started by somebody else, as an earlier process of the service would have.
    wintest::RunningProgram other;
    ASSERT_TRUE(other.start(L"\"" + tool + L"\" hang"));

    std::vector<platform::ToolProcess> found;
    uint32_t error = 0;
    // The path as the service spells it may differ in case from the one started.
    ASSERT_TRUE(platform::findToolProcesses(upper(tool), found, error)) << error;
    ASSERT_EQ(found.size(), 1u);
    const platform::ToolProcess& running = found[0];
    EXPECT_NE(running.id, 0u);
    uint64_t now = platform::currentTime();
    EXPECT_LE(running.startedAt, now);
    EXPECT_GT(running.startedAt, now - 60ull * 10000000) << "its start time, not the epoch";

    std::vector<platform::ToolProcess> elsewhere;
    ASSERT_TRUE(platform::findToolProcesses(dir.path() + L"other\\dfu-util.exe", elsewhere, error));
    EXPECT_TRUE(elsewhere.empty());

    uint64_t before = platform::tickMs();
    EXPECT_EQ(platform::waitForProcess(running.process.get(), 200), platform::WaitResult::TimedOut);
    EXPECT_GE(platform::tickMs() - before, 150u);  // the clock counts the time waited (Wine ticks in ~16 ms)
    // A shutdown's wait counts it though this process never started it.
    EXPECT_EQ(platform::waitForTools(tool, 100), platform::WaitResult::TimedOut);

    platform::keepSystemAwake(true);
    EXPECT_TRUE(platform::endProcess(running.process.get(), ERROR_TIMEOUT));
    EXPECT_EQ(platform::waitForProcess(running.process.get(), 10000), platform::WaitResult::Ended);
    platform::keepSystemAwake(false);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(running.process.get(), &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_TIMEOUT));

    std::vector<platform::ToolProcess> after;
    ASSERT_TRUE(platform::findToolProcesses(tool, after, error));
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(platform::waitForTools(tool, 0), platform::WaitResult::Ended);
    other.finish(10000);
}

}  // namespace
