// reportEvent must not allocate: every global allocation in this binary is
// counted, and the count per record is reported.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "eventlog/event_log.h"
#include "platform/fake/fake_world.h"

std::atomic<long> allocationCount{0};

// These replace the global allocation functions as a pair; GCC cannot see
// that the free() here matches the malloc() above.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void ReportEvent(benchmark::State& state) {
    fake::world().reset();
    fake::world().keepRecords = false;
    const std::wstring command =
        L"\"C:\\Program Files\\Orvo\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D "
        L"\"C:\\Program Files\\Orvo\\orvo-vantorz48-1.2.0.dfu\" -f -P";
    long before = allocationCount.load();
    for (auto _ : state) {
        reportEvent(upgradeLog, EventType::Information, L"doCmd updev.mode %d cmdline is %s, sleep %d",
                    {1, command, 200000});
    }
    state.counters["allocs_per_record"] =
        static_cast<double>(allocationCount.load() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(ReportEvent);

}  // namespace
