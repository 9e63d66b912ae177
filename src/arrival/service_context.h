// The state the service host, the arrival handling and the worker share.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "engine/tool_gate.h"
#include "platform/platform_types.h"
#include "platform/unique_handle.h"

// {6F2C1B84-3D7A-4E59-9A0C-58E2D4B7C613}: the device interface class served.
constexpr Guid kDeviceInterfaceClass = {
    0x6F2C1B84, 0x3D7A, 0x4E59, {0x9A, 0x0C, 0x58, 0xE2, 0xD4, 0xB7, 0xC6, 0x13}};

// Layout of the system's device-interface broadcast record (size, device type,
// reserved, class, then the terminated name).
struct DeviceInterfaceBroadcast {
    uint32_t size;
    uint32_t deviceType;
    uint32_t reserved;
    Guid classGuid;
    wchar_t name[1];
};

struct ServiceContext;

// One queued update request.
struct UpdateParameter {
    const wchar_t* deviceName;  // the context's buffer, not a copy
    bool forceUpgrade;
    Guid interfaceClass;
    ServiceContext* serviceContext;
};

constexpr std::size_t kDeviceNameSize = 260;  // 259 characters and a terminator

struct ServiceContext {
    ServiceStatus serviceStatus{};
    platform::Handle statusHandle = nullptr;
    platform::Handle deviceNotify = nullptr;
    wchar_t deviceName[kDeviceNameSize] = {};
    std::mutex queueLock;
    std::deque<UpdateParameter> updateQueue;
    std::condition_variable queueSignal;

    // The stop's lock and the gate of every tool start. Its lock orders a stop
    // with the start-up's notification registration and worker start (on
    // another thread), with a shutdown's wait and with every tool start; it is
    // closed once a stop or a shutdown has begun.
    ToolGate stopGate;
    bool stopDone = false;  // the stop's records and reports are done or under way; under stopGate.lock
};
