// The queue and the worker under load: arrivals handed in on the control
// thread while the worker takes them and the service's start-up reports on
// its own source at the same time. Written for the ThreadSanitizer preset; it
// runs, and must pass, in every native preset.
#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "listing_fixture.h"
#include "transcripts.h"
#include "watched_worker.h"

namespace {

constexpr int kArrivals = 100000;
constexpr int kBursts = 100;
constexpr int kServiceReports = 100000;

const std::wstring kEngine = L"Z48UpgradeProcess";
const std::wstring kService = L"OrvoZ48WindowsUpdateService";
const std::wstring kArrivalText = L"arrival device is Orvo Z48.";

// What the service's start-up writes, in turn, from the service-main thread.
struct StartupRecord {
    EventType type;
    const wchar_t* text;
};
const StartupRecord kStartup[] = {
    {EventType::Information, L"register service control handler success."},
    {EventType::Information, L"in registerStart"},
    {EventType::Success, L"initialize service success."},
};

// The n-th listing shows the device at 1.2.<n>: never older than the package,
// so every run lists and ends at once, and each run's records name its own
// listing.
Texts runRecords(int run) {
    return {L"enter initDfuDevList",
            L"get targetVersion is 1.2.0!",
            L"doCmd updev.mode 2 cmdline is \"C:\\Svc\\dfu-util.exe\" -l, sleep 3000",
            L"curDev.version is 1.2." + std::to_wstring(run) + L" targetVersion is 1.2.0",
            L"The device is running same or newer version",
            L"enter doUpgrade",
            L"return for latest build!"};
}

using ConcurrencyTest = ListingTest;

TEST_F(ConcurrencyTest, EveryArrivalIsRecordedAndFollowedByARunWhileTheServiceReports) {
    fake::World& w = world();
    w.keepLog = false;  // millions of calls: keep the records, not the call log
    w.records.reserve(std::size_t{kArrivals} * 8 + kServiceReports);
    w.commands.reserve(kArrivals);
    w.pauses.reserve(kArrivals);
    for (int i = 0; i <= kArrivals; ++i) toolPrints({runtimeListing("1.2." + std::to_string(i))});

    // The number of runs is learnt as arrivals are queued: one arrival of a
    // name already waiting joins its request, so the worker serves what the
    // arrivals queued, however the take and the arrivals interleave.
    ServiceContext context;
    WatchedWorker worker(context, kArrivals + 1);
    std::thread serviceMain([] {
        for (int i = 0; i < kServiceReports; ++i) {
            const StartupRecord& record = kStartup[i % std::size(kStartup)];
            reportEvent(serviceLog, record.type, record.text);
        }
    });

    // The control thread, as the dispatcher hands it device events: in bursts
    // of one device arriving again and again, each after the worker has
    // drained the queue and had a moment to wait on it, so every burst but the
    // first must wake a waiting worker.
    const Arrival arrival(kRuntimeArrival);
    int queued = 0, joined = 0;
    bool woke = true;
    for (int burst = 0; burst < kBursts && woke; ++burst) {
        if (burst > 0) {
            woke = worker.waitUntilServed(queued, std::chrono::seconds(10));
            if (!woke) {
                ADD_FAILURE() << "the worker did not wake for burst " << burst << ": " << worker.served()
                              << " of " << queued << " served (a lost wake-up)";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (int i = 0; i < kArrivals / kBursts; ++i) {
            int32_t result = onDeviceArrival(arrival.data(), &context);
            queued += result == 0;
            joined += result == 2;
        }
    }
    serviceMain.join();
    if (woke) woke = worker.waitUntilServed(queued, std::chrono::seconds(20));
    if (!woke) {
        worker.finish(std::chrono::seconds(1));  // hands the worker what it waits for and ends it
        return;
    }
    // The worker now waits for one more: another device's arrival, the last.
    worker.expectRequests(queued + 1);
    ASSERT_EQ(onDeviceArrival(Arrival(arrivalName(L"51A0", L"LAST")).data(), &context), 0);
    ++queued;

    // A lost arrival or wake-up would leave the worker waiting for ever: 20 s
    // without one request served (ThreadSanitizer serves hundreds a second)
    // fails the test.
    worker.finish(std::chrono::seconds(20));

    // Every arrival queued a request or joined a waiting one; never both,
    // never neither (one device cannot fill the queue).
    EXPECT_EQ(queued - 1 + joined, kArrivals);
    EXPECT_GE(queued, kBursts);
    EXPECT_TRUE(context.updateQueue.empty());
    EXPECT_EQ(w.toolRuns.size(), std::size_t(kArrivals + 1 - queued)) << "listings started";
    EXPECT_TRUE(w.calls.empty());
    EXPECT_TRUE(w.timeline.empty());

    // One listing, and only its own pause, per run.
    ASSERT_EQ(w.commands.size(), std::size_t(queued));
    EXPECT_EQ(std::count(w.commands.begin(), w.commands.end(), L"\"C:\\Svc\\dfu-util.exe\" -l"), queued);
    ASSERT_EQ(w.pauses.size(), std::size_t(queued));
    EXPECT_EQ(std::count(w.pauses.begin(), w.pauses.end(), 100u), queued);

    // The engine's records: run after run, each complete and in order, none
    // before an arrival that queued it, the last after the last arrival; IDs
    // one after the other (one writer).
    std::vector<const fake::Record*> engine;
    std::vector<uint32_t> serviceIds;
    int arrivalsSeen = 0, startupSeen = 0, runsBeforeTheirArrival = 0, arrivalsAfterTheLastRun = 0;
    for (const fake::Record& record : w.records) {
        if (record.source == kEngine) {
            if (record.text == L"enter initDfuDevList" && static_cast<int>(engine.size() / 7) >= arrivalsSeen) {
                ++runsBeforeTheirArrival;
            }
            if (record.text == L"enter initDfuDevList") arrivalsAfterTheLastRun = 0;
            engine.push_back(&record);
            continue;
        }
        ASSERT_EQ(record.source, kService);
        serviceIds.push_back(record.eventId);
        if (record.text == kArrivalText) {
            EXPECT_EQ(record.type, code(EventType::Warning));
            ++arrivalsSeen;
            ++arrivalsAfterTheLastRun;
        } else {
            ++startupSeen;
        }
    }
    EXPECT_EQ(runsBeforeTheirArrival, 0);
    EXPECT_EQ(arrivalsAfterTheLastRun, 0) << "an arrival without a run after it";
    EXPECT_EQ(arrivalsSeen, kArrivals + 1);
    EXPECT_EQ(startupSeen, kServiceReports);
    ASSERT_EQ(engine.size(), std::size_t(queued) * 7);
    for (int run = 0; run < queued; ++run) {
        Texts expected = runRecords(run);
        Texts actual;
        for (std::size_t k = 0; k < 7; ++k) actual.push_back(engine[run * 7 + k]->text);
        if (actual != expected) {
            EXPECT_EQ(actual, expected) << "run " << run;
            break;
        }
    }
    for (std::size_t k = 1; k < engine.size(); ++k) {
        if (engine[k]->eventId != engine[k - 1]->eventId + 1) {
            ADD_FAILURE() << "engine record " << k << " has ID " << engine[k]->eventId << " after "
                          << engine[k - 1]->eventId;
            break;
        }
    }

    // The service's source is written from two threads: every ID once, no gap.
    std::sort(serviceIds.begin(), serviceIds.end());
    auto twice = std::adjacent_find(serviceIds.begin(), serviceIds.end());
    if (twice != serviceIds.end()) ADD_FAILURE() << "service record ID " << *twice << " used twice";
    ASSERT_FALSE(serviceIds.empty());
    EXPECT_EQ(serviceIds.back() - serviceIds.front() + 1, serviceIds.size()) << "a gap among the IDs";
}

}  // namespace
