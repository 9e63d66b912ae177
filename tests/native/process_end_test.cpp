// A stop that comes in the middle of a run: the process ends with the exit code
// it always has, its records complete, while the worker is still inside the run
// (listing, detach pause, download pause). Each case runs in a child process.
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "arrival/arrival.h"
#include "names/service_codes.h"
#include "service_fixture.h"
#include "transcripts.h"

namespace {

struct Phase {
    const char* name;
    uint32_t pauseMs;  // the pause the worker is held in when the stop comes
    std::string listing;
    std::vector<std::string> work;  // the detach's or the download's reads
};

// Runs the service process as the executable does, with a device present at
// start, and stops it once the worker has entered the phase's pause.
[[noreturn]] void stopDuring(const Phase& phase) {
    fake::World& w = fake::world();
    w.reset();
    w.keepLog = false;
    w.startedByScm = true;
    w.services[kServiceName] = fake::Service{L"x", 0x10, 2, 3, kServiceRunning};
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
    w.presentInterfaces = {listedName(L"51a0", L"sim0001")};
    fake::ToolRun listing;
    listing.chunks = {phase.listing};
    w.toolRuns.push_back(listing);
    fake::ToolRun work;
    work.chunks = phase.work;
    w.toolRuns.push_back(work);

    // True once the worker is in the phase's pause; false once its run ended
    // without reaching it (the test then fails at once, not after a wait).
    static std::promise<bool> reached;
    const uint32_t pauseMs = phase.pauseMs;
    w.onPause = [pauseMs](uint32_t ms) {
        if (ms != pauseMs) return;
        reached.set_value(true);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // the worker stays in the pause
    };
    w.whileDispatching = [] {
        auto context = static_cast<ServiceContext*>(fake::world().threads.at(0).second);
        std::thread([context] {
            serveNextRequest(*context);  // the worker's own step
            reached.set_value(false);
        }).detach();
        std::future<bool> inPause = reached.get_future();
        if (inPause.wait_for(std::chrono::seconds(20)) != std::future_status::ready || !inPause.get()) {
            std::fputs("the worker never reached the pause\n", stderr);
            std::_Exit(3);
        }
        fake::world().handler(kServiceControlStop, 0, nullptr, fake::world().handlerContext);
    };
    const char* argv[] = {"svc.exe", nullptr};
    runServiceProcess(1, const_cast<char**>(argv));
}

TEST(ProcessEnd, AStopInTheMiddleOfEachPhaseEndsTheProcessWithItsExitCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Phase phases[] = {
        {"listing", 100, kRuntimeOlder, {kDetachTranscript}},
        {"detach pause", 5000, kRuntimeOlder, {kDetachTranscript}},
        {"download pause", 200000, kDfuOlder, {kDownloadStart, kDownloadEnd}},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        EXPECT_EXIT(stopDuring(phase), ::testing::ExitedWithCode(255),
                    "last record: service install failed\\.");
    }
}

}  // namespace
