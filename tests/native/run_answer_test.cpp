// "Did the update on this PC work?": every way a run ends leaves its answer
// under the product key, and the device it listed the same answer in its
// record; written when a tool's result is known, and again at the run's end
// only when the answer changed.
#include <algorithm>
#include <functional>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "engine/device_inventory.h"
#include "listing_fixture.h"
#include "names/registry_keys.h"

namespace {

using fake::Call;

// The product key as a wide string, so it can be joined with "registry " when the writes are
// counted in the timeline.
const std::wstring kProduct = kProductKey;
// The record key the cases read for the listed device. Cases that list no device expect it to hold
// no answer.
const std::wstring kDevice = std::wstring(kDevicesKey) + L"\\SIM0001";

// A tool run that gives these chunks of output, one after another, and then ends normally.
fake::ToolRun prints(std::vector<std::string> chunks) {
    fake::ToolRun run;
    run.chunks = std::move(chunks);
    return run;
}
// A tool run whose start fails with error 2. The service then reports that dfu-util.exe "did not
// start".
fake::ToolRun missing() {
    fake::ToolRun run;
    run.startError = 2;
    return run;
}
// A tool run that prints one chunk and never ends, so the service has to end it itself; this
// yields the "hung and was ended" answer.
fake::ToolRun hangs(std::string chunk) {
    fake::ToolRun run = prints({std::move(chunk)});
    run.neverEnds = true;
    return run;
}

// Serves one run-time arrival against a fake world. Each case can close the stop gate or make a
// tool appear at a chosen call. Both helpers replace world().beforeCall, so a case uses at most
// one of them.
class RunAnswerTest : public ListingTest {
public:  // for the cases' own set-up
    // Closes the gate as a stop does when the `occurrence`-th call of `call` is made.
    void stopAt(Call call, int occurrence) {
        // `seen` is captured by value in a mutable lambda, so the count lives with this one hook
        // and counts only matching calls. For example, (FindToolProcesses, 2) lets the listing's
        // look pass and closes the gate at the next look, before the detach or download starts.
        world().beforeCall = [this, call, occurrence, seen = 0](Call made) mutable {
            if (made == call && ++seen == occurrence) context_.stopGate.closed = true;
        };
    }
    // An earlier dfu-util.exe of the folder appears before these looks for one.
    void toolAppearsAt(std::vector<int> looks) {
        // Each call to FindToolProcesses counts as one look. When the look's number is in `looks`,
        // a dfu-util.exe from the service folder is added to the fake processes just before the
        // look is answered.
        world().beforeCall = [looks, seen = 0](Call call) mutable {
            if (call != Call::FindToolProcesses) return;
            ++seen;
            if (std::count(looks.begin(), looks.end(), seen) != 0)
                fake::world().addProcess(L"C:\\Svc\\dfu-util.exe", 0, 5000);
        };
    }

protected:
    // The runs are used in order, one per tool start. The arrival must be accepted (0) and queued
    // exactly once, and then the worker's own step serves it on this thread.
    void serve(std::vector<fake::ToolRun> runs) {
        world().toolRuns.assign(runs.begin(), runs.end());
        ASSERT_EQ(onDeviceArrival(Arrival(kRuntimeArrival).data(), &context_), 0);
        ASSERT_EQ(context_.updateQueue.size(), 1u);
        serveNextRequest(context_);
        // The hook captures this fixture, so it is cleared once the run ends and cannot fire
        // outside the case that set it.
        world().beforeCall = nullptr;
    }
    // "CODE TEXT" of a key's two values; "none" when the key holds neither.
    static std::wstring answerOf(const std::wstring& path, const wchar_t* code, const wchar_t* text) {
        const fake::RegistryKey* key = world().registryKey(path);
        if (key == nullptr || key->values.count(code) == 0) return L"none";
        return std::to_wstring(key->values.at(code).number) + L" " + key->values.at(text).text;
    }

    // Owned by the fixture, not the fake world, so world().reset() leaves it alone. The loop below
    // reopens its gate for every case.
    ServiceContext context_;
};

TEST_F(RunAnswerTest, EveryWayARunEndsLeavesItsAnswer) {
    using Meets = std::function<void(RunAnswerTest&)>;
    // One row per way a run can end, all served in a single test.
    struct Case {
        const char* end;
        std::vector<fake::ToolRun> runs;
        Meets meets;            // what else the run meets
        const wchar_t* answer;  // LastRunResult and LastRunResultText
        bool deviceRecord;      // the device's record holds the same answer
        // Counted as "registry <product key>" entries in the timeline. Following the header's
        // rule, the detach and download cases expect two writes: one when the tool's result is
        // known and one at the end.
        int writes;             // of the run's answer
    };
    // A banner with no device lines. As a listing this means "no device found"; as a download it
    // means "gave no result".
    const std::string banner = kToolBanner + "\n";
    const Case cases[] = {
        // Before any device is listed.
        {"refused by the folder rule",
         {},
         [](RunAnswerTest& t) { t.world().setWritableBy(L"C:\\Svc", L"S-1-1-0"); },
         L"13 refused by the folder rule",
         false,
         1},
        {"no package", {}, [](RunAnswerTest& t) { t.world().files.clear(); }, L"1 no usable package", false, 1},
        {"no pipe for the listing",
         {},
         [](RunAnswerTest& t) { t.world().failOnce(Call::CreatePipe); },
         L"7 no pipe for dfu-util.exe",
         false,
         1},
        {"dfu-util.exe missing",
         {missing()},
         nullptr,
         L"5 listing failed: dfu-util.exe did not start",
         false,
         1},
        {"running tools not listed",
         {prints({kRuntimeOlder})},
         [](RunAnswerTest& t) { t.world().failOnce(Call::FindToolProcesses); },
         L"5 listing failed: dfu-util.exe did not start",
         false,
         1},
        {"stop before the listing",
         {prints({kRuntimeOlder})},
         [](RunAnswerTest& t) { t.stopAt(Call::FindToolProcesses, 1); },
         L"14 stopped before dfu-util.exe started",
         false,
         1},
        {"no device listed", {prints({banner})}, nullptr, L"7 no device found", false, 1},
        {"listing hung and ended",
         {hangs(banner)},
         nullptr,
         L"7 listing cut: dfu-util.exe hung and was ended",
         false,
         1},
        // A device in run-time mode.
        {"up to date", {prints({kRuntimeCurrent})}, nullptr, L"6 up to date", true, 1},
        {"detach",
         {prints({kRuntimeOlder}), prints({kDetachTranscript})},
         nullptr,
         L"3 detach requested",
         true,
         2},
        {"no pipe before the detach",
         {prints({kRuntimeOlder})},
         [](RunAnswerTest& t) { t.world().failOnce(Call::CreatePipe, 5, 1); },
         L"7 no pipe for dfu-util.exe",
         true,
         2},
        {"no pipe for the detach",
         {prints({kRuntimeOlder})},
         [](RunAnswerTest& t) { t.world().failOnce(Call::CreatePipe, 5, 2); },
         L"7 no pipe for dfu-util.exe",
         true,
         2},
        {"detach not started",
         {prints({kRuntimeOlder}), missing()},
         nullptr,
         L"5 detach failed: dfu-util.exe did not start",
         true,
         2},
        {"stop before the detach",
         {prints({kRuntimeOlder})},
         [](RunAnswerTest& t) { t.stopAt(Call::FindToolProcesses, 2); },
         L"14 stopped before dfu-util.exe started",
         true,
         2},
        {"an earlier dfu-util.exe before the detach and again before the download",
         {prints({kRuntimeOlder}), prints({kDfuOlder})},
         [](RunAnswerTest& t) {
             // The second and fourth looks find a running tool. This case expects three writes of
             // its answer.
             t.toolAppearsAt({2, 4});
         },
         L"7 an earlier dfu-util.exe ran again",
         true,
         3},
        // A device in DFU mode.
        {"download done",
         {prints({kDfuOlder}), prints({kDownloadStart, kDownloadEnd})},
         nullptr,
         L"4 download done",
         true,
         2},
        {"download failed",
         {prints({kDfuOlder}), prints({banner + "state(10) = dfuERROR\n"})},
         nullptr,
         L"5 download failed",
         true,
         2},
        {"download without a result",
         {prints({kDfuOlder}), prints({banner})},
         nullptr,
         L"7 download gave no result",
         true,
         2},
        {"download not started",
         {prints({kDfuOlder}), missing()},
         nullptr,
         L"5 download failed: dfu-util.exe did not start",
         true,
         2},
        {"no pipe for the download",
         {prints({kDfuOlder})},
         [](RunAnswerTest& t) { t.world().failOnce(Call::CreatePipe, 5, 2); },
         L"7 no pipe for dfu-util.exe",
         true,
         2},
        {"stop before the download",
         {prints({kDfuOlder})},
         [](RunAnswerTest& t) { t.stopAt(Call::FindToolProcesses, 2); },
         L"14 stopped before dfu-util.exe started",
         true,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        // The fake world and the fixture are rebuilt for each row, so no failure, file or hook
        // carries over from the row before.
        world().reset();
        SetUp();
        // A row that used stopAt leaves the gate closed, which would stop the next row's run
        // before anything happens.
        context_.stopGate.closed = false;
        // The row's extra conditions are put in place before serve, so they are active from the
        // run's first call.
        if (c.meets) c.meets(*this);
        serve(c.runs);
        EXPECT_EQ(answerOf(kProduct, kLastRunResultValue, kLastRunResultTextValue), c.answer);
        EXPECT_EQ(answerOf(kDevice, L"LastResult", L"LastResultText"), c.deviceRecord ? c.answer : L"none");
        ASSERT_NE(world().registryKey(kProduct), nullptr);
        const std::wstring when = world().registryKey(kProduct)->values[kLastRunUtcValue].text;
        // The first 14 characters of the ISO time run up to the colon after the hour. The check
        // therefore asks only that the stored time falls in the current hour.
        EXPECT_EQ(when.substr(0, 14), isoUtc(platform::currentTime()).substr(0, 14)) << when;  // this hour
        // Each write of the run's answer adds one timeline entry naming the product key.
        EXPECT_EQ(std::count(world().timeline.begin(), world().timeline.end(), L"registry " + kProduct),
                  c.writes);
    }
}

}  // namespace
