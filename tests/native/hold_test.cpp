// The battery hold: a device in run-time mode is not asked to leave its
// firmware while the PC runs on battery below 25 percent; mains power and a
// status that cannot be read never hold, and the record says which. A device
// already in DFU mode is written whatever the battery says. A power status
// change lists the held devices again.
#include "served_runs.h"

namespace {

using fake::Call;

class HoldTest : public ServedRunsTest {
protected:
    // A run-time device older than the package arrives; the tool detaches it if asked.
    void arrives() { serve({prints({kRuntimeOlder}), prints({kDetachTranscript})}); }
    static void power(uint8_t acLine, uint8_t flags, uint8_t percent) {
        world().powerStatus = platform::PowerStatus{acLine, flags, percent};
    }
    // The engine's record about the hold, from the run since `from`.
    static std::wstring holdRecord(std::size_t from) {
        for (const std::wstring& text : engineSince(from)) {
            if (text.rfind(L"device SIM0001 is ", 0) == 0 && text.find(L"held") != std::wstring::npos)
                return text;
        }
        return L"<none>";
    }
};

TEST_F(HoldTest, OnlyABatteryBelowTheThresholdHoldsADetach) {
    const std::wstring held = L"11 held: the PC runs on battery";
    const std::wstring detached = L"3 detach requested";
    struct Case {
        const char* what;
        platform::PowerStatus status;
        bool unreadable;
        const char* started;  // L listing, T detach
        std::wstring record;
        EventType type;
        const std::wstring& result;
    };
    const std::wstring mains = L"device SIM0001 is not held: the PC runs on mains power";
    const std::wstring unknown = L"device SIM0001 is not held: the PC's power status is unknown";
    const Case cases[] = {
        {"mains, no battery", {1, 128, 255}, false, "LT", mains, EventType::Information, detached},
        {"mains, battery low and charging",
         {1, 8 | 2, 10},
         false,
         "LT",
         mains,
         EventType::Information,
         detached},
        {"battery at 80",
         {0, 1, 80},
         false,
         "LT",
         L"device SIM0001 is not held: the PC runs on battery at 80 percent",
         EventType::Information,
         detached},
        {"battery at 25",
         {0, 2, 25},
         false,
         "LT",
         L"device SIM0001 is not held: the PC runs on battery at 25 percent",
         EventType::Information,
         detached},
        {"battery at 24",
         {0, 2, 24},
         false,
         "L",
         L"device SIM0001 is held: the PC runs on battery at 24 percent, below 25 percent; it is listed again "
         L"when the power status changes",
         EventType::Warning,
         held},
        {"battery at 0, flags unknown",
         {0, 255, 0},
         false,
         "L",
         L"device SIM0001 is held: the PC runs on battery at 0 percent, below 25 percent; it is listed again "
         L"when the power status changes",
         EventType::Warning,
         held},
        {"on battery, charge unknown", {0, 2, 255}, false, "LT", unknown, EventType::Warning, detached},
        {"on battery without a battery", {0, 128, 10}, false, "LT", unknown, EventType::Warning, detached},
        {"mains status unknown", {255, 2, 10}, false, "LT", unknown, EventType::Warning, detached},
        {"status unreadable",
         {0, 2, 10},
         true,
         "LT",
         L"device SIM0001 is not held: the PC's power status cannot be read, error code is 5",
         EventType::Warning,
         detached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        SetUp();
        world().powerStatus = c.status;
        if (c.unreadable) world().failOnce(Call::ReadPowerStatus, 5);
        arrives();
        EXPECT_EQ(startedSince(0), c.started);
        EXPECT_EQ(holdRecord(0), c.record);
        for (const fake::Record& record : world().records) {
            if (record.text == c.record) {
                EXPECT_EQ(record.type, code(c.type));
            }
        }
        EXPECT_EQ(result(L"SIM0001"), c.result);
        EXPECT_EQ(context->devicesHeld, c.result == held);
        EXPECT_TRUE(context->retries.empty());
    }
}

TEST_F(HoldTest, ADeviceInDfuModeIsWrittenWhateverTheBattery) {
    struct Case {
        uint8_t percent;
        bool warned;
    };
    for (const Case& c : {Case{10, true}, Case{80, false}}) {
        SCOPED_TRACE(c.percent);
        world().reset();
        SetUp();
        power(0, 2, c.percent);
        serve({prints({kDfuOlder}), downloadDone()}, kDfuArrival);
        EXPECT_EQ(startedSince(0), "LD");
        Texts engine = engineSince(0);
        const std::wstring warning =
            L"device SIM0001 in DFU mode is written although the PC runs on battery at 10 "
            L"percent: holding it would leave it in its bootloader";
        EXPECT_EQ(std::count(engine.begin(), engine.end(), warning), c.warned ? 1 : 0);
        EXPECT_EQ(result(L"SIM0001"), L"4 download done");
        EXPECT_FALSE(context->devicesHeld);
    }
}

TEST_F(HoldTest, APowerStatusChangeListsTheHeldDevicesAgain) {
    const std::wstring again = L"power status changed: the held devices are listed again";
    // Nothing held: a change queues nothing and says nothing.
    EXPECT_EQ(onPowerStatusChange(context.get()), 1);
    EXPECT_TRUE(context->updateQueue.empty());
    EXPECT_TRUE(world().records.empty());

    power(0, 2, 12);
    arrives();
    ASSERT_TRUE(context->devicesHeld);
    // Plugged in: the change lists them once; a second change before that
    // listing runs adds nothing.
    power(1, 2, 12);
    std::size_t records = world().records.size();
    EXPECT_EQ(onPowerStatusChange(context.get()), 0);
    EXPECT_EQ(onPowerStatusChange(context.get()), 1);
    ASSERT_EQ(context->updateQueue.size(), 1u);
    EXPECT_EQ(world().records.size(), records + 1);
    EXPECT_EQ(world().records.back().text, again);
    EXPECT_EQ(world().records.back().source, L"OrvoZ48WindowsUpdateService");
    EXPECT_EQ(world().records.back().type, code(EventType::Information));
    std::size_t tools = world().commands.size();
    world().toolRuns.assign({prints({kRuntimeOlder}), prints({kDetachTranscript})});
    serveNextRequest(*context);
    EXPECT_EQ(startedSince(tools), "LT");
    EXPECT_EQ(result(L"SIM0001"), L"3 detach requested");
    EXPECT_FALSE(context->devicesHeld);
}

TEST_F(HoldTest, AChangeWhileTheRunHoldsListsTheDevicesAgainAtOnce) {
    // The status changes after the run read it, before it ended: no later
    // change need come.
    power(0, 2, 12);
    world().beforeCall = [this](Call call) {
        if (call == Call::ReadPowerStatus) onPowerStatusChange(context.get());
    };
    arrives();
    world().beforeCall = nullptr;
    EXPECT_EQ(result(L"SIM0001"), L"11 held: the PC runs on battery");
    EXPECT_EQ(context->updateQueue.size(), 1u);
    EXPECT_FALSE(context->devicesHeld);
    EXPECT_EQ(world().records.back().text, L"power status changed: the held devices are listed again");
}

}  // namespace
