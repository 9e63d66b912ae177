// The service's side of the fake SCM: a dispatcher that runs the service main
// and a test's controls, status reports and device notifications.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::Call;
using fake::Guard;
using fake::world;

namespace {

constexpr uint32_t kErrorFailedServiceControllerConnect = 1063;

}  // namespace

namespace platform {

uint32_t startServiceCtrlDispatcher(const wchar_t*, ServiceMainProc serviceMain) {
    // Not held while the service runs: its threads call the fake too.
    bool refused;
    {
        Guard guard(world().lock);
        uint32_t error;
        refused = world().shouldFail(Call::StartDispatcher, error) || !world().startedByScm;
    }
    if (refused) return kErrorFailedServiceControllerConnect;
    serviceMain(0, nullptr);
    if (world().whileDispatching) world().whileDispatching();
    return 0;
}

Handle registerServiceCtrlHandlerEx(const wchar_t*, ControlHandlerProc handler, void* context) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::RegisterHandler, error)) return nullptr;
    world().handler = handler;
    world().handlerContext = context;
    return asHandle(world().nextId++);
}

bool setServiceStatus(Handle, const ServiceStatus& status) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::SetServiceStatus, error)) return false;
    world().statusReports.push_back(status);
    return true;
}

Handle registerDeviceNotification(Handle, const Guid& interfaceClass, uint32_t) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::RegisterDeviceNotification, error)) return nullptr;
    ++world().notificationsAlive;
    world().notificationClasses.push_back(interfaceClass);
    return asHandle(world().nextId++);
}

uint32_t unregisterDeviceNotification(Handle) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::UnregisterDeviceNotification, error)) return error;
    --world().notificationsAlive;
    return 0;
}

}  // namespace platform
