// A test program for the runner's own tests: each test does what its name
// says, and the runner's test picks them with --gtest_filter.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/owners.h"

namespace {

[[noreturn]] void sleepForever() {
    for (;;) Sleep(INFINITE);
}

TEST(Probe, Passes) { SUCCEED(); }

TEST(Probe, SkipsWithAReason) { GTEST_SKIP() << "Windows only: the probe's reason"; }

TEST(Probe, Fails) { EXPECT_EQ(1, 2) << "the probe's failure"; }

// Starts a copy of itself that never ends, prints both pids, and never ends
// either: the runner must end both.
TEST(Probe, Hangs) {
    wchar_t self[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self, length) + L"\" --gtest_filter=Probe.HangsAlone";
    // No standard handles: its own lines must not mix with this test's.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        << GetLastError();
    platform::UniqueHandle process(started.hProcess), thread(started.hThread);
    std::printf("pid=%lu\npid=%lu\n", GetCurrentProcessId(), started.dwProcessId);
    std::fflush(stdout);
    sleepForever();
}

TEST(Probe, HangsAlone) {
    std::printf("pid=%lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    sleepForever();
}

TEST(Probe, Crashes) { RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr); }

}  // namespace
