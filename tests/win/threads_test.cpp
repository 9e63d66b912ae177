// Threads started through the seam, and the real pause.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>

#include "platform/platform.h"
#include "win_test_support.h"

namespace {

struct Started {
    DWORD threadId = 0;
    platform::UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

uint32_t recordThread(void* argument) {
    auto* started = static_cast<Started*>(argument);
    started->threadId = GetCurrentThreadId();
    SetEvent(started->done.get());
    return 0;
}

TEST(Threads, RunsTheProcedureWithItsArgumentOnANewThread) {
    long before = wintest::openHandleCount();
    ASSERT_GT(before, 0);
    Started started;
    ASSERT_EQ(platform::createThread(recordThread, &started), 0u);
    ASSERT_EQ(WaitForSingleObject(started.done.get(), 10000), WAIT_OBJECT_0);
    EXPECT_NE(started.threadId, 0u);
    EXPECT_NE(started.threadId, GetCurrentThreadId());
    // The thread's handle is not kept: only the test's own event is still open.
    EXPECT_EQ(wintest::openHandleCount(), before + 1);
}

TEST(Sleep, PausesTheCallingThread) {
    auto begin = std::chrono::steady_clock::now();
    platform::sleepMs(100);
    auto elapsed = std::chrono::steady_clock::now() - begin;
    // Wine's tick advances in steps of about 16 ms.
    EXPECT_GE(elapsed, std::chrono::milliseconds(84));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
}

}  // namespace
