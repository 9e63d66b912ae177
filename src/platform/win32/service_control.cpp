// The service's side of the SCM: dispatcher, control handler, status reports
// and device-interface notifications.
#include <windows.h>

#include <dbt.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/last_error.h"

namespace platform {

namespace {

// The seam's procedure types are not the system's (DWORD is unsigned long), so
// the system calls these, which call ours.
ServiceMainProc registeredServiceMain = nullptr;

// The system calls this when the dispatcher starts the service; it depends on
// registeredServiceMain being stored before the dispatcher starts.
void WINAPI serviceMainTrampoline(DWORD argc, LPWSTR* argv) { registeredServiceMain(argc, argv); }

// Pairs the handler with the caller's context so both travel through the single context pointer
// the system passes back.
struct HandlerBinding {
    ControlHandlerProc handler;
    void* context;
};

// Unpacks the binding and returns the handler's result to the SCM unchanged.
DWORD WINAPI handlerTrampoline(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) {
    auto* binding = static_cast<HandlerBinding*>(context);
    return binding->handler(control, eventType, eventData, binding->context);
}

GUID toGuid(const Guid& guid) {
    GUID result;
    static_assert(sizeof result == sizeof guid, "a class identifier is 16 bytes");
    // Bytes copied as they are, so Guid must share GUID's field layout; only the size is checked.
    std::memcpy(&result, &guid, sizeof result);
    return result;
}

}  // namespace

uint32_t startServiceCtrlDispatcher(const wchar_t* serviceName, ServiceMainProc serviceMain) {
    // Only one service main is kept; a later call replaces it.
    registeredServiceMain = serviceMain;
    SERVICE_TABLE_ENTRYW table[] = {
        {const_cast<wchar_t*>(serviceName), serviceMainTrampoline},
        {nullptr, nullptr},
    };
    // The table holds one service and the null entry that ends it; the call blocks until the
    // service has stopped.
    return ::StartServiceCtrlDispatcherW(table) ? 0 : win32::lastErrorOfFailure();
}

Handle registerServiceCtrlHandlerEx(const wchar_t* serviceName, ControlHandlerProc handler, void* context) {
    // Lives as long as the registration, that is until the process ends.
    auto* binding = new HandlerBinding{handler, context};
    SERVICE_STATUS_HANDLE status = ::RegisterServiceCtrlHandlerExW(serviceName, handlerTrampoline, binding);
    // Freed only when registration fails; on success the system keeps using it.
    if (status == nullptr) delete binding;
    return status;
}

bool setServiceStatus(Handle statusHandle, const ServiceStatus& status) {
    SERVICE_STATUS native{status.serviceType,
                          status.currentState,
                          status.controlsAccepted,
                          status.win32ExitCode,
                          status.serviceSpecificExitCode,
                          status.checkPoint,
                          status.waitHint};
    // Failure gives false with no error code.
    return ::SetServiceStatus(static_cast<SERVICE_STATUS_HANDLE>(statusHandle), &native) != FALSE;
}

Handle registerDeviceNotification(Handle recipient, const Guid& interfaceClass, uint32_t flags) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    static_assert(sizeof filter == 32, "the filter the system expects");
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = toGuid(interfaceClass);
    // Other filter fields stay zero; the recipient and flags go to the system unchanged.
    return ::RegisterDeviceNotificationW(recipient, &filter, flags);
}

uint32_t unregisterDeviceNotification(Handle notification) {
    return ::UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(notification)) ? 0
                                                                                 : win32::lastErrorOfFailure();
}

}  // namespace platform
