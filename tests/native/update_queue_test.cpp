// The update queue under repeated and flooding arrivals: a name already
// waiting is not queued twice, at most 64 requests wait, and the warning about
// dropped arrivals comes at most once a minute. Every arrival keeps its record.
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "arrival/update_queue.h"
#include "device_arrival.h"
#include "listing_fixture.h"
#include "transcripts.h"

namespace {

const std::wstring kArrivalText = L"arrival device is Orvo Z48.";

class UpdateQueueTest : public ListingTest {
protected:
    int32_t arrive(const std::wstring& name) { return onDeviceArrival(Arrival(name).data(), &context); }

    // The names of the waiting requests, front first.
    std::vector<std::wstring> waiting() {
        std::vector<std::wstring> names;
        for (const UpdateParameter& request : context.updateQueue) {
            EXPECT_GE(request.nameSlot, 0);
            if (request.nameSlot >= 0) names.push_back(context.waitingNames[request.nameSlot]);
        }
        return names;
    }
    int recordsOf(const std::wstring& text) {
        int count = 0;
        for (const fake::Record& record : world().records) count += record.text == text;
        return count;
    }
    Texts warningsAboutDrops() {
        Texts found;
        for (const fake::Record& record : world().records) {
            if (record.text.rfind(L"update queue full: ", 0) == 0) {
                EXPECT_EQ(record.type, code(EventType::Warning));
                EXPECT_EQ(record.source, L"OrvoZ48WindowsUpdateService");
                found.push_back(record.text);
            }
        }
        return found;
    }
    // A distinct supported name for each `i`.
    static std::wstring nameNumber(int i) { return arrivalName(L"51A0", L"SER" + std::to_wstring(i)); }

    ServiceContext context;
};

TEST_F(UpdateQueueTest, OneNameArrivingAgainAndAgainWaitsOnce) {
    for (int i = 0; i < 300; ++i) {
        int32_t result = arrive(kRuntimeArrival);
        ASSERT_EQ(result, i == 0 ? 0 : 2) << "arrival " << i;
    }
    EXPECT_EQ(waiting(), std::vector<std::wstring>{kRuntimeArrival});
    EXPECT_EQ(recordsOf(kArrivalText), 300);
    EXPECT_TRUE(warningsAboutDrops().empty());
}

TEST_F(UpdateQueueTest, EachNameWaitsOnceInTheOrderItFirstArrived) {
    struct Step {
        std::wstring name;
        int32_t result;
    };
    const std::wstring a = arrivalName(L"51A0", L"A"), b = arrivalName(L"51A2", L"B"),
                       c = arrivalName(L"51A1", L"C");
    // Names are compared as the requests carry them. A present device's
    // listing is matched in upper case, so it joins an arrival spelled so.
    const std::wstring aUpper = L"\\\\?\\USB#VID_7C3B&PID_51A0#A#{6F2C1B84-3D7A-4E59-9A0C-58E2D4B7C613}";
    const Step steps[] = {{a, 0}, {b, 0}, {a, 2}, {c, 0}, {b, 2}, {c, 2}, {aUpper, 0}};
    for (const Step& step : steps) {
        EXPECT_EQ(arrive(step.name), step.result) << std::string(step.name.begin(), step.name.end());
    }
    EXPECT_EQ(onPresentInterface(listedName(L"51a0", L"a"), &context), 2);
    EXPECT_EQ(waiting(), (std::vector<std::wstring>{a, b, c, aUpper}));
    EXPECT_EQ(world().records.size(), std::size(steps) + 1);

    // A name that differs past the buffer's cut is the same name as queued.
    const std::wstring longName = arrivalName(L"51A0", std::wstring(300, L'x'));
    EXPECT_EQ(arrive(longName + L"1"), 0);
    EXPECT_EQ(arrive(longName + L"2"), 2);
}

TEST_F(UpdateQueueTest, AnArrivalDuringARunGetsARunAfterIt) {
    // The detach of an older device: the DFU-mode arrival of the same device
    // comes while its run goes on, and the run-time name arrives again then
    // too. The run's own request was taken: both wait for a run of their own.
    toolPrints({kRuntimeOlder});
    toolPrints({kDetachTranscript});
    ASSERT_EQ(arrive(kRuntimeArrival), 0);
    bool arrived = false;
    world().onPause = [&](uint32_t) {
        if (arrived) return;
        arrived = true;
        EXPECT_EQ(arrive(kRuntimeArrival), 0);
        EXPECT_EQ(arrive(kDfuArrival), 0);
        EXPECT_EQ(arrive(kDfuArrival), 2);
    };
    serveNextRequest(context);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(waiting(), (std::vector<std::wstring>{kRuntimeArrival, kDfuArrival}));
}

TEST_F(UpdateQueueTest, PastSixtyFourWaitingArrivalsAreRecordedDroppedAndWarnedOfOnceAMinute) {
    std::vector<std::wstring> names;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(arrive(nameNumber(i)), 0) << i;
        names.push_back(nameNumber(i));
    }
    EXPECT_TRUE(warningsAboutDrops().empty());
    EXPECT_EQ(waiting(), names) << "each of the 64 slots holds its own name";

    // The first drop is told at once; the next within the minute are counted.
    for (int i = 64; i < 164; ++i) ASSERT_EQ(arrive(nameNumber(i)), 3) << i;
    EXPECT_EQ(arrive(nameNumber(5)), 2) << "a waiting name is no drop";
    EXPECT_EQ(warningsAboutDrops(), Texts{L"update queue full: 1 arrivals dropped"});
    EXPECT_EQ(recordsOf(kArrivalText), 165);
    ASSERT_EQ(context.updateQueue.size(), 64u);
    EXPECT_EQ(waiting().back(), nameNumber(63));

    // A minute on, the next drop tells those counted since.
    world().clockMs += 59999;
    EXPECT_EQ(arrive(nameNumber(500)), 3);
    EXPECT_EQ(warningsAboutDrops().size(), 1u);
    world().clockMs += 1;
    EXPECT_EQ(arrive(nameNumber(501)), 3);
    EXPECT_EQ(warningsAboutDrops(),
              (Texts{L"update queue full: 1 arrivals dropped", L"update queue full: 101 arrivals dropped"}));

    // Drops that no later drop tells are told when the worker takes a request
    // once the minute is over; the freed place takes the next arrival.
    EXPECT_EQ(arrive(nameNumber(502)), 3);
    toolPrints({runtimeListing("1.2.0")});
    world().clockMs += 60000;
    serveNextRequest(context);
    EXPECT_EQ(warningsAboutDrops().back(), L"update queue full: 1 arrivals dropped");
    EXPECT_EQ(warningsAboutDrops().size(), 3u);
    EXPECT_EQ(waiting().front(), nameNumber(1));
    EXPECT_EQ(arrive(nameNumber(503)), 0);
    EXPECT_EQ(waiting().back(), nameNumber(503));
}

}  // namespace
