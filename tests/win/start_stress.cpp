// Wine's process starts under load: THREADS threads start STARTS short-lived
// children each, the way the tool runner starts a tool (suspended, put in a
// job of its own, resumed), and count the starts that fail, by step and error.
// A start that fails with 1359 is made once more through the tests' own retry,
// which shows whether one more try is enough. Not a test: `./run stress` runs
// it beside a busy loop and prints the failure rate.
// Usage: start_stress [THREADS [STARTS]]   (default 3 1500); "child" exits at once.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win_test_support.h"

namespace {

using platform::UniqueHandle;

struct Tally {
    std::mutex lock;
    unsigned long starts = 0;
    std::map<std::string, unsigned long> failures;  // "step error N", first attempts only
    unsigned long firstFailures = 0;
    unsigned long retries = 0;
    unsigned long retriesFailed = 0;

    void add(bool retry, const char* step, DWORD error) {
        std::lock_guard<std::mutex> guard(lock);
        if (retry) {
            ++retriesFailed;
            return;
        }
        ++firstFailures;
        ++failures[std::string(step) + " error " + std::to_string(error)];
    }
};

// One start as the tool runner makes it; 0, or the error of the step that failed.
DWORD startOnce(const std::wstring& self, Tally& tally, bool retry) {
    auto failed = [&](const char* step, DWORD error) {
        tally.add(retry, step, error);
        return error;
    };
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) return failed("CreateJobObjectW", GetLastError());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    std::wstring line = L"\"" + self + L"\" child";
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &started)) {
        return failed("CreateProcessW", GetLastError());
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    const char* step = nullptr;
    DWORD error = 0;
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        step = "AssignProcessToJobObject", error = GetLastError();
    } else if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        step = "ResumeThread", error = GetLastError();
    } else if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        step = "WaitForSingleObject", error = WAIT_TIMEOUT;
    } else {
        DWORD code = 1;
        GetExitCodeProcess(process.get(), &code);
        if (code != 0) step = "the child's exit code", error = code;
    }
    if (step == nullptr) return 0;
    TerminateProcess(process.get(), 1);
    return failed(step, error);
}

void startMany(const std::wstring& self, unsigned long count, Tally& tally) {
    for (unsigned long i = 0; i < count; ++i) {
        bool retry = false;
        wintest::startOnceMoreOnWineFailure("stress start", [&]() -> DWORD {
            if (retry) {
                std::lock_guard<std::mutex> guard(tally.lock);
                ++tally.retries;
            }
            DWORD error = startOnce(self, tally, retry);
            retry = true;
            return error;
        });
        std::lock_guard<std::mutex> guard(tally.lock);
        ++tally.starts;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wcscmp(argv[1], L"child") == 0) return 0;
    unsigned long threads = argc > 1 ? std::wcstoul(argv[1], nullptr, 10) : 3;
    unsigned long perThread = argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 1500;
    if (threads == 0 || perThread == 0 || argc > 3) {
        std::fprintf(stderr, "usage: start_stress [THREADS [STARTS]]\n");
        return 2;
    }
    std::wstring self = wintest::programFolder() + L"start_stress.exe";

    Tally tally;
    auto begin = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned long i = 0; i < threads; ++i)
        workers.emplace_back([&] { startMany(self, perThread, tally); });
    for (std::thread& worker : workers) worker.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

    std::printf(
        "start stress: %lu threads x %lu starts (CreateProcessW suspended, AssignProcessToJobObject, "
        "ResumeThread) in %.1f s\n",
        threads, perThread, seconds);
    std::printf("failed starts: %lu of %lu", tally.firstFailures, tally.starts);
    if (tally.firstFailures > 0) {
        std::printf(" (1 in %.0f, %.3f %%)", static_cast<double>(tally.starts) / tally.firstFailures,
                    100.0 * tally.firstFailures / tally.starts);
    }
    std::printf("\n");
    for (const auto& [failure, count] : tally.failures) std::printf("  %s: %lu\n", failure.c_str(), count);
    std::printf("started once more after 1359: %lu, failed again: %lu\n", tally.retries, tally.retriesFailed);
    std::fflush(stdout);
    // Anything but 1359 on a first try, or a second failure, is not what the retry absorbs.
    bool onlyAbsorbed = tally.retriesFailed == 0 && tally.retries == tally.firstFailures;
    return onlyAbsorbed ? 0 : 1;
}
