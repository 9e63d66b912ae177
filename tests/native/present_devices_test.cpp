// Devices already plugged in when the service starts are served as arrivals.
#include <atomic>
#include <thread>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "names/service_codes.h"
#include "service_fixture.h"
#include "transcripts.h"

namespace {

const Texts kStartup = {L"register service control handler success.", L"in registerStart",
                        L"initialize service success."};

using PresentDevicesTest = ServiceTest;

TEST_F(PresentDevicesTest, PresentInterfacesAreQueuedInTheOrderListed) {
    struct Case {
        const char* name;
        std::vector<std::wstring> present;
        Texts arrivals;  // written between "in registerStart" and the end of start-up
    };
    const Case cases[] = {
        {"nothing present: today's start-up", {}, {}},
        {"lower-case paths as the system lists them, unsupported ones left out",
         {listedName(L"51a2", L"q1"), L"\\\\?\\usb#vid_1234&pid_0001#x#" + kInterfaceClassText,
          listedName(L"51a0", L"ser1"), listedName(L"51a1", L"ser2")},
         {L"arrival deivce is Orvo Z48 QX", L"arrival device is Orvo Z48.", L"arrival device is Orvo Z48."}},
        {"a path as an arrival spells it", {kRuntimeArrival}, {L"arrival device is Orvo Z48."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        world().presentInterfaces = c.present;
        serviceMain(0, nullptr);
        Texts expected = {kStartup[0], kStartup[1]};
        expected.insert(expected.end(), c.arrivals.begin(), c.arrivals.end());
        expected.push_back(kStartup[2]);
        ASSERT_EQ(texts(), expected);
        for (std::size_t i = 2; i < 2 + c.arrivals.size(); ++i) {
            EXPECT_EQ(world().records[i].type, code(EventType::Warning));
            EXPECT_EQ(world().records[i].source, L"OrvoZ48WindowsUpdateService");
        }
        // Listed once the notification is in place, so no device falls between the two.
        ASSERT_EQ(world().notificationClasses.size(), 1u);
        EXPECT_EQ(world().notificationsWhenListed, std::vector<int>{1});
        EXPECT_EQ(world().threads.size(), 1u);
        EXPECT_EQ(context()->updateQueue.size(), c.arrivals.size());
        control(kServiceControlStop);
    }
}

TEST_F(PresentDevicesTest, EveryPresentDeviceIsServedByTheWorker) {
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
    world().presentInterfaces = {listedName(L"51a0", L"ser1"), listedName(L"51a0", L"ser2")};
    for (const char* version : {"1.2.0", "1.3.0"}) {
        fake::ToolRun listing;
        listing.chunks = {runtimeListing(version)};
        world().toolRuns.push_back(listing);
    }
    serviceMain(0, nullptr);
    // Served by the worker's own step, which would wait for ever on a request
    // that was never queued.
    ASSERT_EQ(context()->updateQueue.size(), 2u);
    serveNextRequest(*context());
    serveNextRequest(*context());
    Texts versions;
    for (const std::wstring& text : texts()) {
        if (text.rfind(L"curDev.version is ", 0) == 0) versions.push_back(text);
    }
    EXPECT_EQ(versions, (Texts{L"curDev.version is 1.2.0 targetVersion is 1.2.0",
                               L"curDev.version is 1.3.0 targetVersion is 1.2.0"}));
    control(kServiceControlStop);
}

TEST_F(PresentDevicesTest, ArrivalsWhileThePresentDevicesAreListedShareNoBuffer) {
    // The listing runs on the service-main thread, arrivals on the
    // dispatcher's; arrivals of other devices take no lock at all. Run under
    // ThreadSanitizer, a shared buffer shows as a race.
    std::vector<std::wstring> present;
    for (std::size_t i = 0; i < kMaxWaitingRequests; ++i) {
        present.push_back(listedName(L"51a0", L"ser" + std::to_wstring(i)));
    }
    world().presentInterfaces = present;
    std::atomic<ServiceContext*> listing{nullptr};
    std::atomic<bool> started{false};
    // The listing goes on only once the arrivals have begun.
    world().beforeCall = [&](fake::Call call) {
        if (call != fake::Call::ListPresentInterfaces) return;
        listing = context();
        while (!started) std::this_thread::yield();
    };
    std::thread arrivals([&] {
        Arrival other(L"\\\\?\\USB#VID_1234&PID_0001#OTHER-DEVICE-WITH-A-LONGER-NAME#" + kInterfaceClassText);
        while (listing.load() == nullptr) std::this_thread::yield();
        started = true;
        for (int i = 0; i < 20000; ++i) EXPECT_EQ(onDeviceArrival(other.data(), listing.load()), 1);
    });
    serviceMain(0, nullptr);
    arrivals.join();
    world().beforeCall = nullptr;
    // Every listed device was read whole: each one queued.
    EXPECT_EQ(context()->updateQueue.size(), present.size());
    control(kServiceControlStop);
}

TEST_F(PresentDevicesTest, AListThatCannotBeReadIsRecordedAndTheServiceRuns) {
    world().presentInterfaces = {listedName(L"51a0", L"ser1")};
    world().failOnce(fake::Call::ListPresentInterfaces, 13);
    serviceMain(0, nullptr);
    EXPECT_EQ(texts(), (Texts{kStartup[0], kStartup[1], L"list present devices failed with error code: 13",
                              kStartup[2]}));
    EXPECT_EQ(world().records[2].type, code(EventType::Error));
    EXPECT_TRUE(context()->updateQueue.empty());
    EXPECT_EQ(world().threads.size(), 1u);
    control(kServiceControlStop);
}

}  // namespace
