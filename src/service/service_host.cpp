#include "service/service_host.h"

#include <vector>

#include "arrival/arrival.h"
#include "eventlog/event_log.h"
#include "platform/platform.h"
#include "service/service_codes.h"

namespace {

void reportState(ServiceContext* context, uint32_t state) {
    context->serviceStatus.currentState = state;
    platform::setServiceStatus(context->statusHandle, context->serviceStatus);
}

// Contexts live until the process ends and are never destroyed: the worker may
// still wait on one while the process exits. Kept here so they stay reachable.
ServiceContext* newServiceContext() {
    static auto* contexts = new std::vector<ServiceContext*>;
    contexts->push_back(new ServiceContext);
    return contexts->back();
}

}  // namespace

void serviceMain(uint32_t, wchar_t**) {
    ServiceContext* context = newServiceContext();
    if (registerStart(context) == 0) {
        reportEvent(serviceLog, EventType::Success, L"initialize service success.");
    } else {
        reportEvent(serviceLog, EventType::Error, L"initialize service failed.");
    }
}

int32_t registerStart(ServiceContext* context) {
    context->serviceStatus =
        ServiceStatus{kServiceWin32OwnProcess, kServiceStartPending, 0, 0, 0, 0, kWaitHintMs};
    context->statusHandle = platform::registerServiceCtrlHandlerEx(kServiceName, serviceCtrlHandler, context);
    if (context->statusHandle == nullptr) {
        reportEvent(serviceLog, EventType::Error, L"register service control handler failed.");
        return 1;
    }
    reportEvent(serviceLog, EventType::Information, L"register service control handler success.");
    reportEvent(serviceLog, EventType::Information, L"in registerStart");
    reportState(context, kServiceStartPending);

    // Once running is reported a stop may come in on the dispatcher's thread. It
    // waits for this turn to end, so it always finds the notification that the
    // rest of the start-up registers, releases it, and reports the stop last.
    std::lock_guard<std::mutex> turn(context->startStopLock);
    context->serviceStatus.controlsAccepted |= kServiceAcceptStop | kServiceAcceptPreshutdown;
    reportState(context, kServiceRunning);

    context->deviceNotify = platform::registerDeviceNotification(context->statusHandle, kDeviceInterfaceClass,
                                                                 kDeviceNotifyServiceHandle);
    if (context->deviceNotify == nullptr) {
        reportEvent(serviceLog, EventType::Error, L"register device notification failed.");
        return 1;
    }
    platform::createThread(updateWorker, context);
    return 0;
}

uint32_t serviceCtrlHandler(uint32_t control, uint32_t eventType, void* eventData, void* context) {
    auto* serviceContext = static_cast<ServiceContext*>(context);
    if (control == kServiceControlStop) {
        onStop(serviceContext);
    } else if (control == kServiceControlDeviceEvent && eventType == kDbtDeviceArrival) {
        onDeviceArrival(eventData, serviceContext);
    }
    return 0;  // every control, interrogate and preshutdown included
}

void onStop(ServiceContext* context) {
    reportEvent(serviceLog, EventType::Information, L"control code: SERVICE_CONTROL_STOP.");
    reportEvent(serviceLog, EventType::Information, L"enter onStop function.");
    {
        std::lock_guard<std::mutex> turn(context->startStopLock);
        reportState(context, kServiceStopPending);
        if (context->deviceNotify != nullptr) {
            reportEvent(serviceLog, EventType::Information, L"unregister device notification.");
            platform::unregisterDeviceNotification(context->deviceNotify);
            context->deviceNotify = nullptr;
        }
        reportState(context, kServiceStopped);
    }
    reportEvent(serviceLog, EventType::Information, L"service control stop success.");
}
