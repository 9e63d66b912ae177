// A device-interface broadcast record as the system hands it to the control
// handler for an arrival, with room for its name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "arrival/service_context.h"

struct Arrival {
    explicit Arrival(const std::wstring& name)
        : storage(sizeof(DeviceInterfaceBroadcast) + name.size() * sizeof(wchar_t)) {
        auto* record = reinterpret_cast<DeviceInterfaceBroadcast*>(storage.data());
        record->size = static_cast<uint32_t>(storage.size());
        record->deviceType = 5;
        record->classGuid = kDeviceInterfaceClass;
        std::copy(name.begin(), name.end(), record->name);
        record->name[name.size()] = L'\0';
    }
    const void* data() const { return storage.data(); }
    std::vector<char> storage;
};
