// A flash is whole or not at all: no tool starts once a stop has begun, and no
// tool starts while a dfu-util.exe of the folder (one an earlier process of the
// service left running) still works on a device.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "listing_fixture.h"
#include "service/service_host.h"
#include "transcripts.h"

namespace {

using fake::Call;

const std::wstring kTool = L"C:\\Svc\\dfu-util.exe";
const std::wstring kListing = L"\"C:\\Svc\\dfu-util.exe\" -l";
const std::wstring kStopRequested = L"stop requested: dfu-util.exe not started";

// Engine records of the world, in order.
Texts engineTexts() {
    Texts result;
    for (const fake::Record& record : fake::world().records) {
        if (record.source == L"Z48UpgradeProcess") result.push_back(record.text);
    }
    return result;
}

class ToolGateTest : public ListingTest {
protected:
    // Closes the gate as a stop does when the `occurrence`-th call of `call`
    // is made (the run is then somewhere between two tools). The stop's own
    // records follow once the run has ended: the hook runs inside the fake's
    // lock, which the stop must not take while it holds the gate's.
    void stopAt(Call call, int occurrence) {
        world().beforeCall = [this, call, occurrence, seen = 0](Call made) mutable {
            if (stopped_ || made != call || ++seen != occurrence) return;
            stopped_ = true;
            context_.stopGate.closed = true;  // this thread holds no lock of the gate here
        };
    }
    // One arrival, served by the worker's step.
    void serve(const wchar_t* pid, std::vector<std::string> listing, std::vector<std::string> work) {
        toolPrints(std::move(listing));
        toolPrints(std::move(work));
        ASSERT_EQ(onDeviceArrival(Arrival(arrivalName(pid)).data(), &context_), 0);
        ASSERT_EQ(context_.updateQueue.size(), 1u);
        serveNextRequest(context_);
    }

    ServiceContext context_;
    bool stopped_ = false;
};

TEST_F(ToolGateTest, AStopBetweenTwoToolsLetsNoFurtherToolStart) {
    struct Case {
        const char* gap;
        const wchar_t* pid;
        Call call;
        int occurrence;
        Texts started;  // the tools that ran
    };
    const std::wstring detach = L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f -P";
    const Case cases[] = {
        {"while the package is chosen", L"51A0", Call::FindFirstFile, 1, {}},
        {"the permission reads at the start of the run", L"51A0", Call::ReadSecurity, 2, {}},
        {"the wait for earlier tools", L"51A0", Call::FindToolProcesses, 1, {}},
        {"the parse after the listing", L"51A0", Call::CreatePipe, 2, {kListing}},
        {"after the listing of a device in DFU mode", L"51A1", Call::CreatePipe, 2, {kListing}},
        {"after the detach started", L"51A0", Call::ReadFile, 3, {kListing, detach}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        world().reset();
        addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
        stopped_ = false;
        context_.stopGate.closed = false;
        context_.stopDone = false;
        stopAt(c.call, c.occurrence);
        bool dfu = std::wstring(c.pid) == L"51A1";
        if (dfu) {
            serve(c.pid, {kDfuOlder}, {kDownloadStart, kDownloadEnd});
        } else {
            serve(c.pid, {kRuntimeOlder}, {kDetachTranscript});
        }
        world().beforeCall = nullptr;
        onStop(&context_);
        EXPECT_TRUE(stopped_);
        EXPECT_EQ(world().commands, c.started);
        Texts engine = engineTexts();
        if (c.started.size() < 2) {
            ASSERT_FALSE(engine.empty());
            EXPECT_EQ(engine.back(), kStopRequested);
        }
        EXPECT_EQ(std::count(engine.begin(), engine.end(), kStopRequested), c.started.size() < 2 ? 1 : 0);
        EXPECT_TRUE(context_.stopGate.closed);
        EXPECT_EQ(world().statusReports.back().currentState, 1u);  // stopped
    }
}

// What the listing found before a wait for an earlier tool may no longer hold
// (that tool may have flashed the device): the run lists the device again
// before it detaches or downloads.
TEST_F(ToolGateTest, ARunThatWaitedForAnEarlierToolListsTheDeviceAgain) {
    const std::string dfuCurrent = kToolBanner + "\n" + dfuLine("1.2.0") + "\n";
    const std::wstring again = L"waited for an earlier dfu-util.exe: the device is listed again";
    struct Case {
        const char* name;
        const wchar_t* pid;
        std::vector<std::vector<std::string>> prints;  // what each tool start prints, in order
        std::vector<int> appearsAt;  // looks for running tools before which an earlier one appears
        const char* started;         // the tools started: L listing, T detach, D download
        int listedAgain;             // records saying the device is listed again
        const wchar_t* last;         // the run's last record before its retry's, if any
        bool retried;                // left in DFU mode needing the package: tried again later
    };
    const Case cases[] = {
        {"before the download: the device is current now",
         L"51A1",
         {{kDfuOlder}, {dfuCurrent}},
         {2},
         "LL",
         1,
         L"return for latest build!",
         false},
        {"before the download: still older",
         L"51A1",
         {{kDfuOlder}, {kDfuOlder}, {kDownloadStart, kDownloadEnd}},
         {2},
         "LLD",
         1,
         L"doUpgrade finished, devStatus is 4",
         false},
        {"before the detach: the device is in DFU mode now",
         L"51A0",
         {{kRuntimeOlder}, {kDfuOlder}, {kDownloadStart, kDownloadEnd}},
         {2},
         "LLD",
         1,
         L"doUpgrade finished, devStatus is 4",
         false},
        {"before the listing: it is made after the wait, once",
         L"51A1",
         {{kDfuOlder}, {kDownloadStart, kDownloadEnd}},
         {1},
         "LD",
         0,
         L"doUpgrade finished, devStatus is 4",
         false},
        {"before the detach and again before the download: the run ends",
         L"51A0",
         {{kRuntimeOlder}, {kDfuOlder}},
         {2, 4},
         "LL",
         1,
         L"waited for an earlier dfu-util.exe again: the run ends",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
        context_.stopGate.closed = false;
        for (const std::vector<std::string>& prints : c.prints) toolPrints(prints);
        world().beforeCall = [appearsAt = c.appearsAt, looks = 0](Call call) mutable {
            if (call != Call::FindToolProcesses) return;
            ++looks;
            for (int at : appearsAt) {
                if (at == looks) fake::world().addProcess(kTool, 0, 5000);
            }
        };
        ASSERT_EQ(onDeviceArrival(Arrival(arrivalName(c.pid)).data(), &context_), 0);
        ASSERT_EQ(context_.updateQueue.size(), 1u);
        serveNextRequest(context_);
        world().beforeCall = nullptr;

        std::string started;
        for (const std::wstring& command : world().commands) {
            started += command == kListing                           ? 'L'
                       : command.find(L" -D ") != std::wstring::npos ? 'D'
                       : command.find(L" -e ") != std::wstring::npos ? 'T'
                                                                     : '?';
        }
        EXPECT_EQ(started, c.started);
        Texts engine = engineTexts();
        EXPECT_EQ(std::count(engine.begin(), engine.end(), again), c.listedAgain);
        ASSERT_FALSE(engine.empty());
        const bool retried = engine.back().rfind(L"device SIM0001 is left in DFU mode", 0) == 0;
        EXPECT_EQ(retried, c.retried);
        if (retried) engine.pop_back();
        ASSERT_FALSE(engine.empty());
        EXPECT_EQ(engine.back(), c.last);
        EXPECT_EQ(world().processes.size(), c.appearsAt.size());
    }
}

class EarlierToolTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        device.toolDir = L"C:\\Svc\\";
        device.gate = &gate_;
    }
    // One listing pass's tool run.
    ToolOutcome start() {
        toolPrints({"dfu-util 0.11\n"});
        return device.runTool(kListing, 3000, ParseMode::Listing);
    }
    static std::wstring process(const wchar_t* text, uint32_t id) {
        std::wstring result = text;
        result.replace(result.find(L"%d"), 2, std::to_wstring(id));
        return result;
    }

    ToolGate gate_;
};

constexpr uint64_t kMinute = 60000;

TEST_F(EarlierToolTest, AToolOfTheFolderStillRunningIsWaitedForBeforeTheNextStarts) {
    // The image path as the system reports it may differ in case.
    uint32_t id = world().addProcess(L"c:\\svc\\DFU-UTIL.EXE", 10000, 7500);
    world().addProcess(L"C:\\Other\\dfu-util.exe", 10000, 1000000);  // another folder's: not ours
    EXPECT_EQ(start(), ToolOutcome::Read);
    EXPECT_EQ(texts(), (Texts{L"doCmd updev.mode 2 cmdline is " + kListing + L", sleep 3000",
                              process(L"wait for dfu-util.exe (process %d) to finish.", id),
                              process(L"dfu-util.exe (process %d) finished.", id)}));
    EXPECT_EQ(world().commands, Texts{kListing});
    EXPECT_GE(world().clockMs, 17500u);  // the listing started only once it had ended
    EXPECT_TRUE(world().endedProcesses.empty());
    // Kept awake while waiting, and again while the new tool runs.
    EXPECT_EQ(world().awake, (std::vector<bool>{true, false, true, false}));
    const auto started = std::find(world().timeline.begin(), world().timeline.end(), L"start " + kListing);
    ASSERT_NE(started, world().timeline.begin());
    ASSERT_NE(started, world().timeline.end());
    EXPECT_EQ(*(started - 1), L"may sleep");
}

TEST_F(EarlierToolTest, TheBoundHoldsFromTheToolsOwnStartAfterAWaitOfTheTimeADownloadTakes) {
    struct Case {
        const char* name;
        uint64_t startedAgoMs;
        uint64_t waitedMs;  // before it is ended, the moment given to a tool that is ending included
    };
    const Case cases[] = {
        {"started 10 minutes ago: ended at its bound", 10 * kMinute, 5 * kMinute},
        {"started 14 minutes ago: ended once waited for as long as a download takes", 14 * kMinute,
         2000 + 260000},
        {"started 20 minutes ago: likewise", 20 * kMinute, 2000 + 260000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        uint32_t id = world().addProcess(kTool, c.startedAgoMs, UINT32_MAX);
        uint64_t before = world().clockMs;
        EXPECT_EQ(start(), ToolOutcome::Read);
        EXPECT_EQ(world().endedProcesses, std::vector<uint32_t>{id});
        EXPECT_EQ(world().clockMs - before, c.waitedMs + 100);  // and the listing's one read
        ASSERT_EQ(texts().size(), 3u);
        EXPECT_EQ(texts()[2],
                  process(L"dfu-util.exe (process %d) did not exit within 900 seconds and was ended", id));
        EXPECT_EQ(world().records[2].type, code(EventType::Error));
        EXPECT_EQ(world().commands, Texts{kListing});
    }
}

// The wall clock may step at any time (a time sync at boot, a machine
// resumed); the time this process itself waited is counted on a clock that
// does not.
TEST_F(EarlierToolTest, AClockStepNeverEndsAFlash) {
    struct Case {
        const char* name;
        uint64_t startedAgoMs;
        uint32_t runsForMs;
        int64_t stepMs;
        int stepAtWait;      // the wait step at which the wall clock steps; 0: before the run
        bool ended;          // by the bound
        uint64_t elapsedMs;  // from the run's start to the tool's end, the listing's read aside
    };
    const Case cases[] = {
        // A download takes at most 260 s: a tool that runs 4 minutes more is never ended.
        {"an hour forward before the wait", kMinute, 4 * kMinute, 60 * kMinute, 0, false, 4 * kMinute},
        {"an hour forward during the wait", kMinute, 4 * kMinute, 60 * kMinute, 10, false, 4 * kMinute},
        {"a day forward during the wait", 10 * kMinute, 4 * kMinute, 24 * 60 * kMinute, 3, false, 4 * kMinute},
        // Backward: the bound still holds, counted from the wait's own start.
        {"an hour backward during the wait: ended 15 minutes into the wait", 14 * kMinute, UINT32_MAX,
         -60 * static_cast<int64_t>(kMinute), 3, true, 2000 + 15 * kMinute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        uint32_t id = world().addProcess(kTool, c.startedAgoMs, c.runsForMs);
        if (c.stepAtWait == 0) world().wallStepMs = c.stepMs;
        world().beforeCall = [c, waits = 0](Call call) mutable {
            if (call == Call::WaitForProcesses && ++waits == c.stepAtWait) fake::world().wallStepMs = c.stepMs;
        };
        uint64_t before = world().clockMs;
        EXPECT_EQ(start(), ToolOutcome::Read);
        world().beforeCall = nullptr;
        EXPECT_EQ(world().endedProcesses, c.ended ? std::vector<uint32_t>{id} : std::vector<uint32_t>{});
        ASSERT_EQ(texts().size(), 3u);
        EXPECT_EQ(texts()[2],
                  process(c.ended ? L"dfu-util.exe (process %d) did not exit within 900 seconds and was ended"
                                  : L"dfu-util.exe (process %d) finished.",
                          id));
        EXPECT_EQ(world().clockMs - before, c.elapsedMs + 100);
        EXPECT_EQ(world().commands, Texts{kListing});
    }
}

// Only the service's own tools hold a device: a dfu-util.exe counts when it
// runs under this process's account and its image is the folder's tool, known
// by its file whatever the spelling of its path.
TEST_F(EarlierToolTest, OnlyTheServicesOwnToolsAreWaitedFor) {
    struct Case {
        const char* name;
        const wchar_t* image;
        const wchar_t* account;
        bool imageUnknown;
        const wchar_t* sameFileAs;  // the image is this file too (null: a file of its own)
        bool waited;
    };
    const wchar_t* user = L"S-1-5-21-1004336348-1177238915-682003330-1001";
    const Case cases[] = {
        {"the folder's tool under this account", L"C:\\Svc\\dfu-util.exe", fake::kOwnAccount, false, nullptr,
         true},
        {"the path in another case", L"c:\\svc\\DFU-UTIL.EXE", fake::kOwnAccount, false, nullptr, true},
        {"a hard link to the folder's tool", L"C:\\Links\\dfu-util.exe", fake::kOwnAccount, false,
         kTool.c_str(), true},
        {"another spelling of its path", L"C:\\SVC~1\\dfu-util.exe", fake::kOwnAccount, false, kTool.c_str(),
         true},
        {"this account's, its image unidentifiable", L"C:\\Gone\\dfu-util.exe", fake::kOwnAccount, true,
         nullptr, true},
        {"another file of that name under this account", L"C:\\Other\\dfu-util.exe", fake::kOwnAccount, false,
         nullptr, false},
        {"a user's own start of the folder's tool", L"C:\\Svc\\dfu-util.exe", user, false, nullptr, false},
        {"a user's own, its image unidentifiable", L"C:\\Svc\\dfu-util.exe", user, true, nullptr, false},
        {"one whose account cannot be read", L"C:\\Svc\\dfu-util.exe", L"", false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        // Started 20 minutes ago, it runs on: ours is ended at the bound.
        uint32_t id = world().addProcess(c.image, 20 * kMinute, UINT32_MAX);
        world().processes[0].account = c.account;
        world().processes[0].imageUnknown = c.imageUnknown;
        if (c.sameFileAs != nullptr) world().sameFile(c.image, c.sameFileAs);
        EXPECT_EQ(start(), ToolOutcome::Read);
        Texts expected = {L"doCmd updev.mode 2 cmdline is " + kListing + L", sleep 3000"};
        if (c.waited) {
            expected.push_back(process(L"wait for dfu-util.exe (process %d) to finish.", id));
            expected.push_back(
                process(L"dfu-util.exe (process %d) did not exit within 900 seconds and was ended", id));
        }
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(world().endedProcesses, c.waited ? std::vector<uint32_t>{id} : std::vector<uint32_t>{})
            << "a user's copy is never ended";
        EXPECT_EQ(world().commands, Texts{kListing});
    }
}

TEST_F(EarlierToolTest, AToolThatCannotBeEndedEndsTheWaitBeforeTheNextIsLookedAt) {
    uint32_t first = world().addProcess(kTool, 20 * kMinute, UINT32_MAX);
    world().addProcess(kTool, 20 * kMinute, UINT32_MAX);
    world().failOnce(Call::EndProcess);
    EXPECT_EQ(start(), ToolOutcome::NotStarted);
    EXPECT_EQ(
        texts(),
        (Texts{L"doCmd updev.mode 2 cmdline is " + kListing + L", sleep 3000",
               process(L"wait for dfu-util.exe (process %d) to finish.", first),
               process(L"dfu-util.exe (process %d) did not exit within 900 seconds and could not be ended",
                       first)}));
    EXPECT_TRUE(world().endedProcesses.empty()) << "the second was waited for and ended";
    EXPECT_TRUE(world().commands.empty()) << "a tool started beside one that could not be ended";
}

TEST_F(EarlierToolTest, AToolWhoseStartCannotBeReadGetsTheWholeBoundFromTheWait) {
    uint32_t id = world().addProcess(kTool, 20 * kMinute, 5 * kMinute);
    world().processes.at(0).startUnknown = true;
    EXPECT_EQ(start(), ToolOutcome::Read);
    EXPECT_TRUE(world().endedProcesses.empty());
    ASSERT_EQ(texts().size(), 3u);
    EXPECT_EQ(texts()[2], process(L"dfu-util.exe (process %d) finished.", id));
}

TEST_F(EarlierToolTest, WhatEndsTheWaitOtherwise) {
    struct Case {
        const char* name;
        uint32_t runsForMs;
        Call failing;
        int skip;       // calls of that kind that succeed first
        Texts records;  // after the doCmd record; %d: the tool's id
        bool started;
    };
    const Case cases[] = {
        {"a tool that is ending is not reported", 1500, Call::EndProcess, 0, {}, true},
        {"the running tools cannot be listed: no tool starts",
         60000,
         Call::FindToolProcesses,
         0,
         {L"list running dfu-util.exe failed with error code: 5; dfu-util.exe not started"},
         false},
        {"a failing wait spends its step, not the whole bound",
         5000,
         Call::WaitForProcesses,
         1,
         {L"wait for dfu-util.exe (process %d) to finish.", L"dfu-util.exe (process %d) finished."},
         true},
        {"a tool past its bound that cannot be ended: no second tool",
         UINT32_MAX,
         Call::EndProcess,
         0,
         {L"wait for dfu-util.exe (process %d) to finish.",
          L"dfu-util.exe (process %d) did not exit within 900 seconds and could not be ended"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        uint32_t id = world().addProcess(kTool, 10 * kMinute, c.runsForMs);
        world().failOnce(c.failing, 5, c.skip);
        EXPECT_EQ(start(), c.started ? ToolOutcome::Read : ToolOutcome::NotStarted);
        Texts expected = {L"doCmd updev.mode 2 cmdline is " + kListing + L", sleep 3000"};
        for (const std::wstring& record : c.records)
            expected.push_back(record.find(L"%d") == std::wstring::npos ? record : process(record.c_str(), id));
        EXPECT_EQ(texts(), expected);
        EXPECT_EQ(world().commands.size(), c.started ? 1u : 0u);
    }
    // The failing wait: its step was slept, and the tool's end still seen.
    world().reset();
    world().addProcess(kTool, 0, 5000);
    world().failOnce(Call::WaitForProcesses, 5, 1);
    start();
    EXPECT_EQ(world().pauses.at(0), 1000u);
}

// A stop that takes the gate's lock finds every tool started before it running
// and tracked: a start outside the lock could begin just after a stop has
// reported STOPPED, and write a device while the system powers off.
TEST_F(EarlierToolTest, AToolStartsUnderTheGatesLock) {
    bool held = false;
    world().beforeCall = [this, &held](Call call) {
        if (call != Call::StartTool) return;
        // Asked from another thread: the start's own thread may hold it.
        std::thread probe([this, &held] {
            held = !gate_.lock.try_lock();
            if (!held) gate_.lock.unlock();
        });
        probe.join();
    };
    EXPECT_EQ(start(), ToolOutcome::Read);
    world().beforeCall = nullptr;
    EXPECT_TRUE(held) << "the tool started outside the gate's lock";
}

TEST_F(EarlierToolTest, AStopDuringTheWaitEndsTheRunWithoutATool) {
    world().addProcess(kTool, kMinute, UINT32_MAX);
    world().beforeCall = [this, waits = 0](Call call) mutable {
        if (call == Call::WaitForProcesses && ++waits == 4)
            gate_.closed = true;  // the stop holds no other lock here
    };
    EXPECT_EQ(start(), ToolOutcome::NotStarted);
    world().beforeCall = nullptr;
    EXPECT_EQ(texts().back(), kStopRequested);
    EXPECT_TRUE(world().commands.empty());
    EXPECT_TRUE(world().endedProcesses.empty());  // it is left to finish
    EXPECT_EQ(world().awake, (std::vector<bool>{true, false}));
}

}  // namespace
