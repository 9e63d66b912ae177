// The fake SCM database: opening it, creating, opening, querying, stopping,
// starting and deleting service entries, their program, and their preshutdown
// time, recovery actions and description.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

// These are the Win32 error codes and service states that the real calls use.
constexpr uint32_t kErrorServiceDoesNotExist = 1060;
constexpr uint32_t kErrorServiceExists = 1073;

constexpr uint32_t kErrorInvalidHandle = 6;
constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
constexpr uint32_t kErrorServiceNotActive = 1062;

constexpr uint32_t kStopped = 1, kStopPending = 3, kRunning = 4;

// Called with the world's lock held.
void newServiceHandle(const std::wstring& name, platform::UniqueService& service) {
    // `nextId` is the world's single counter, so service handle ids never collide with pipe or
    // process ids drawn from it.
    uintptr_t id = world().nextId++;
    world().serviceHandles[id] = name;
    service.reset(asHandle(id));
}

// The entry `service` was opened for, once `call` has had its chance to fail:
// null, with `error` set, when it failed or the entry is gone (`missing`).
// Called with the world's lock held.
fake::Service* entryOf(platform::Handle service, Call call, uint32_t missing, uint32_t& error) {
    // The failure check comes before the lookup, so an injected error is returned even for a
    // handle whose service is gone.
    if (world().shouldFail(call, error)) return nullptr;
    // A handle stores the service's name, not the entry. A service that is deleted and created
    // again under the same name is found again through the old handle.
    auto entry = world().services.find(world().serviceHandles[asId(service)]);
    if (entry != world().services.end()) return &entry->second;
    error = missing;
    return nullptr;
}

}  // namespace

namespace platform {

uint32_t openSCManager(uint32_t, UniqueService& scm) {
    // Cleared first, so on any failure the caller holds no handle.
    scm.reset();
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::OpenSCManager, error)) return error;
    // The manager's handle maps to the empty name.
    newServiceHandle(L"", scm);
    return 0;
}

uint32_t createService(Handle, const wchar_t* name, const wchar_t*, uint32_t, uint32_t serviceType,
                       uint32_t startType, uint32_t errorControl, const std::wstring& binaryPath,
                       UniqueService& service) {
    service.reset();
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::CreateService, error)) return error;
    // A duplicate name returns 1073 and leaves the existing entry untouched.
    if (world().services.count(name) != 0) return kErrorServiceExists;
    world().services[name] = fake::Service{binaryPath, serviceType, startType, errorControl, 1};
    newServiceHandle(name, service);
    return 0;
}

uint32_t openService(Handle, const wchar_t* name, uint32_t, UniqueService& service) {
    service.reset();
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::OpenService, error)) return error;
    // Opening does not look at the service's state.
    if (world().services.count(name) == 0) return kErrorServiceDoesNotExist;
    newServiceHandle(name, service);
    return 0;
}

uint32_t queryServiceStatus(Handle service, ServiceStatus& status) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::QueryServiceStatus, kErrorInvalidHandle, error);
    if (entry == nullptr) return error;
    // A stop finishes lazily, only when it is queried. A stop sent at clock 1000 with
    // `stopTakesMs` 500 reads as stop pending (3) at 1200 and as stopped (1) from 1500 on.
    if (entry->currentState == kStopPending && world().clockMs >= entry->stoppedAtMs)
        entry->currentState = kStopped;
    // Every field other than the type and state is reported as zero.
    status = ServiceStatus{entry->serviceType, entry->currentState, 0, 0, 0, 0, 0};
    return 0;
}

uint32_t sendStopControl(Handle service) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::SendStopControl, kErrorInvalidHandle, error);
    if (entry == nullptr) return error;
    if (entry->currentState == kStopped) return kErrorServiceNotActive;
    // A second stop while one is pending keeps the first deadline.
    if (entry->currentState != kStopPending) {
        entry->currentState = kStopPending;
        entry->stoppedAtMs = world().clockMs + entry->stopTakesMs;
    }
    return 0;
}

uint32_t startService(Handle service) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::StartService, kErrorInvalidHandle, error);
    if (entry == nullptr) return error;
    // Only a stopped entry starts. A pending stop whose deadline has passed still refuses until
    // `queryServiceStatus` has moved it to stopped.
    if (entry->currentState != kStopped) return kErrorServiceAlreadyRunning;
    entry->currentState = kRunning;
    // `starts` counts the successful starts.
    ++entry->starts;
    return 0;
}

uint32_t setServiceBinaryPath(Handle service, const std::wstring& binaryPath) {
    Guard guard(world().lock);
    uint32_t error = 0;
    // The configuration calls report a missing service as 1060, while the control calls above
    // report it as 6.
    fake::Service* entry = entryOf(service, Call::SetServiceBinaryPath, kErrorServiceDoesNotExist, error);
    if (entry == nullptr) return error;
    entry->binaryPath = binaryPath;
    return 0;
}

uint32_t deleteService(Handle service) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::DeleteService, error)) return error;
    // The entry is removed at once, whatever its state, and later calls through any handle to it
    // fail.
    if (world().services.erase(world().serviceHandles[asId(service)]) == 0) return kErrorInvalidHandle;
    return 0;
}

uint32_t queryServiceBinaryPath(Handle service, std::wstring& binaryPath) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::QueryServiceConfig, kErrorServiceDoesNotExist, error);
    if (entry == nullptr) return error;
    binaryPath = entry->binaryPath;
    return 0;
}

// The service name is ignored and one world-wide value is returned. An injected failure gives
// `fallbackMs` instead of an error.
uint32_t preshutdownTimeoutMs(const wchar_t*, uint32_t fallbackMs) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::PreshutdownTimeout, error)) return fallbackMs;
    return world().preshutdownTimeoutMs;
}

uint32_t setPreshutdownTimeout(Handle service, uint32_t timeoutMs) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::SetPreshutdownTimeout, kErrorServiceDoesNotExist, error);
    if (entry == nullptr) return error;
    entry->preshutdownTimeoutMs = timeoutMs;
    return 0;
}

uint32_t setFailureActions(Handle service, uint32_t resetPeriodSeconds,
                           const std::vector<FailureAction>& actions) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::SetFailureActions, kErrorServiceDoesNotExist, error);
    if (entry == nullptr) return error;
    entry->failureResetSeconds = resetPeriodSeconds;
    // The list of actions is replaced whole, not merged.
    entry->failureActions = actions;
    return 0;
}

uint32_t setServiceDescription(Handle service, const std::wstring& description) {
    Guard guard(world().lock);
    uint32_t error = 0;
    fake::Service* entry = entryOf(service, Call::SetServiceDescription, kErrorServiceDoesNotExist, error);
    if (entry == nullptr) return error;
    entry->description = description;
    return 0;
}

}  // namespace platform
