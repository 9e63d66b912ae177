// Tools found by their image path, whoever started them: the steps a new run
// and a shutdown take for a dfu-util.exe an earlier process left running; and
// the service's own executable, as the wait for a stopped service finds it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tool/running_tools.h"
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
    // The path as the service spells it may differ in case from the one started.
    ASSERT_EQ(platform::findToolProcesses(upper(tool), found), 0u);
    ASSERT_EQ(found.size(), 1u);
    const platform::ToolProcess& running = found[0];
    EXPECT_NE(running.id, 0u);
    uint64_t now = platform::currentTime();
    EXPECT_LE(running.startedAt, now);
    EXPECT_GT(running.startedAt, now - 60ull * 10000000) << "its start time, not the epoch";

    std::vector<platform::ToolProcess> elsewhere;
    ASSERT_EQ(platform::findToolProcesses(dir.path() + L"other\\dfu-util.exe", elsewhere), 0u);
    EXPECT_TRUE(elsewhere.empty());

    uint64_t before = platform::tickMs();
    EXPECT_EQ(platform::waitForProcesses({running.process.get()}, 200), platform::WaitResult::TimedOut);
    EXPECT_GE(platform::tickMs() - before, 150u);  // the clock counts the time waited (Wine ticks in ~16 ms)
    // A shutdown's wait counts it though this process never started it.
    EXPECT_EQ(waitForTools(tool, 100), platform::WaitResult::TimedOut);

    platform::keepSystemAwake(true);
    EXPECT_EQ(platform::endProcess(running.process.get(), ERROR_TIMEOUT), 0u);
    EXPECT_EQ(platform::waitForProcesses({running.process.get()}, 10000), platform::WaitResult::Ended);
    platform::keepSystemAwake(false);
    DWORD exitCode = 0;
    ASSERT_TRUE(GetExitCodeProcess(running.process.get(), &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ERROR_TIMEOUT));

    std::vector<platform::ToolProcess> after;
    ASSERT_EQ(platform::findToolProcesses(tool, after), 0u);
    EXPECT_TRUE(after.empty());
    EXPECT_EQ(waitForTools(tool, 0), platform::WaitResult::Ended);
    other.finish(10000);
}

// The path of `path` through Wine's Z: drive (the Unix root): another spelling
// of the same file. Empty on Windows, or when Wine cannot tell.
std::wstring throughUnixRoot(const std::wstring& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    UnixName unixName = nullptr;
    static_assert(sizeof unixName == sizeof found);
    std::memcpy(&unixName, &found, sizeof found);
    if (unixName == nullptr) return {};
    char* name = unixName(path.c_str());
    if (name == nullptr) return {};
    std::wstring result = L"Z:";
    for (const char* c = name; *c != '\0'; ++c) result += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

std::wstring shortPathOf(const std::wstring& path) {
    std::wstring result(MAX_PATH, L'\0');
    DWORD size = GetShortPathNameW(path.c_str(), &result[0], MAX_PATH);
    if (size == 0 || size >= MAX_PATH) return {};
    result.resize(size);
    return result;
}

// The tool is known by its file: started through a hard link, or through
// another spelling of its path, it is the folder's tool; another file of the
// same name is not.
TEST(ToolProcesses, TheToolIsKnownByItsFileNotByItsPathText) {
    wintest::TempDir dir(L"z48 tool identity");
    const std::wstring tool = dir / L"dfu-util.exe";
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", tool));
    ASSERT_TRUE(CreateDirectoryW((dir / L"links").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir / L"copy").c_str(), nullptr));
    const std::wstring link = dir / L"links\\dfu-util.exe";
    ASSERT_TRUE(CreateHardLinkW(link.c_str(), tool.c_str(), nullptr)) << GetLastError();
    const std::wstring copy = dir / L"copy\\dfu-util.exe";
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", copy));

    struct Case {
        const char* name;
        std::wstring started;  // the path the process is started by
        bool found;
    };
    std::vector<Case> cases = {
        {"a hard link", link, true},
        {"another file of that name", copy, false},
    };
    if (std::wstring shortPath = shortPathOf(tool); !shortPath.empty() && shortPath != tool)
        cases.push_back({"the short path", shortPath, true});
    if (std::wstring unixRoot = throughUnixRoot(tool); !unixRoot.empty())
        cases.push_back({"the path through Wine's Z: drive", unixRoot, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::RunningProgram other;
        ASSERT_TRUE(other.start(L"\"" + c.started + L"\" hang"));
        // Wine shows a process a moment after its creation: look through the
        // path it was started by until it shows, then through the folder's.
        std::vector<platform::ToolProcess> found;
        for (int tries = 0; tries < 100 && found.empty(); ++tries) {
            if (tries > 0) Sleep(100);
            ASSERT_EQ(platform::findToolProcesses(c.started, found), 0u);
        }
        ASSERT_EQ(found.size(), 1u) << "the started process never showed";
        found.clear();
        ASSERT_EQ(platform::findToolProcesses(tool, found), 0u);
        EXPECT_EQ(found.size(), c.found ? 1u : 0u);
        other.finish(0);
    }
}

// A tool found is opened to be queried and waited for only: the right to end
// it is asked for when it is ended. The service's wait at a shutdown ends only
// once every tool has ended.
TEST(ToolProcesses, FoundWithTheLeastRightsAndWaitedForAllTogether) {
    wintest::TempDir dir(L"z48 tool rights");
    const std::wstring tool = dir / L"dfu-util.exe";
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", tool));
    wintest::RunningProgram first, second;
    ASSERT_TRUE(first.start(L"\"" + tool + L"\" hang"));
    ASSERT_TRUE(second.start(L"\"" + tool + L"\" hang"));

    std::vector<platform::ToolProcess> found;
    ASSERT_EQ(platform::findToolProcesses(tool, found), 0u);
    ASSERT_EQ(found.size(), 2u) << "both tools, found by this process's own account";
    EXPECT_FALSE(TerminateProcess(found[0].process.get(), 1)) << "the handle may end the process";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // The first ends while the wait goes on: the wait goes on for the second.
    std::thread ender([&found] {
        Sleep(300);
        platform::endProcess(found[0].process.get(), ERROR_TIMEOUT);
    });
    EXPECT_EQ(waitForTools(tool, 2000), platform::WaitResult::TimedOut) << "one tool still runs";
    ender.join();
    ASSERT_EQ(platform::waitForProcesses({found[0].process.get()}, 10000), platform::WaitResult::Ended);
    ASSERT_EQ(platform::endProcess(found[1].process.get(), ERROR_TIMEOUT), 0u);
    EXPECT_EQ(waitForTools(tool, 10000), platform::WaitResult::Ended);
    first.finish(0);
    second.finish(0);
}

// The service's own executable is found by its file whoever runs it, and the
// process that looks (`uninstall`, run from that same file) is never among
// those found.
TEST(ToolProcesses, TheProcessesOfAFileAreFoundButNeverTheOneThatLooks) {
    wintest::TempDir dir(L"z48 service processes");
    const std::wstring service = dir / L"svc.exe";
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", service));
    wintest::RunningProgram running;
    ASSERT_TRUE(running.start(L"\"" + service + L"\" hang"));
    std::vector<platform::ToolProcess> found;
    for (int tries = 0; tries < 100 && found.empty(); ++tries) {
        if (tries > 0) Sleep(100);
        ASSERT_EQ(platform::findProcessesOf(service, found), 0u);
    }
    ASSERT_EQ(found.size(), 1u) << "the started process never showed";
    EXPECT_EQ(platform::waitForProcesses({found[0].process.get()}, 0), platform::WaitResult::TimedOut);
    running.finish(0);

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::vector<platform::ToolProcess> selves;
    ASSERT_EQ(platform::findProcessesOf(self, selves), 0u);
    for (const platform::ToolProcess& process : selves) EXPECT_NE(process.id, GetCurrentProcessId());
}

}  // namespace
