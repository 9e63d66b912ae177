// onDeviceArrival against the least any arrival handling must do: copy the
// name, search it for the three product ids, push a request under the lock and
// wake the worker.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <vector>

#include "arrival/arrival.h"
#include "platform/fake/fake_world.h"

namespace {

const wchar_t kName[] = L"\\\\?\\USB#VID_7C3B&PID_51A0#SIM0001#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}";

std::vector<char> broadcastFor(const wchar_t* name) {
    std::size_t length = std::wcslen(name);
    std::vector<char> storage(sizeof(DeviceInterfaceBroadcast) + length * sizeof(wchar_t));
    auto* record = reinterpret_cast<DeviceInterfaceBroadcast*>(storage.data());
    record->size = static_cast<uint32_t>(storage.size());
    record->deviceType = 5;
    record->classGuid = kDeviceInterfaceClass;
    std::wmemcpy(record->name, name, length + 1);
    return storage;
}

// Both loops empty the queue at the same pace, so neither pays for growth.
constexpr int kDrainEvery = 1024;

void ArrivalHandling(benchmark::State& state) {
    fake::world().reset();
    fake::world().keepRecords = false;
    std::vector<char> arrival = broadcastFor(kName);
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
    std::vector<char> arrival = broadcastFor(kName);
    const auto* broadcast = reinterpret_cast<const DeviceInterfaceBroadcast*>(arrival.data());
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

}  // namespace
