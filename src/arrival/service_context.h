// The state the service host, the arrival handling and the worker share.
#pragma once

#include "arrival/layer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform_types.h"
#include "platform/unique_handle.h"
#include "tool/tool_gate.h"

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

constexpr std::size_t kDeviceNameSize = 260;  // 259 characters and a terminator

// One queued update request.
struct UpdateParameter {
    const wchar_t* deviceName;  // the context's buffer, not a copy
    bool forceUpgrade;
    Guid interfaceClass;
    ServiceContext* serviceContext;
    // The interface name the request was queued under, so that the same
    // interface arriving again while it waits is not queued twice: its slot
    // among the context's waitingNames (-1: none) and its length.
    int32_t nameSlot = -1;
    uint32_t nameLength = 0;
};

// A later run for one device a run left in DFU mode needing the package (its
// download failed, or the run served another device): nothing else arrives to
// start one, and the device would stay in its bootloader.
struct RetryRequest {
    std::wstring serial;
    std::wstring package;  // the identity of the package it needs (packageIdentity)
    uint32_t attempt = 1;  // which retry this is, from 1
    uint64_t dueMs = 0;    // when it is due, on the tick clock
};

// Retries a device gets for one package before the service gives up on it
// (until it arrives again), and the pause before each.
constexpr uint32_t kMaxRetries = 3;
constexpr uint32_t kRetryPauseMs = 60 * 1000;

// At most this many requests wait: a flood of arrivals past it is recorded and
// dropped, so it cannot grow the queue or the worker's backlog without end.
constexpr std::size_t kMaxWaitingRequests = 64;
// The warning about dropped arrivals is written at most once in this time.
constexpr uint64_t kDroppedWarningIntervalMs = 60 * 1000ull;

struct ServiceContext {
    ServiceStatus serviceStatus{};
    platform::Handle statusHandle = nullptr;
    platform::Handle deviceNotify = nullptr;
    wchar_t deviceName[kDeviceNameSize] = {};
    std::mutex queueLock;
    std::deque<UpdateParameter> updateQueue;  // the requests waiting, not yet taken by the worker
    std::condition_variable queueSignal;
    // Arrivals dropped since the last warning about them, and when that was
    // written (on the tick clock); under queueLock.
    // The names of the waiting requests, in the slots they name: a slot is in
    // use while a waiting request names it. Under queueLock.
    wchar_t waitingNames[kMaxWaitingRequests][kDeviceNameSize] = {};
    uint32_t droppedArrivals = 0;
    bool droppedWarned = false;
    uint64_t droppedWarnedAtMs = 0;

    // The stop's lock and the gate of every tool start. Its lock orders a stop
    // with the start-up's notification registration and worker start (on
    // another thread), with a shutdown's wait and with every tool start; it is
    // closed once a stop or a shutdown has begun.
    ToolGate stopGate;
    bool stopDone = false;  // the stop's records and reports are done or under way; under stopGate.lock

    // The retries waiting, one a device, each due at its time; and the pause
    // before each (a test host shortens it). Under queueLock.
    std::vector<RetryRequest> retries;
    uint32_t retryPauseMs = kRetryPauseMs;
    // A run held a device and no power status change has listed it again
    // yet; and the power status changes so far. Under queueLock.
    bool devicesHeld = false;
    uint32_t powerChanges = 0;
};
