// Tools found by their facts, whoever started them: the steps a new run and a
// shutdown take for a dfu-util.exe an earlier process left running, the facts
// the system gives of a process and a file, and the decision made on them;
// and the service's own executable, as the wait for a stopped service finds it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "system_skips.h"
#include "tool/running_tools.h"
#include "tool/tool_match.h"
#include "tool/tool_processes.h"
#include "tool_start.h"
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

    std::vector<ToolProcess> found;
    // The path as the service spells it may differ in case from the one started.
    ASSERT_EQ(findToolProcesses(upper(tool), found), 0u);
    ASSERT_EQ(found.size(), 1u);
    const ToolProcess& running = found[0];
    EXPECT_NE(running.id, 0u);
    uint64_t now = platform::currentTime();
    EXPECT_LE(running.startedAt, now);
    EXPECT_GT(running.startedAt, now - 60ull * 10000000) << "its start time, not the epoch";

    std::vector<ToolProcess> elsewhere;
    ASSERT_EQ(findToolProcesses(dir.path() + L"other\\dfu-util.exe", elsewhere), 0u);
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

    std::vector<ToolProcess> after;
    ASSERT_EQ(findToolProcesses(tool, after), 0u);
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
        std::vector<ToolProcess> found;
        for (int tries = 0; tries < 100 && found.empty(); ++tries) {
            if (tries > 0) Sleep(100);
            ASSERT_EQ(findToolProcesses(c.started, found), 0u);
        }
        ASSERT_EQ(found.size(), 1u) << "the started process never showed";
        found.clear();
        ASSERT_EQ(findToolProcesses(tool, found), 0u);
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

    std::vector<ToolProcess> found;
    ASSERT_EQ(findToolProcesses(tool, found), 0u);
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
    std::vector<ToolProcess> found;
    for (int tries = 0; tries < 100 && found.empty(); ++tries) {
        if (tries > 0) Sleep(100);
        ASSERT_EQ(findProcessesOf(service, found), 0u);
    }
    ASSERT_EQ(found.size(), 1u) << "the started process never showed";
    EXPECT_EQ(platform::waitForProcesses({found[0].process.get()}, 0), platform::WaitResult::TimedOut);
    running.finish(0);

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::vector<ToolProcess> selves;
    ASSERT_EQ(findProcessesOf(self, selves), 0u);
    for (const ToolProcess& process : selves) EXPECT_NE(process.id, GetCurrentProcessId());
}

// A file is known by its 128-bit id where the file system answers one (Wine
// does, as NTFS and ReFS do); hard links share it, a copy has its own.
TEST(FileIdentities, TheFileIdIsReadWhereTheSystemAnswersIt) {
    wintest::TempDir dir(L"z48 file ids");
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"dfu-util.exe", "x"));
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"copy.exe", "x"));
    ASSERT_TRUE(CreateHardLinkW((dir / L"link.exe").c_str(), (dir / L"dfu-util.exe").c_str(), nullptr))
        << GetLastError();
    platform::FileIdentity tool, link, copy;
    ASSERT_EQ(platform::fileIdentity(dir / L"dfu-util.exe", tool), 0u);
    ASSERT_EQ(platform::fileIdentity(upper(dir / L"link.exe"), link), 0u);
    ASSERT_EQ(platform::fileIdentity(dir / L"copy.exe", copy), 0u);
    EXPECT_EQ(tool.kind, platform::FileIdentity::Id128)
        << "the 64-bit index was read where the 128-bit id is answered";
    EXPECT_EQ(sameFile(tool, link), SameFile::Yes);
    EXPECT_EQ(sameFile(tool, copy), SameFile::No);
    uint32_t missing = platform::fileIdentity(dir / L"missing.exe", copy);
    EXPECT_TRUE(missing == ERROR_FILE_NOT_FOUND || missing == ERROR_PATH_NOT_FOUND) << missing;
}

// Starts the stand-in tool as `tool`, as the service starts its own, running
// until it is ended; `job` holds it, `readEnd` its output. 0, or the error.
uint32_t startHangingTool(const std::wstring& tool, platform::UniqueHandle& readEnd, platform::ToolJob& job) {
    if (!wintest::copyHelper(L"stand_in_tool.exe", tool)) return ERROR_FILE_NOT_FOUND;
    platform::UniqueHandle writeEnd;
    if (uint32_t error = platform::createPipe(readEnd, writeEnd)) return error;
    std::wstring commandLine = L"\"" + tool + L"\" hang";
    return wintest::startToolOnceMoreOnWineFailure(commandLine, writeEnd.get(), 60000, job);
}

// The tool the service starts is told by the same facts a later look finds:
// its id and creation time as the job keeps them, this account, its file.
TEST(ToolProcesses, AStartedToolIsListedWithTheFactsItIsKnownBy) {
    wintest::TempDir dir(L"z48 tool facts");
    const std::wstring tool = dir / L"dfu-util.exe";
    platform::UniqueHandle readEnd;
    platform::ToolJob job;
    ASSERT_EQ(startHangingTool(tool, readEnd, job), 0u);
    const platform::ProcessStart started = job.tool();
    EXPECT_NE(started.id, 0u);
    EXPECT_NE(started.startedAt, 0u);

    std::wstring own;
    ASSERT_EQ(platform::ownAccount(own), 0u);
    EXPECT_EQ(own.rfind(L"S-1-5-", 0), 0u) << wintest::toUtf8(own);
    platform::FileIdentity file;
    ASSERT_EQ(platform::fileIdentity(tool, file), 0u);
    // Asked for by its id alone, as a remembered tool is, and by its name.
    for (const std::wstring& name : {std::wstring(L"no-such-name.exe"), std::wstring(L"DFU-UTIL.EXE")}) {
        std::vector<platform::ProcessFacts> facts;
        ASSERT_EQ(
            platform::listProcesses(
                name, name == L"no-such-name.exe" ? std::vector<uint32_t>{started.id} : std::vector<uint32_t>{},
                facts),
            0u);
        auto it = std::find_if(facts.begin(), facts.end(),
                               [&](const platform::ProcessFacts& f) { return f.id == started.id; });
        ASSERT_NE(it, facts.end()) << wintest::toUtf8(name);
        EXPECT_EQ(it->startedAt, started.startedAt);
        EXPECT_EQ(it->account, own);
        EXPECT_EQ(it->name, L"dfu-util.exe");
        EXPECT_EQ(sameFile(it->image, file), SameFile::Yes);
        EXPECT_FALSE(it->ended);
        EXPECT_EQ(matchTool(*it, OwnTool{tool, file, own, started}), ToolMatch::Ours);
        EXPECT_EQ(matchTool(*it, OwnTool{tool, file, L"S-1-5-21-1-2-3-1001", std::nullopt}), ToolMatch::NotOurs)
            << "a process of another account";
    }
    std::vector<ToolProcess> found;
    ASSERT_EQ(findToolProcesses(tool, found), 0u);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].proven);
    EXPECT_EQ(platform::endProcess(found[0].process.get(), ERROR_TIMEOUT), 0u);
    EXPECT_EQ(platform::waitForProcesses({found[0].process.get()}, 10000), platform::WaitResult::Ended);
    job.reset();
}

// An upgrade renames a tool file in use and writes the new one in its place.
// The running tool is then known by the start the service remembers: on
// Windows its image is the renamed file, no longer the folder's tool.
void checkARenamedToolIsTheServicesOwn(const wintest::TempDir& dir) {
    const std::wstring tool = dir / L"dfu-util.exe";
    platform::UniqueHandle readEnd;
    platform::ToolJob job;
    ASSERT_EQ(startHangingTool(tool, readEnd, job), 0u);
    const platform::ProcessStart started = job.tool();
    ASSERT_TRUE(MoveFileExW(tool.c_str(), (dir / L"dfu-util.exe.old").c_str(), 0)) << GetLastError();
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", tool));

    std::wstring own;
    ASSERT_EQ(platform::ownAccount(own), 0u);
    platform::FileIdentity file;
    ASSERT_EQ(platform::fileIdentity(tool, file), 0u);
    std::vector<platform::ProcessFacts> facts;
    ASSERT_EQ(platform::listProcesses(L"dfu-util.exe", {started.id}, facts), 0u);
    auto it = std::find_if(facts.begin(), facts.end(),
                           [&](const platform::ProcessFacts& f) { return f.id == started.id; });
    ASSERT_NE(it, facts.end());
    std::printf("the renamed tool's image reads as %s\n", wintest::toUtf8(it->imagePath).c_str());
    EXPECT_EQ(matchTool(*it, OwnTool{tool, file, own, started}), ToolMatch::Ours);
    // Wine gives the path as the process was started, which now names the new file.
    if (!wintest::underWine()) {
        EXPECT_EQ(matchTool(*it, OwnTool{tool, file, own, std::nullopt}), ToolMatch::NotOurs)
            << "the image is the renamed file";
    }
    EXPECT_EQ(platform::endProcess(it->process.get(), ERROR_TIMEOUT), 0u);
    EXPECT_EQ(platform::waitForProcesses({it->process.get()}, 10000), platform::WaitResult::Ended);
    job.reset();
}

TEST(ToolProcesses, ARenamedToolIsTheServicesOwnByTheStartRemembered) {
    wintest::TempDir dir(L"z48 tool renamed");
    checkARenamedToolIsTheServicesOwn(dir);
}

// The root of the first fixed volume formatted ReFS (a Dev Drive is one), or
// empty when this PC has none.
std::wstring reFsVolume() {
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'C'; letter <= L'Z'; ++letter) {
        if (!(drives & (1u << (letter - L'A')))) continue;
        const std::wstring root = std::wstring(1, letter) + L":\\";
        if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED) continue;
        wchar_t fileSystem[MAX_PATH + 1] = {};
        if (GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                  MAX_PATH + 1) &&
            std::wstring(fileSystem) == L"ReFS")
            return root;
    }
    return L"";
}

// ReFS gives every file a 128-bit id; the 64-bit index it answers besides is
// not unique there. The tool the service starts is known on it by the whole
// id, a copy is another file, and a renamed tool is still the service's own.
TEST(ToolProcesses, OnReFsTheToolIsKnownByItsWholeFileId) {
    WINTEST_WINDOWS_ONLY(
        "Wine has no ReFS volume; FileIdentities.TheFileIdIsReadWhereTheSystemAnswersIt reads the 128-bit id "
        "of "
        "its own files");
    const std::wstring volume = reFsVolume();
    if (volume.empty()) {
        GTEST_SKIP()
            << "no ReFS volume or Dev Drive on this PC: make one (Settings, System, Storage, Disks and "
               "volumes, Create Dev Drive) to check the tool's identity on it";
    }
    std::printf("the ReFS volume: %s\n", wintest::toUtf8(volume).c_str());
    wintest::TempDir dir(L"z48 refs tool", volume);
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"dfu-util.exe"));
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"copy.exe"));
    platform::FileIdentity tool, copy;
    ASSERT_EQ(platform::fileIdentity(dir / L"dfu-util.exe", tool), 0u);
    ASSERT_EQ(platform::fileIdentity(dir / L"copy.exe", copy), 0u);
    EXPECT_EQ(tool.kind, platform::FileIdentity::Id128) << "ReFS answers FILE_ID_INFO";
    EXPECT_EQ(sameFile(tool, copy), SameFile::No);
    ASSERT_TRUE(DeleteFileW((dir / L"dfu-util.exe").c_str())) << GetLastError();
    checkARenamedToolIsTheServicesOwn(dir);
}

// On Windows every service and user runs under an account of its own: a
// process of another account, whatever its file, is never the service's.
TEST(ToolProcesses, AProcessOfAnotherAccountIsNeverTheServicesOwn) {
    WINTEST_WINDOWS_ONLY("Wine runs every process under one account");
    std::wstring own;
    ASSERT_EQ(platform::ownAccount(own), 0u);
    for (const wchar_t* name : {L"winlogon.exe", L"services.exe", L"svchost.exe", L"explorer.exe"}) {
        std::vector<platform::ProcessFacts> facts;
        ASSERT_EQ(platform::listProcesses(name, {}, facts), 0u);
        for (const platform::ProcessFacts& process : facts) {
            if (process.account.empty() || process.account == own ||
                process.image.kind == platform::FileIdentity::Unknown)
                continue;
            // Its own file and name: only the account tells it apart.
            OwnTool asIfOurs{process.imagePath, process.image, own, std::nullopt};
            EXPECT_EQ(matchTool(process, asIfOurs), ToolMatch::NotOurs) << wintest::toUtf8(process.imagePath);
            asIfOurs.account = process.account;
            EXPECT_EQ(matchTool(process, asIfOurs), ToolMatch::Ours) << wintest::toUtf8(process.imagePath);
            return;
        }
    }
    GTEST_SKIP() << "no process of another account could be read: run elevated to check one";
}

}  // namespace
