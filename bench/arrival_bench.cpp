// onDeviceArrival against the least any arrival handling must do: copy the
// name, search it for the three product ids, push a request under the lock and
// wake the worker. The device arrives again and again, as a flapping one does.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "platform/fake/fake_world.h"
#include "transcripts.h"

namespace {

// Both loops empty the queue at the same pace, so neither pays for growth.
constexpr int kDrainEvery = 1024;

void ArrivalHandling(benchmark::State& state) {
    fake::world().reset();
    fake::world().keepRecords = false;
    const Arrival arrival(kRuntimeArrival);
    ServiceContext context;
    int pending = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(onDeviceArrival(arrival.data(), &context));
        if (++pending == kDrainEvery) {
            context.updateQueue.clear();
            pending = 0;
        }
    }
}
BENCHMARK(ArrivalHandling);

void ArrivalFloor(benchmark::State& state) {
    const Arrival arrival(kRuntimeArrival);
    const auto* broadcast = static_cast<const DeviceInterfaceBroadcast*>(arrival.data());
    ServiceContext context;
    int pending = 0;
    for (auto _ : state) {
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
        if (++pending == kDrainEvery) {
            context.updateQueue.clear();
            pending = 0;
        }
    }
}
BENCHMARK(ArrivalFloor);

// The worst case of the check for a waiting name: as many different devices
// as may wait, each arriving once, so every arrival is looked for among all
// that wait and then waits; both loops empty the queue when it is full, as the
// worker would have taken them.
std::vector<Arrival> differentDevices() {
    std::vector<Arrival> arrivals;
    for (std::size_t i = 0; i < kMaxWaitingRequests; ++i) {
        arrivals.emplace_back(arrivalName(L"51A0", L"SIM" + std::to_wstring(1000 + i)));
    }
    return arrivals;
}

void ArrivalFloodHandling(benchmark::State& state) {
    fake::world().reset();
    fake::world().keepRecords = false;
    const std::vector<Arrival> arrivals = differentDevices();
    ServiceContext context;
    std::size_t pending = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(onDeviceArrival(arrivals[pending].data(), &context));
        if (++pending == arrivals.size()) {
            context.updateQueue.clear();
            pending = 0;
        }
    }
}
BENCHMARK(ArrivalFloodHandling);

void ArrivalFloodFloor(benchmark::State& state) {
    const std::vector<Arrival> arrivals = differentDevices();
    ServiceContext context;
    std::size_t pending = 0;
    for (auto _ : state) {
        const auto* broadcast = static_cast<const DeviceInterfaceBroadcast*>(arrivals[pending].data());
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
        if (++pending == arrivals.size()) {
            context.updateQueue.clear();
            pending = 0;
        }
    }
}
BENCHMARK(ArrivalFloodFloor);

}  // namespace
