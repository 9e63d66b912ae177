#include "service/service_host.h"

#include <algorithm>
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "eventlog/event_log.h"
#include "platform/platform.h"
#include "service/service_codes.h"

namespace {

// A shutdown waits for a tool run in progress in steps of this length, each
// reported to the SCM as progress of the stop.
constexpr uint32_t kPreshutdownStepMs = 1000;
// The system's own default, for when its setting cannot be read.
constexpr uint32_t kDefaultPreshutdownMs = 180000;

void reportState(ServiceContext* context, uint32_t state) {
    context->serviceStatus.currentState = state;
    platform::setServiceStatus(context->statusHandle, context->serviceStatus);
}

// Devices plugged in before the service started never announce themselves:
// they are handed to the arrival handling as if they had just arrived.
void queuePresentDevices(ServiceContext* context) {
    std::vector<std::wstring> paths;
    uint32_t error = 0;
    if (!platform::listPresentInterfaces(kDeviceInterfaceClass, paths, error)) {
        reportEvent(serviceLog, EventType::Error, L"list present devices failed with error code: %d",
                    {static_cast<int32_t>(error)});
        return;
    }
    for (const std::wstring& path : paths) onPresentInterface(path, context);
}

// Reports stop-pending, releases the notification and reports stopped, once:
// a stop that comes during a shutdown's wait (or after it) finds it done.
void stopService(ServiceContext* context) {
    {
        std::lock_guard<std::mutex> turn(context->startStopLock);
        if (context->stopping) return;
        context->stopping = true;
    }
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

// A shutdown ends every process once the service has stopped: a tool that is
// writing a device's firmware is given until it ends, or until the system's
// preshutdown time is spent, with the stop's progress reported meanwhile.
uint32_t finishToolThenStop(void* parameter) {
    auto* context = static_cast<ServiceContext*>(parameter);
    reportEvent(serviceLog, EventType::Information, L"wait for dfu-util.exe to finish before shutdown.");
    uint32_t limitMs = platform::preshutdownTimeoutMs(kServiceName, kDefaultPreshutdownMs);
    uint32_t waitedMs = 0;
    bool ended = false;
    while (!ended && waitedMs < limitMs) {
        {
            std::lock_guard<std::mutex> turn(context->startStopLock);
            if (context->stopping) return 0;  // a stop came meanwhile and did it all
            ++context->serviceStatus.checkPoint;
            reportState(context, kServiceStopPending);
        }
        uint32_t stepMs = std::min(kPreshutdownStepMs, limitMs - waitedMs);
        ended = platform::waitForTools(stepMs);
        waitedMs += stepMs;
    }
    if (ended) {
        reportEvent(serviceLog, EventType::Information, L"dfu-util.exe finished.");
    } else {
        reportEvent(serviceLog, EventType::Warning, L"dfu-util.exe still runs after %d seconds; stopping.",
                    {static_cast<int32_t>(waitedMs / 1000)});
    }
    stopService(context);
    return 0;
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
    queuePresentDevices(context);
    platform::createThread(updateWorker, context);
    return 0;
}

uint32_t serviceCtrlHandler(uint32_t control, uint32_t eventType, void* eventData, void* context) {
    auto* serviceContext = static_cast<ServiceContext*>(context);
    if (control == kServiceControlStop) {
        onStop(serviceContext);
    } else if (control == kServiceControlPreshutdown) {
        onPreshutdown(serviceContext);
    } else if (control == kServiceControlDeviceEvent && eventType == kDbtDeviceArrival) {
        onDeviceArrival(eventData, serviceContext);
    }
    return 0;  // every control, interrogate included
}

void onStop(ServiceContext* context) {
    reportEvent(serviceLog, EventType::Information, L"control code: SERVICE_CONTROL_STOP.");
    stopService(context);
}

void onPreshutdown(ServiceContext* context) {
    reportEvent(serviceLog, EventType::Information, L"control code: SERVICE_CONTROL_PRESHUTDOWN.");
    // The wait runs on a thread of its own: the handler must return at once.
    if (platform::waitForTools(0) || !platform::createThread(finishToolThenStop, context)) stopService(context);
}
