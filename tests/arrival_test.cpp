/*
 * Tests the arrival handler and the update worker against the fake world of ListingTest.
 * onDeviceArrival stores the interface name in the context, and for a supported product id it
 * writes a warning and queues an update request. serveNextRequest takes a request and runs the
 * upgrade engine, whose records and tool commands the fake collects.
 */
#include <thread>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "listing_fixture.h"

namespace {

// A full interface name with a supported product id, for the tests that run whole updates.
const std::wstring kName = L"\\\\?\\USB#VID_7C3B&PID_51A0#SIM0001#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}";

class ArrivalTest : public ListingTest {
protected:
    ServiceContext context;
};

TEST_F(ArrivalTest, SupportedProductIdsAreRecordedAndQueued) {
    struct Case {
        std::wstring name;
        int32_t result;
        const wchar_t* record;
    };
    // Result 0 means logged and queued, and 1 means neither. Ids match only in upper case. A name
    // holding both 51A0 and 51A2 is expected to be recorded as the QX.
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
        // Cleared for each case, so each expectation sees only that case's record and request.
        world().records.clear();
        context.updateQueue.clear();
        EXPECT_EQ(onDeviceArrival(Arrival(c.name).data(), &context), c.result) << c.name;
        // The name is stored even when the arrival is refused.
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
        EXPECT_EQ(request.interfaceClass.data1, 0x6F2C1B84u);
    }
}

TEST_F(ArrivalTest, NameIsCutToTheBuffer) {
    std::wstring longName = L"USB#VID_7C3B&PID_51A0#" + std::wstring(300, L'x');
    EXPECT_EQ(onDeviceArrival(Arrival(longName).data(), &context), 0);
    // The stored name keeps its first 259 characters, and the id near its start still makes it
    // supported.
    EXPECT_EQ(std::wstring(context.deviceName), longName.substr(0, 259));

    // A shorter name that follows is seen alone; past the cut, no id is found.
    EXPECT_EQ(onDeviceArrival(Arrival(L"short").data(), &context), 1);
    EXPECT_EQ(std::wstring(context.deviceName), L"short");
    // Here the id begins at character 259, beyond what is kept, so the arrival is refused.
    EXPECT_EQ(onDeviceArrival(Arrival(std::wstring(259, L'x') + L"PID_51A0").data(), &context), 1);
}

TEST_F(ArrivalTest, WorkerServesEachArrivalOnceInOrder) {
    // Three arrivals while the worker serves: three complete runs, one after the other.
    for (int i = 0; i < 3; ++i) toolPrints({kRuntimeCurrent});
    std::thread worker([this] {
        for (int i = 0; i < 3; ++i) serveNextRequest(context);
    });
    for (int i = 0; i < 3; ++i) onDeviceArrival(Arrival(kName).data(), &context);
    worker.join();
    EXPECT_TRUE(context.updateQueue.empty());

    Texts engine;
    // Only the engine's records are compared; the arrival warnings share the log under another
    // source.
    for (const fake::Record& record : world().records) {
        if (record.source == L"Z48UpgradeProcess") engine.push_back(record.text);
    }
    // A run for a device already on the target version: it lists with the tool, compares versions
    // and stops without flashing.
    const Texts oneRun = {L"enter initDfuDevList",
                          L"get targetVersion is 1.2.0!",
                          L"doCmd updev.mode 2 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 3000",
                          L"curDev.version is 1.2.0 targetVersion is 1.2.0",
                          L"The device is running same or newer version",
                          L"enter doUpgrade",
                          L"return for latest build!"};
    Texts threeRuns;
    for (int i = 0; i < 3; ++i) threeRuns.insert(threeRuns.end(), oneRun.begin(), oneRun.end());
    EXPECT_EQ(engine, threeRuns);
    // One tool command per run, the listing, so no run flashed.
    EXPECT_EQ(world().commands.size(), 3u);
}

TEST_F(ArrivalTest, ListingThatFindsNoDeviceEndsTheRun) {
    // A listing with only a banner finds no device.
    toolPrints({"banner\n"});
    onDeviceArrival(Arrival(kName).data(), &context);
    serveNextRequest(context);
    EXPECT_EQ(texts().back(), L"no device found");
    EXPECT_EQ(world().commands.size(), 1u);  // doUpgrade did not list again
}

}  // namespace
