// The real pipe, process and job steps: output read to the end, start
// failures, and the bound that ends a tool that never exits.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tool/running_tools.h"
#include "tool_start.h"
#include "win_test_support.h"

namespace {

constexpr uint32_t kLongLimitMs = 60000;
// A shutdown's wait also looks for tools by their path: these tests wait only
// for the tools this process started, so they name one nobody runs.
const std::wstring kNobodysTool = L"C:\\no such folder\\dfu-util.exe";

std::wstring standIn() { return L"\"" + wintest::programFolder() + L"stand_in_tool.exe\""; }

// One tool run as the tool runner makes it: pipe, start, close the write end,
// read 4095 bytes at a time until the read fails.
struct ToolRun {
    uint32_t startError = 0;
    std::string output;
    std::vector<uint32_t> chunks;
    DWORD endError = 0;  // GetLastError() of the read that failed
    bool expired = false;
    std::vector<DWORD> pids;                        // of "pid=N" lines, in the order read
    std::vector<platform::UniqueHandle> processes;  // opened as soon as their pid was read
    long long elapsedMs = 0;
};

// Opens every process named by a complete "pid=N\n" line not seen before, while
// it still runs.
void openNewPids(ToolRun& run) {
    std::size_t at = 0;
    std::size_t seen = 0;
    while ((at = run.output.find("pid=", at)) != std::string::npos) {
        std::size_t end = run.output.find('\n', at);
        if (end == std::string::npos) break;
        if (++seen > run.pids.size()) {
            DWORD pid = static_cast<DWORD>(std::stoul(run.output.substr(at + 4, end - at - 4)));
            run.pids.push_back(pid);
            platform::UniqueHandle process(
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
            if (process) run.processes.push_back(std::move(process));
        }
        at = end;
    }
}

// With `resetAfterPids` > 0 the job is released once that many pids were read,
// and the reading stops there (what runs on holds the pipe).
void runTool(ToolRun& run, std::wstring commandLine, uint32_t limitMs, std::size_t resetAfterPids = 0) {
    platform::UniqueHandle readEnd, writeEnd;
    ASSERT_EQ(platform::createPipe(readEnd, writeEnd), 0u);
    platform::ToolJob job;
    auto begin = std::chrono::steady_clock::now();
    run.startError = wintest::startToolOnceMoreOnWineFailure(commandLine, writeEnd.get(), limitMs, job);
    writeEnd.reset();
    if (run.startError != 0) {
        EXPECT_EQ(job.state(), nullptr) << "a failed start leaves the job empty";
        return;
    }
    char buffer[4096];
    uint32_t count = 0;
    while (platform::readFile(readEnd.get(), buffer, 4095, count) == 0) {
        run.chunks.push_back(count);
        run.output.append(buffer, count);
        openNewPids(run);
        if (resetAfterPids > 0 && run.pids.size() == resetAfterPids) {
            run.expired = job.expired();
            job.reset();
            wintest::passOnStartRetries(run.output);
            return;
        }
    }
    run.endError = GetLastError();
    wintest::passOnStartRetries(run.output);  // the stand-in's start of its grandchild
    run.elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    run.expired = job.expired();
}

bool endsWithin(HANDLE process, DWORD ms) { return WaitForSingleObject(process, ms) == WAIT_OBJECT_0; }

// Nobody reads during the fixed pauses: the buffer must hold what a tool
// prints meanwhile, or the tool stops mid-transfer.
TEST(ToolPipe, BothEndsAreInheritableAndTheBufferHoldsAMegabyte) {
    platform::UniqueHandle readEnd, writeEnd;
    ASSERT_EQ(platform::createPipe(readEnd, writeEnd), 0u);
    for (platform::Handle end : {readEnd.get(), writeEnd.get()}) {
        DWORD flags = 0;
        ASSERT_TRUE(GetHandleInformation(end, &flags));
        EXPECT_TRUE(flags & HANDLE_FLAG_INHERIT);
    }
    DWORD outBytes = 0, inBytes = 0;
    ASSERT_TRUE(GetNamedPipeInfo(writeEnd.get(), nullptr, &outBytes, &inBytes, nullptr));
    // A smaller buffer would block the write below, which has no reader.
    ASSERT_GE(inBytes, 1u << 20);
    std::string block(1000000, 'x');
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(writeEnd.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr))
        << "a write without a reader blocked or failed";
    EXPECT_EQ(written, block.size());
}

TEST(ToolProcess, OutputIsReadWholeUntilThePipeEnds) {
    struct Case {
        const wchar_t* arguments;
        std::string output;
        std::vector<uint32_t> chunks;  // empty: not checked
    };
    std::string bulk(10000, '\0');
    for (std::size_t i = 0; i < bulk.size(); ++i) bulk[i] = static_cast<char>('a' + i % 26);
    const Case cases[] = {
        {L"print \"banner\nline two\n\"", "banner\nline two\n", {16}},
        {L"bulk", bulk, {4095, 4095, 1810}},
        {L"zero", std::string("before\0after\n", 13), {13}},
        {L"silent", "", {}},
        // Standard error shares the pipe; the window is hidden.
        {L"startup", "flags=257 show=0\nstderr\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.arguments));
        ToolRun run;
        runTool(run, standIn() + L" " + c.arguments, kLongLimitMs);
        ASSERT_EQ(run.startError, 0u);
        EXPECT_EQ(run.output, c.output);
        if (!c.chunks.empty() || c.output.empty()) {
            EXPECT_EQ(run.chunks, c.chunks);
        }
        EXPECT_EQ(run.endError, static_cast<DWORD>(ERROR_BROKEN_PIPE));
        EXPECT_FALSE(run.expired);
    }
}

TEST(ToolProcess, StartFailuresReportTheSystemError) {
    wintest::TempDir dir;
    const struct {
        std::wstring commandLine;
        uint32_t error;
    } cases[] = {
        {L"\"" + dir.path() + L"dfu-util.exe\" -l", ERROR_FILE_NOT_FOUND},
        // Started by its path, a program in a missing folder is a missing path.
        {L"\"" + dir.path() + L"missing folder\\dfu-util.exe\" -l", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.commandLine));
        ToolRun run;
        runTool(run, c.commandLine, kLongLimitMs);
        EXPECT_EQ(run.startError, c.error);
    }
}

// A tool that never exits, or one that leaves a process holding its output,
// would block the reader for ever; the bound ends the whole job.
TEST(ToolJobBound, EndsEveryProcessOfTheRunWhenTimeIsUp) {
    const struct {
        const wchar_t* arguments;
        std::size_t pids;
    } cases[] = {{L"hang", 1}, {L"grandchild", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.arguments));
        uint32_t limitMs = 500;
        ToolRun run;
        runTool(run, standIn() + L" " + c.arguments, limitMs);
        if (run.startError == 0 && run.expired && run.pids.size() < c.pids) {
            // On a loaded machine the stand-in (and its grandchild) can take
            // longer to start than the short bound: once more with a bound any
            // start fits in. A bound that fires early fails that run too.
            std::fprintf(stderr,
                         "retry: the %u ms bound ended the stand-in (%s) before it had started; once more with "
                         "10000 ms\n",
                         limitMs, wintest::toUtf8(c.arguments).c_str());
            limitMs = 10000;
            run = ToolRun{};
            runTool(run, standIn() + L" " + c.arguments, limitMs);
        }
        ASSERT_EQ(run.startError, 0u);
        EXPECT_TRUE(run.expired);
        EXPECT_EQ(run.endError, static_cast<DWORD>(ERROR_BROKEN_PIPE));
        EXPECT_GE(run.elapsedMs, limitMs - 50);
        EXPECT_LT(run.elapsedMs, limitMs + 9500);
        ASSERT_EQ(run.pids.size(), c.pids) << run.output;
        ASSERT_EQ(run.processes.size(), c.pids);
        for (const platform::UniqueHandle& process : run.processes) {
            ASSERT_TRUE(endsWithin(process.get(), 5000));
            DWORD code = 0;
            GetExitCodeProcess(process.get(), &code);
            EXPECT_EQ(code, static_cast<DWORD>(ERROR_TIMEOUT));
        }
    }
}

// Nothing but the bound ends a tool, which may be writing a device's
// firmware: releasing its job leaves it running, and so does the end of the
// process that started it. A shutdown can wait for it.
TEST(ToolJobBound, ReleasingTheJobOrEndingTheStarterLeavesTheToolRunning) {
    ToolRun released;
    runTool(released, standIn() + L" hang", kLongLimitMs, 1);
    ASSERT_EQ(released.processes.size(), 1u) << released.output;
    EXPECT_FALSE(endsWithin(released.processes[0].get(), 1000));
    EXPECT_EQ(waitForTools(kNobodysTool, 100), platform::WaitResult::TimedOut)
        << "a running tool is waited for";

    // A process that starts the tool and ends at once, as the service does
    // after a stop.
    wintest::Captured starter =
        wintest::runCaptured(L"\"" + wintest::programFolder() + L"tool_starter.exe\" " + standIn() + L" hang");
    ASSERT_EQ(starter.exitCode, 0u) << starter.output;
    // A line about a start made once more may come first.
    std::size_t pidAt = starter.output.find("pid=");
    ASSERT_NE(pidAt, std::string::npos) << starter.output;
    HANDLE orphan =
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, std::stoul(starter.output.substr(pidAt + 4)));
    ASSERT_NE(orphan, nullptr) << "the tool ended with the process that started it";
    EXPECT_FALSE(endsWithin(orphan, 1000));
    TerminateProcess(orphan, 0);
    CloseHandle(orphan);

    HANDLE tool = OpenProcess(PROCESS_TERMINATE, FALSE, released.pids[0]);
    ASSERT_NE(tool, nullptr);
    TerminateProcess(tool, 0);
    CloseHandle(tool);
    EXPECT_EQ(waitForTools(kNobodysTool, 5000), platform::WaitResult::Ended)
        << "an ended tool is still waited for";
}

TEST(ToolJobBound, ATimelyRunIsNotMarkedExpired) {
    ToolRun run;
    runTool(run, standIn() + L" print done", 5000);
    EXPECT_EQ(run.output, "done");
    EXPECT_FALSE(run.expired);
}

TEST(ToolHandles, NoHandleIsLeftOpenOnAnyPath) {
    long before = wintest::openHandleCount();
    ASSERT_GT(before, 0);
    {
        ToolRun finished, missing, bounded;
        runTool(finished, standIn() + L" print x", kLongLimitMs);
        runTool(missing, L"\"C:\\no such folder\\dfu-util.exe\" -l", kLongLimitMs);
        runTool(bounded, standIn() + L" grandchild", 300);
        EXPECT_TRUE(bounded.expired);
    }  // the processes opened by the test are closed here
    // The list of running tools lets go of ended ones when it is next consulted.
    EXPECT_EQ(waitForTools(kNobodysTool, 5000), platform::WaitResult::Ended);
    EXPECT_EQ(wintest::openHandleCount(), before);
}

// The tool inherits its own pipe and nothing else this process holds
// inheritable: another run's pipe ends as soon as its own writers are gone,
// however long this tool runs.
TEST(ToolHandles, TheToolInheritsOnlyItsOwnPipe) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE otherRead = nullptr;
    HANDLE otherWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&otherRead, &otherWrite, &inheritable, 0));
    platform::UniqueHandle otherReadEnd(otherRead), otherWriteEnd(otherWrite);
    platform::UniqueHandle readEnd, writeEnd;
    ASSERT_EQ(platform::createPipe(readEnd, writeEnd), 0u);
    platform::ToolJob job;
    std::wstring commandLine = standIn() + L" hang";
    ASSERT_EQ(wintest::startToolOnceMoreOnWineFailure(commandLine, writeEnd.get(), 5000, job), 0u);
    writeEnd.reset();
    otherWriteEnd.reset();

    char byte = 0;
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(otherReadEnd.get(), &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    EXPECT_FALSE(job.expired()) << "the other pipe ended only when the bound ended the tool";

    // The tool itself runs on until the bound ends it.
    char buffer[4096];
    uint32_t read = 0;
    while (platform::readFile(readEnd.get(), buffer, 4095, read) == 0) continue;
    EXPECT_TRUE(job.expired());
}

// PATH holds only the tool's folder, System32 and the Windows folder, so a
// library the tool lacks is never looked for in a folder a user may write;
// every other variable reaches it unchanged.
TEST(ToolEnvironment, PathIsTheToolsFolderSystem32AndWindowsTheRestStays) {
    auto folderOf = [](UINT(WINAPI * read)(LPWSTR, UINT)) {
        wchar_t folder[MAX_PATH];
        return std::wstring(folder, read(folder, MAX_PATH));
    };
    wintest::TempDir dir(L"z48 env");
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"dfu-util.exe"));
    const std::wstring expected = dir.path().substr(0, dir.path().size() - 1) + L";" +
                                  folderOf(GetSystemDirectoryW) + L";" + folderOf(GetSystemWindowsDirectoryW);
    // A PATH that leads elsewhere first, and a variable of the caller's own.
    wchar_t oldPath[32768];
    DWORD oldLength = GetEnvironmentVariableW(L"PATH", oldPath, 32768);
    const std::wstring old(oldPath, oldLength < 32768 ? oldLength : 0);
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (L"C:\\users\\Public;" + old).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"Z48_MARK", L"kept as it is"));

    ToolRun run;
    runTool(run, L"\"" + dir.path() + L"dfu-util.exe\" environment", kLongLimitMs);
    SetEnvironmentVariableW(L"PATH", old.c_str());
    SetEnvironmentVariableW(L"Z48_MARK", nullptr);
    ASSERT_EQ(run.startError, 0u);
    EXPECT_EQ(run.output, "PATH=" + wintest::toUtf8(expected) + "\nZ48_MARK=kept as it is\npaths=1\n");
}

}  // namespace
