/*
 * These tests check how onDeviceArrival handles a device name and the context it is given. A
 * supported product id writes one warning record and queues one update request that points back at
 * the context. Any other name returns 1 and leaves both the records and the queue empty. The tests
 * also check that the worker serves queued arrivals one whole run at a time, and that a listing
 * which finds no device ends the run.
 */
#include <chrono>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "listing_fixture.h"
#include "transcripts.h"
#include "watched_worker.h"

namespace {

class ArrivalTest : public ListingTest {
protected:
    // The fixture shares one context across every call in a test, so state left by one arrival is
    // still there for the next.
    ServiceContext context;
};

TEST_F(ArrivalTest, SupportedProductIdsAreRecordedAndQueued) {
    struct Case {
        std::wstring name;
        int32_t result;
        const wchar_t* record;
    };
    // The matching is case-sensitive, so lower-case pid_51a0 is refused. When a name holds both
    // PID_51A0 and PID_51A2, it gets the QX message.
    const Case cases[] = {
        {L"USB#VID_7C3B&PID_51A2#1", 0, L"arrival deivce is Orvo Z48 QX"},
        {L"USB#VID_7C3B&PID_51A0&PID_51A2#1", 0, L"arrival deivce is Orvo Z48 QX"},
        {L"USB#VID_7C3B&PID_51A0#1", 0, L"arrival device is Orvo Z48."},
        {L"USB#VID_7C3B&PID_51A1#1", 0, L"arrival device is Orvo Z48."},
        {L"USB#VID_7C3B&pid_51a0#1", 1, nullptr},
        {L"USB#VID_7C3B&PID_51A3#1", 1, nullptr},
        {L"", 1, nullptr},
    };
    for (const Case& c : cases) {
        // The records and the queue outlive each case, so they are emptied before every call.
        world().records.clear();
        context.updateQueue.clear();
        EXPECT_EQ(onDeviceArrival(Arrival(c.name).data(), &context), c.result) << c.name;
        // deviceName is written even when the arrival is refused.
        EXPECT_EQ(std::wstring(context.deviceName), c.name);
        if (c.record == nullptr) {
            EXPECT_TRUE(world().records.empty()) << c.name;
            EXPECT_TRUE(context.updateQueue.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(world().records.size(), 1u);
        EXPECT_EQ(world().records[0].text, c.record);
        EXPECT_EQ(world().records[0].type, code(EventType::Warning));
        EXPECT_EQ(world().records[0].source, L"OrvoZ48WindowsUpdateService");
        ASSERT_EQ(context.updateQueue.size(), 1u);
        const UpdateParameter& request = context.updateQueue.front();
        EXPECT_EQ(request.deviceName, context.deviceName);
        EXPECT_FALSE(request.forceUpgrade);
        EXPECT_EQ(request.serviceContext, &context);
        EXPECT_EQ(guidText(request.interfaceClass), kInterfaceClassText);
    }
}

TEST_F(ArrivalTest, NameIsCutToTheBuffer) {
    std::wstring longName = L"USB#VID_7C3B&PID_51A0#" + std::wstring(300, L'x');
    EXPECT_EQ(onDeviceArrival(Arrival(longName).data(), &context), 0);
    // The 322-character name keeps only its first 259 characters. Its id sits in the first 22, so
    // it still matches.
    EXPECT_EQ(std::wstring(context.deviceName), longName.substr(0, 259));

    // A shorter name that follows is seen alone; past the cut, no id is found.
    EXPECT_EQ(onDeviceArrival(Arrival(L"short").data(), &context), 1);
    EXPECT_EQ(std::wstring(context.deviceName), L"short");
    // Here PID_51A0 starts at character 260, past the cut, so no id is seen.
    EXPECT_EQ(onDeviceArrival(Arrival(std::wstring(259, L'x') + L"PID_51A0").data(), &context), 1);
}

TEST_F(ArrivalTest, WorkerServesArrivalsOneWholeRunAfterAnother) {
    // Three devices arriving while the worker serves: three complete runs, one after
    // the other, each after its arrival's record and with the next listing (the
    // device reports another version each time, all current), so runs that
    // overlap, repeat or start before their arrival show.
    const char* versions[] = {"1.2.0", "1.3.0", "1.2.7"};
    // One listing is queued per run, in order, so each run's records name its own version.
    for (const char* version : versions) toolPrints({runtimeListing(version)});
    WatchedWorker worker(context, 3);
    for (int i = 0; i < 3; ++i) {
        // Each arrival has a different serial, so none can join a request that is already waiting.
        onDeviceArrival(Arrival(arrivalName(L"51A0", L"SER" + std::to_wstring(i))).data(), &context);
    }
    worker.finish(std::chrono::seconds(10));
    EXPECT_TRUE(context.updateQueue.empty());

    Texts engine;
    int arrivals = 0, runs = 0;
    for (const fake::Record& record : world().records) {
        if (record.source != L"Z48UpgradeProcess") {
            ++arrivals;
            continue;
        }
        engine.push_back(record.text);
        if (record.text == L"enter initDfuDevList") {
            // A run's opening record must come after at least as many arrival records as runs
            // begun so far.
            EXPECT_LE(++runs, arrivals) << "run " << runs << " began before its arrival";
        }
    }
    EXPECT_EQ(arrivals, 3);
    Texts expected;
    for (const char* version : versions) {
        const Texts run = {
            L"enter initDfuDevList",
            L"get targetVersion is 1.2.0!",
            L"doCmd updev.mode 2 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 3000",
            L"curDev.version is " + std::wstring(version, version + 5) + L" targetVersion is 1.2.0",
            L"The device is running same or newer version",
            L"enter doUpgrade",
            L"return for latest build!"};
        expected.insert(expected.end(), run.begin(), run.end());
    }
    EXPECT_EQ(engine, expected);
    EXPECT_EQ(world().commands.size(), 3u);
}

TEST_F(ArrivalTest, ListingThatFindsNoDeviceEndsTheRun) {
    toolPrints({"banner\n"});
    onDeviceArrival(Arrival(kRuntimeArrival).data(), &context);
    // One request is served on the test's own thread, with no worker.
    serveNextRequest(context);
    EXPECT_EQ(texts().back(), L"no device found");
    EXPECT_EQ(world().commands.size(), 1u);  // doUpgrade did not list again
}

}  // namespace
