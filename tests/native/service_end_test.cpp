// The end of a stopped service's process before its entry goes: the wait for
// the processes of its executable, the MSI's stop before an upgrade removes
// the old version, and `uninstall` by hand, which deletes the entry only once
// the stopped service's process has ended (its install attempt then finds
// the entry and fails, as every stop's does).
#include "setup/service_end.h"
#include "names/service_codes.h"
#include "service_fixture.h"

namespace {

using fake::Call;
using Outcome = ServiceEnd::Outcome;

// The executable every case matches processes against; matching goes by this full path, so a file
// with the same name in another folder, or another program in this folder, is not counted.
const std::wstring kExe = L"C:\\Program Files\\Orvo\\Z48 Update\\svc.exe";

// installEntry writes the service's entry as installService creates it (the quoted path, type
// 0x10, start type 2, error control 3) in the given state. entry() uses at(), so it throws if no
// entry was installed first.
class ServiceEndTest : public ServiceTest {
protected:
    void installEntry(uint32_t state) {
        // The path is quoted because it contains spaces, the same form the installer registers.
        world().services[kServiceName] = fake::Service{L"\"" + kExe + L"\"", 0x10, 2, 3, state};
    }
    fake::Service& entry() { return world().services.at(kServiceName); }
};

TEST_F(ServiceEndTest, TheWaitForTheExecutablesProcesses) {
    // An empty image means no process is added. runsForMs is how long the fake process lives.
    // endThem is passed to awaitServiceEnd. waitedFor and ended say whether that process's id is
    // expected in each list.
    struct Case {
        const char* name;
        std::wstring image;
        uint32_t runsForMs;
        bool endThem;
        Outcome outcome;
        bool waitedFor;
        bool ended;
    };
    // Only the two cases whose process is kExe and lives 60 s reach the end of the wait. Left
    // running, that gives StillRuns; ended, it gives Ended with the id in both lists.
    const Case cases[] = {
        {"none runs", L"", 0, true, Outcome::Ended, false, false},
        {"ends within the wait", kExe, 2000, false, Outcome::Ended, true, false},
        {"named alike, another file", L"C:\\Other\\svc.exe", 60000, true, Outcome::Ended, false, false},
        {"another program", L"C:\\Program Files\\Orvo\\Z48 Update\\dfu-util.exe", 60000, true, Outcome::Ended,
         false, false},
        {"outlasts the wait, left running", kExe, 60000, false, Outcome::StillRuns, true, false},
        {"outlasts the wait, ended", kExe, 60000, true, Outcome::Ended, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        // Id 0 stands for "no process" and is never compared, because the expected vectors are
        // then empty.
        uint32_t id = c.image.empty() ? 0 : world().addProcess(c.image, 1000, c.runsForMs);
        ServiceEnd end = awaitServiceEnd(kExe, c.endThem);
        EXPECT_EQ(end.outcome, c.outcome);
        EXPECT_EQ(end.waitedFor, c.waitedFor ? std::vector<uint32_t>{id} : std::vector<uint32_t>{});
        EXPECT_EQ(end.ended, c.ended ? std::vector<uint32_t>{id} : std::vector<uint32_t>{});
        // The fake world's own list of ended processes must equal what awaitServiceEnd reports, so
        // the report can neither claim an end that never happened nor hide one.
        EXPECT_EQ(world().endedProcesses, end.ended);
        if (c.outcome == Outcome::StillRuns) {
            EXPECT_EQ(end.processId, id);
        }
        // The wait is bounded, and never longer than the process runs.
        ASSERT_FALSE(world().toolWaits.empty());
        EXPECT_EQ(world().toolWaits.front(), kServiceEndWaitMs);
        // The clock may pass only the 1000 the process was added with, plus one bounded wait, plus
        // the short wait after ending. A second full wait, or an unbounded one, fails here.
        EXPECT_LE(world().clockMs, 1000 + kServiceEndWaitMs + kEndedProcessWaitMs);
        // Each handle opened for the snapshot, the wait or the end must be closed on every path,
        // including "none runs".
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

// The first process runs under another account's SID and is still waited for. The second lives 60
// s but is the caller's own, so it is skipped; the wait ends with the first after 1 s, giving
// Ended.
TEST_F(ServiceEndTest, AnyAccountCountsButNeverThisProcess) {
    uint32_t administrator = world().addProcess(kExe, 0, 1000);
    world().processes.back().account = L"S-1-5-21-1-2-3-500";
    world().addProcess(kExe, 0, 60000);
    world().ownProcessId = world().processes.back().id;  // `uninstall` itself
    ServiceEnd end = awaitServiceEnd(kExe, false);
    EXPECT_EQ(end.outcome, Outcome::Ended);
    EXPECT_EQ(end.waitedFor, std::vector<uint32_t>{administrator});
}

// A failed snapshot or wait gives Failed and names the Windows call. A failed end is not an error
// of the wait: the process is reported as still running with its id.
TEST_F(ServiceEndTest, TheWaitThatFails) {
    struct Case {
        Call call;
        Outcome outcome;
        const wchar_t* failedCall;
    };
    const Case cases[] = {
        {Call::FindProcessesOf, Outcome::Failed, L"CreateToolhelp32Snapshot"},
        {Call::WaitForProcesses, Outcome::Failed, L"WaitForMultipleObjects"},
        // A process that cannot be ended still runs.
        {Call::EndProcess, Outcome::StillRuns, nullptr},
    };
    for (const Case& c : cases) {
        world().reset();
        uint32_t id = world().addProcess(kExe, 0, 60000);
        // The next call of this kind fails with error 5. Every case passes endThem, so the
        // EndProcess failure is reached after the 60 s process outlasts the wait.
        world().failOnce(c.call, 5);
        ServiceEnd end = awaitServiceEnd(kExe, true);
        EXPECT_EQ(end.outcome, c.outcome);
        if (c.failedCall != nullptr) {
            EXPECT_EQ(std::wstring(end.call), c.failedCall);
        }
        if (c.outcome == Outcome::StillRuns) {
            EXPECT_EQ(end.processId, id);
        }
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

// Before an upgrade removes the old version: the service stopped (when it
// runs) and its process ended, so the old version's own DeleteServices can
// never race its install attempt.
TEST_F(ServiceEndTest, TheInstalledServiceIsStoppedAndItsProcessAwaited) {
    struct Case {
        const char* name;
        uint32_t state;
        uint64_t stopTakesMs;
        Outcome outcome;
        bool stopAsked;
    };
    // A stop that takes 600000 ms outlasts the stop wait, giving DoesNotStop before any process
    // wait. An already stopped service gets no stop control, but its process is still awaited.
    const Case cases[] = {
        {"running", kServiceRunning, 0, Outcome::Ended, true},
        {"slow to stop", kServiceRunning, 1000, Outcome::Ended, true},
        {"never stops", kServiceRunning, 600000, Outcome::DoesNotStop, true},
        {"stopped already", kServiceStopped, 0, Outcome::Ended, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        installEntry(c.state);
        entry().stopTakesMs = c.stopTakesMs;
        uint32_t id = world().addProcess(kExe, 1000, 2000);
        ServiceEnd end = endInstalledService(kServiceName);
        EXPECT_EQ(end.outcome, c.outcome);
        const auto& calls = world().calls;
        // Exactly one stop control when the service was running, and none when it was already
        // stopped.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Call::SendStopControl), c.stopAsked ? 1 : 0);
        if (c.outcome == Outcome::Ended) {
            EXPECT_EQ(entry().currentState, kServiceStopped);
            EXPECT_EQ(end.waitedFor, std::vector<uint32_t>{id});
        } else {
            EXPECT_TRUE(end.waitedFor.empty()) << "a service that runs is never waited for nor ended";
            EXPECT_TRUE(world().endedProcesses.empty());
        }
        // The stop is watched in short steps, and not for ever.
        for (uint32_t pause : world().pauses) EXPECT_EQ(pause, kStopPollMs);
        // The pauses cannot add up to more than the stop wait, plus one step for rounding.
        EXPECT_LE(world().pauses.size(), kServiceStopWaitMs / kStopPollMs + 1);
        EXPECT_EQ(world().openHandles(), 0u);
    }
    // Nothing installed: nothing to do.
    world().reset();
    // With no entry at all, the result is Ended without a single poll.
    EXPECT_EQ(endInstalledService(kServiceName).outcome, Outcome::Ended);
    EXPECT_TRUE(world().pauses.empty());
}

TEST_F(ServiceEndTest, TheStopThatFails) {
    struct Case {
        Call call;
        int skip;
        const wchar_t* failedCall;
    };
    // OpenService is given a skip of 1 for failOnce, so the failure lands on a later OpenService
    // call rather than the first. Every failure must come back as Failed with the call's name and
    // error 5.
    const Case cases[] = {
        {Call::OpenSCManager, 0, L"OpenSCManagerW"},   {Call::QueryServiceConfig, 0, L"QueryServiceConfigW"},
        {Call::OpenService, 1, L"OpenServiceW"},       {Call::QueryServiceStatus, 0, L"QueryServiceStatus"},
        {Call::SendStopControl, 0, L"ControlService"},
    };
    for (const Case& c : cases) {
        // The call's name is widened character by character into the trace label; all these names
        // are plain ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.failedCall, c.failedCall + wcslen(c.failedCall)));
        world().reset();
        installEntry(kServiceRunning);
        world().failOnce(c.call, 5, c.skip);
        ServiceEnd end = endInstalledService(kServiceName);
        EXPECT_EQ(end.outcome, Outcome::Failed);
        EXPECT_EQ(std::wstring(end.call), c.failedCall);
        EXPECT_EQ(end.error, 5u);
        EXPECT_EQ(world().openHandles(), 0u);
    }
}

// `uninstall` by hand right after `sc stop`: the stopped service's process
// may still be trying its install.
TEST_F(ServiceEndTest, UninstallDeletesTheEntryOnlyOnceTheStoppedServicesProcessHasEnded) {
    world().modulePath = kExe;
    installEntry(kServiceStopped);
    uint32_t id = world().addProcess(kExe, 100, 3000);
    // This starts true, so the check below also fails if DeleteService is never called.
    bool runningAtDelete = true;
    world().beforeCall = [&](Call call) {
        // Samples whether the service's process still runs at the very moment DeleteService is
        // called. The process was added at 100 and lives 3000 ms.
        if (call == Call::DeleteService) runningAtDelete = fake::isRunning(world().processes.front());
    };
    EXPECT_EQ(runMain({"uninstall"}), 0);
    EXPECT_FALSE(runningAtDelete);
    // The first record reports the end of the wait; the usual uninstall records follow it
    // unchanged.
    EXPECT_EQ(texts(), (Texts{L"the stopped service's process " + std::to_wstring(id) + L" has ended.",
                              L"service stopped.", L"service delete success.", L"service uninstall success."}));
    EXPECT_EQ(world().records[0].type, code(EventType::Information));
    EXPECT_EQ(world().services.count(kServiceName), 0u);
}

TEST_F(ServiceEndTest, UninstallKeepsTheEntryWhileTheStoppedServicesProcessOutlastsTheWait) {
    world().modulePath = kExe;
    installEntry(kServiceStopped);
    // A 600000 ms process outlasts the 30 s wait, so uninstall returns -1 and leaves the entry,
    // and its Error record comes first.
    uint32_t id = world().addProcess(kExe, 100, 600000);
    EXPECT_EQ(runMain({"uninstall"}), -1);
    EXPECT_EQ(texts(),
              (Texts{L"the stopped service's process " + std::to_wstring(id) + L" still runs after 30 seconds.",
                     L"service uninstall failed."}));
    EXPECT_EQ(world().records[0].type, code(EventType::Error));
    EXPECT_EQ(world().services.count(kServiceName), 1u);
    EXPECT_TRUE(world().endedProcesses.empty()) << "an administrator's uninstall ends nothing";
}

// If the process search itself fails, a Warning is recorded and uninstall deletes the entry as it
// would without the wait.
TEST_F(ServiceEndTest, UninstallThatCannotWaitDeletesTheEntryAsBefore) {
    world().modulePath = kExe;
    installEntry(kServiceStopped);
    world().failOnce(Call::FindProcessesOf, 5);
    EXPECT_EQ(runMain({"uninstall"}), 0);
    EXPECT_EQ(texts(), (Texts{L"wait for the stopped service's process failed with error code: 5",
                              L"service stopped.", L"service delete success.", L"service uninstall success."}));
    EXPECT_EQ(world().records[0].type, code(EventType::Warning));
}

}  // namespace
