// The PC's power status as the system reports it, and the worker's timed wait
// on its signal.
#include <gtest/gtest.h>

#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace {

TEST(PowerStatus, IsTheSystemsOwnValues) {
    platform::PowerStatus status;
    ASSERT_EQ(platform::readPowerStatus(status), 0u);
    SYSTEM_POWER_STATUS system{};
    ASSERT_TRUE(GetSystemPowerStatus(&system));
    EXPECT_EQ(status.acLineStatus, system.ACLineStatus);
    EXPECT_EQ(status.batteryFlag, system.BatteryFlag);
    EXPECT_EQ(status.batteryLifePercent, system.BatteryLifePercent);
    // As documented: 0 offline, 1 online, 255 unknown; a charge up to 100, or 255.
    EXPECT_TRUE(status.acLineStatus <= 1 || status.acLineStatus == 255) << int(status.acLineStatus);
    EXPECT_TRUE(status.batteryLifePercent <= 100 || status.batteryLifePercent == 255);
    std::printf("power status: line %u, battery flags %u, charge %u\n", status.acLineStatus, status.batteryFlag,
                status.batteryLifePercent);
}

TEST(SignalWait, EndsWhenWokenOrWhenItsTimeHasPassed) {
    std::mutex lock;
    std::condition_variable signal;
    bool woken = false;
    {
        // Nobody wakes it: it ends once its time has passed.
        std::unique_lock<std::mutex> held(lock);
        platform::waitForSignal(signal, held, 10);
        EXPECT_TRUE(held.owns_lock());
    }
    // Woken long before its time (a test that hung here would hit its limit).
    std::thread waker([&] {
        std::lock_guard<std::mutex> held(lock);
        woken = true;
        signal.notify_one();
    });
    {
        std::unique_lock<std::mutex> held(lock);
        while (!woken) platform::waitForSignal(signal, held, 600000);
        EXPECT_TRUE(held.owns_lock());
    }
    waker.join();
}

}  // namespace
