// A stop that comes in the middle of a run: the process ends with the exit code
// it always has, its records complete, while the worker is still inside the run
// (listing, detach pause, download pause); and whatever result the run already
// knew is in the registry, since nothing is written after the process ends.
// Each case runs in a child process.
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "arrival/arrival.h"
#include "engine/pauses.h"
#include "names/registry_keys.h"
#include "names/service_codes.h"
#include "service_fixture.h"
#include "transcripts.h"

namespace {

struct Phase {
    const char* name;
    uint32_t pauseMs;  // the pause the worker is held in when the stop comes:
    int occurrence;    // the first, second, ... of that length
    std::string listing;
    std::vector<std::string> work;  // the detach's or the download's reads
    const char* left;               // what the registry holds then (see registryNow)
};

// The device's result and the run's answer, as the registry holds them.
std::string registryNow() {
    auto answer = [](const std::wstring& path, const wchar_t* code, const wchar_t* text) -> std::string {
        const fake::RegistryKey* key = fake::world().registryKey(path);
        if (key == nullptr || key->values.count(code) == 0) return "none";
        std::wstring words = std::to_wstring(key->values.at(code).number) + L" " + key->values.at(text).text;
        return std::string(words.begin(), words.end());
    };
    return "device " + answer(std::wstring(kDevicesKey) + L"\\SIM0001", L"LastResult", L"LastResultText") +
           ", run " + answer(kProductKey, kLastRunResultValue, kLastRunResultTextValue);
}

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
    // Each pause calls a copy of the hook: the count lives outside it.
    auto seen = std::make_shared<int>(0);
    w.onPause = [pauseMs = phase.pauseMs, occurrence = phase.occurrence, seen](uint32_t ms) {
        if (ms != pauseMs || ++*seen != occurrence) return;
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
        std::fprintf(stderr, "registry: %s\n", registryNow().c_str());
        fake::world().handler(kServiceControlStop, 0, nullptr, fake::world().handlerContext);
    };
    const char* argv[] = {"svc.exe", nullptr};
    runServiceProcess(1, const_cast<char**>(argv));
}

TEST(ProcessEnd, AStopInTheMiddleOfEachPhaseEndsTheProcessWithItsExitCodeAndKeepsWhatWasKnown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::string> download = {kDownloadStart, kDownloadEnd};
    const Phase phases[] = {
        {"listing", kChunkPauseMs, 1, kRuntimeOlder, {kDetachTranscript}, "device none, run none"},
        {"detach pause",
         kDetachReadPauseMs,
         1,
         kRuntimeOlder,
         {kDetachTranscript},
         "device 2 listed, run 2 listed"},
        {"pause after the detach",
         kAfterDetachPauseMs,
         1,
         kRuntimeOlder,
         {kDetachTranscript},
         "device 3 detach requested, run 3 detach requested"},
        {"download, the tool still writing", kChunkPauseMs, 2, kDfuOlder, download,
         "device 2 listed, run 2 listed"},
        // What is left of the fixed pause once the tool's two chunks are read.
        {"download pause", kDownloadWaitMs - 2 * kChunkPauseMs, 1, kDfuOlder, download,
         "device 4 download done, run 4 download done"},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        EXPECT_EXIT(stopDuring(phase), ::testing::ExitedWithCode(255),
                    std::string("registry: ") + phase.left + "\n(.|\n)*last record: service install failed\\.");
    }
}

}  // namespace
