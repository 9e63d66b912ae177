// A shutdown stops the service at once, or once the tool that may be writing
// a device's firmware has ended or the system's preshutdown time is spent.
#include "names/service_codes.h"
#include "service_fixture.h"
#include "tool/started_tool.h"

namespace {

const Texts kStopped = {L"enter onStop function.", L"unregister device notification.",
                        L"service control stop success."};

class ShutdownTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        serviceMain(0, nullptr);
        world().records.clear();
        world().statusReports.clear();
        world().threads.clear();  // the worker's
    }
    static std::vector<uint32_t> checkPoints() {
        std::vector<uint32_t> result;
        for (const ServiceStatus& status : world().statusReports) result.push_back(status.checkPoint);
        return result;
    }
    // Runs the thread the preshutdown started, as the system would.
    static void runWaiter() {
        ASSERT_EQ(world().threads.size(), 1u) << "no thread waits for the tool";
        world().threads[0].first(world().threads[0].second);
    }
};

TEST_F(ShutdownTest, WithNoToolRunningItStopsAtOnce) {
    EXPECT_EQ(control(kServiceControlPreshutdown), 0u);
    Texts expected = {L"control code: SERVICE_CONTROL_PRESHUTDOWN."};
    expected.insert(expected.end(), kStopped.begin(), kStopped.end());
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(states(), (std::vector<uint32_t>{kServiceStopPending, kServiceStopped}));
    EXPECT_TRUE(world().threads.empty());
    EXPECT_EQ(world().toolWaits, std::vector<uint32_t>{0});
}

TEST_F(ShutdownTest, ARunningToolIsGivenItsTimeWithTheStopsProgressReported) {
    struct Case {
        const char* name;
        uint32_t toolRunsForMs;
        uint32_t preshutdownMs;
        std::vector<uint32_t> waits;  // after the first look (0)
        const wchar_t* outcome;
    };
    const Case cases[] = {
        {"the tool ends", 2500, 180000, {1000, 1000, 1000}, L"dfu-util.exe finished."},
        {"the system's time runs out first",
         60000,
         2500,
         {1000, 1000, 500},
         L"dfu-util.exe still runs after 2 seconds; stopping."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        world().toolRunsForMs = c.toolRunsForMs;
        world().preshutdownTimeoutMs = c.preshutdownMs;
        EXPECT_EQ(control(kServiceControlPreshutdown), 0u);
        EXPECT_EQ(texts(),
                  Texts{L"control code: SERVICE_CONTROL_PRESHUTDOWN."});  // the handler returns at once
        EXPECT_TRUE(world().statusReports.empty());
        runWaiter();

        Texts expected = {L"control code: SERVICE_CONTROL_PRESHUTDOWN.",
                          L"wait for dfu-util.exe to finish before shutdown.", c.outcome};
        expected.insert(expected.end(), kStopped.begin(), kStopped.end());
        EXPECT_EQ(texts(), expected);
        std::vector<uint32_t> waits = {0};
        waits.insert(waits.end(), c.waits.begin(), c.waits.end());
        EXPECT_EQ(world().toolWaits, waits);
        // One stop-pending report with a higher check point before each wait,
        // then the stop's own two reports.
        std::vector<uint32_t> pending(c.waits.size(), kServiceStopPending);
        pending.push_back(kServiceStopPending);
        pending.push_back(kServiceStopped);
        EXPECT_EQ(states(), pending);
        std::vector<uint32_t> points = checkPoints();
        for (std::size_t i = 1; i < c.waits.size(); ++i) EXPECT_GT(points[i], points[i - 1]);
        EXPECT_EQ(world().notificationsAlive, 0);
        world().toolWaits.clear();
        world().records.clear();
        world().statusReports.clear();
        world().threads.clear();
    }
}

TEST_F(ShutdownTest, AToolAnEarlierProcessLeftRunningIsWaitedForToo) {
    world().addProcess(L"C:\\Svc\\dfu-util.exe", 60000, 2500);
    control(kServiceControlPreshutdown);
    EXPECT_TRUE(context()->stopGate.closed);  // no tool starts any more
    runWaiter();
    EXPECT_EQ(world().toolWaits, (std::vector<uint32_t>{0, 1000, 1000, 1000}));
    EXPECT_EQ(texts().at(2), L"dfu-util.exe finished.");
}

// Only a tool proven to be the service's own may hold a shutdown: one that
// cannot be identified may be another program's; one the service remembers
// starting is its own whatever its file is now.
TEST_F(ShutdownTest, OnlyAToolProvenToBeTheServicesOwnDelaysIt) {
    struct Case {
        const char* name;
        bool imageUnknown;
        bool replacedAndRemembered;
        bool waited;
    };
    const Case cases[] = {
        {"its image cannot be identified", true, false, false},
        {"started by the service, its file replaced since", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        uint32_t id = world().addProcess(L"C:\\Svc\\dfu-util.exe", 60000, 2500);
        world().processes[0].imageUnknown = c.imageUnknown;
        if (c.replacedAndRemembered) {
            world().processes[0].imageFile = platform::FileIdentity{platform::FileIdentity::Id128, 1, 2, 3};
            rememberStartedTool({id, platform::currentTime() - 60000 * 10000});
        }
        control(kServiceControlPreshutdown);
        if (c.waited) {
            runWaiter();
            ASSERT_GE(texts().size(), 3u);
            EXPECT_EQ(texts()[2], L"dfu-util.exe finished.");
            EXPECT_EQ(world().toolWaits, (std::vector<uint32_t>{0, 1000, 1000, 1000}));
        } else {
            EXPECT_TRUE(world().threads.empty()) << "a thread waits for it";
            EXPECT_EQ(world().toolWaits, std::vector<uint32_t>{0});
        }
        EXPECT_EQ(states().back(), kServiceStopped);
        world().toolWaits.clear();
        world().records.clear();
        world().statusReports.clear();
        world().threads.clear();
    }
}

TEST_F(ShutdownTest, TheTimeCountedIsTheTimeThatPassed) {
    // Waits that fail at once spend no time: the step is slept instead, and
    // the system's preshutdown time is spent only once it has passed.
    world().toolRunsForMs = 60000;
    world().preshutdownTimeoutMs = 2500;
    for (int i = 0; i < 3; ++i) world().failOnce(fake::Call::WaitForProcesses, 6, i == 0 ? 1 : 0);
    control(kServiceControlPreshutdown);
    uint64_t before = world().clockMs;
    runWaiter();
    EXPECT_EQ(world().clockMs - before, 2500u);
    EXPECT_EQ(world().pauses, (std::vector<uint32_t>{1000, 1000, 500}));
    EXPECT_EQ(texts().at(2), L"dfu-util.exe still runs after 2 seconds; stopping.");
    // STOPPED carries no check point, whatever the wait reported before it.
    ASSERT_GE(world().statusReports.size(), 2u);
    EXPECT_GT(world().statusReports[world().statusReports.size() - 2].checkPoint, 0u);
    EXPECT_EQ(world().statusReports.back().currentState, kServiceStopped);
    EXPECT_EQ(world().statusReports.back().checkPoint, 0u);
}

TEST_F(ShutdownTest, EachStepsOwnCostCountsToo) {
    // A step costs more than its wait (the running processes are listed, the
    // stop's progress reported): the preshutdown time is spent once it has
    // passed, not after so many steps.
    world().toolRunsForMs = 60000;
    world().preshutdownTimeoutMs = 2500;
    control(kServiceControlPreshutdown);
    world().beforeCall = [](fake::Call call) {
        if (call == fake::Call::FindToolProcesses) fake::world().advance(500);
    };
    uint64_t before = world().clockMs;
    runWaiter();
    world().beforeCall = nullptr;
    EXPECT_EQ(world().toolWaits, (std::vector<uint32_t>{0, 1000, 1000}));
    EXPECT_EQ(world().clockMs - before, 3000u);
    EXPECT_EQ(texts().at(2), L"dfu-util.exe still runs after 3 seconds; stopping.");
}

TEST_F(ShutdownTest, ATimeThatCannotBeReadIsTheSystemsDefaultOf180Seconds) {
    world().failOnce(fake::Call::PreshutdownTimeout);
    world().toolRunsForMs = 170000;  // a download near its end
    control(kServiceControlPreshutdown);
    runWaiter();
    EXPECT_EQ(texts().at(2), L"dfu-util.exe finished.");
    EXPECT_EQ(world().toolRunsForMs, 0u) << "stopped while the tool still ran";
}

// A tool that cannot be waited for is never counted as ended: neither at the
// first look, nor while the wait goes on.
TEST_F(ShutdownTest, ALookThatFailsIsNeverTakenForNoTool) {
    struct Case {
        const char* name;
        fake::Call failing;
        int skip;  // calls of that kind that succeed first
        int times;
    };
    const Case cases[] = {
        {"the first look cannot list the processes", fake::Call::FindToolProcesses, 0, 1},
        {"the first look's wait fails", fake::Call::WaitForProcesses, 0, 1},
        {"the processes cannot be listed during the wait", fake::Call::FindToolProcesses, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Left running by an earlier process: found only in the process list.
        world().addProcess(L"C:\\Svc\\dfu-util.exe", 60000, 4500);
        for (int i = 0; i < c.times; ++i) world().failOnce(c.failing, 5, i == 0 ? c.skip : 0);
        EXPECT_EQ(control(kServiceControlPreshutdown), 0u);
        EXPECT_EQ(states(), std::vector<uint32_t>{}) << "stopped at once";
        runWaiter();
        ASSERT_GE(texts().size(), 3u);
        EXPECT_EQ(texts()[2], L"dfu-util.exe finished.");
        EXPECT_EQ(world().processes[0].runsForMs, 0u) << "stopped while the tool still ran";
        EXPECT_EQ(states().back(), kServiceStopped);
    }
}

TEST_F(ShutdownTest, AStopDuringTheWaitStopsOnceAndEndsTheWait) {
    world().toolRunsForMs = 60000;
    control(kServiceControlPreshutdown);
    control(kServiceControlStop);
    Texts expected = {L"control code: SERVICE_CONTROL_PRESHUTDOWN.", L"control code: SERVICE_CONTROL_STOP."};
    expected.insert(expected.end(), kStopped.begin(), kStopped.end());
    EXPECT_EQ(texts(), expected);
    runWaiter();  // finds the service stopped: it reports nothing and stops nothing again
    expected.push_back(L"wait for dfu-util.exe to finish before shutdown.");
    EXPECT_EQ(texts(), expected);
    EXPECT_EQ(states(), (std::vector<uint32_t>{kServiceStopPending, kServiceStopped}));

    control(kServiceControlStop);  // a stop after the stop
    EXPECT_EQ(texts().back(), L"control code: SERVICE_CONTROL_STOP.");
    EXPECT_EQ(states().size(), 2u);
}

}  // namespace
