// onDeviceArrival against the least any arrival handling must do: copy the
// name, search it for the three product ids, push a request under the lock and
// wake the worker. Twice: one device arriving again and again, as a flapping
// one does; and the worst case of the check for a waiting name, as many
// different devices as may wait, each arriving once, so every arrival is
// looked for among all that wait and then waits.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "platform/fake/fake_world.h"
#include "transcripts.h"

namespace {

// The arrivals, handed in in turn; both loops empty the queue after
// `drainEvery` arrivals (as the worker would have taken them), so neither
// pays for growth.
struct Arrivals {
    std::vector<Arrival> arrivals;
    std::size_t drainEvery;
};

Arrivals oneDevice() {
    Arrivals one{{}, 1024};
    one.arrivals.emplace_back(kRuntimeArrival);
    return one;
}

Arrivals differentDevices() {
    Arrivals different{{}, kMaxWaitingRequests};
    for (std::size_t i = 0; i < kMaxWaitingRequests; ++i) {
        different.arrivals.emplace_back(arrivalName(L"51A0", L"SIM" + std::to_wstring(1000 + i)));
    }
    return different;
}

void handling(benchmark::State& state, const Arrivals& given) {
    fake::world().reset();
    fake::world().keepRecords = false;
    ServiceContext context;
    std::size_t pending = 0;
    for (auto _ : state) {
        const Arrival& arrival = given.arrivals[pending % given.arrivals.size()];
        benchmark::DoNotOptimize(onDeviceArrival(arrival.data(), &context));
        if (++pending == given.drainEvery) {
            context.updateQueue.clear();
            pending = 0;
        }
    }
}

void floor(benchmark::State& state, const Arrivals& given) {
    ServiceContext context;
    std::size_t pending = 0;
    for (auto _ : state) {
        const Arrival& arrival = given.arrivals[pending % given.arrivals.size()];
        const auto* broadcast = static_cast<const DeviceInterfaceBroadcast*>(arrival.data());
        std::size_t length = 0;
        while (length + 1 < kDeviceNameSize && broadcast->name[length] != L'\0') {
            context.deviceName[length] = broadcast->name[length];
            ++length;
        }
        context.deviceName[length] = L'\0';
        bool found = std::wcsstr(context.deviceName, L"PID_51A2") != nullptr ||
                     std::wcsstr(context.deviceName, L"PID_51A0") != nullptr ||
                     std::wcsstr(context.deviceName, L"PID_51A1") != nullptr;
        benchmark::DoNotOptimize(found);
        {
            std::lock_guard<std::mutex> lock(context.queueLock);
            context.updateQueue.push_back(
                UpdateParameter{context.deviceName, false, kDeviceInterfaceClass, &context});
            context.queueSignal.notify_one();
        }
        if (++pending == given.drainEvery) {
            context.updateQueue.clear();
            pending = 0;
        }
    }
}

void ArrivalHandling(benchmark::State& state) { handling(state, oneDevice()); }
BENCHMARK(ArrivalHandling);
void ArrivalFloor(benchmark::State& state) { floor(state, oneDevice()); }
BENCHMARK(ArrivalFloor);
void ArrivalFloodHandling(benchmark::State& state) { handling(state, differentDevices()); }
BENCHMARK(ArrivalFloodHandling);
void ArrivalFloodFloor(benchmark::State& state) { floor(state, differentDevices()); }
BENCHMARK(ArrivalFloodFloor);

}  // namespace
