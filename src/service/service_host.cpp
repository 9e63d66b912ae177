#include "service/service_host.h"

#include <algorithm>
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "eventlog/event_log.h"
#include "names/service_codes.h"
#include "names/tool_file.h"
#include "platform/module_path.h"
#include "platform/platform.h"
#include "tool/running_tools.h"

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
    if (uint32_t error = platform::listPresentInterfaces(kDeviceInterfaceClass, paths)) {
        reportEvent(serviceLog, EventType::Error, L"list present devices failed with error code: %d",
                    {static_cast<int32_t>(error)});
        return;
    }
    for (const std::wstring& path : paths) onPresentInterface(path, context);
}

// The DFU tool beside the executable, which a shutdown waits for.
std::wstring toolPath() { return platform::moduleDir() + kToolFileName; }

// From now on no tool starts. A start in progress holds the gate's lock, so
// once this returns that tool is running and tracked.
void closeGate(ServiceContext* context) {
    std::lock_guard<std::mutex> turn(context->stopGate.lock);
    context->stopGate.closed = true;
}

// Closes the gate, reports stop-pending, releases the notification and
// reports stopped, once: a stop that comes during a shutdown's wait (or after
// it) finds it done.
void stopService(ServiceContext* context) {
    {
        std::lock_guard<std::mutex> turn(context->stopGate.lock);
        context->stopGate.closed = true;
        if (context->stopDone) return;
        context->stopDone = true;
    }
    reportEvent(serviceLog, EventType::Information, L"enter onStop function.");
    {
        std::lock_guard<std::mutex> turn(context->stopGate.lock);
        reportState(context, kServiceStopPending);
        if (context->deviceNotify != nullptr) {
            reportEvent(serviceLog, EventType::Information, L"unregister device notification.");
            platform::unregisterDeviceNotification(context->deviceNotify);
            context->deviceNotify = nullptr;
        }
        context->serviceStatus.checkPoint = 0;  // the system reads a check point only while pending
        reportState(context, kServiceStopped);
    }
    reportEvent(serviceLog, EventType::Information, L"service control stop success.");
}

// A shutdown ends every process once the service has stopped: a tool that is
// writing a device's firmware (this process's, or one an earlier process left
// running) is given until it ends, or until the system's preshutdown time is
// spent, with the stop's progress reported meanwhile. The time is counted as
// it passes, so waits that fail at once cannot spend it in a moment.
uint32_t finishToolThenStop(void* parameter) {
    auto* context = static_cast<ServiceContext*>(parameter);
    reportEvent(serviceLog, EventType::Information, L"wait for dfu-util.exe to finish before shutdown.");
    const uint64_t limitMs = platform::preshutdownTimeoutMs(kServiceName, kDefaultPreshutdownMs);
    const std::wstring tool = toolPath();
    const uint64_t startMs = platform::tickMs();
    uint64_t waitedMs = 0;
    bool ended = false;
    while (!ended && waitedMs < limitMs) {
        {
            std::lock_guard<std::mutex> turn(context->stopGate.lock);
            if (context->stopDone) return 0;  // a stop came meanwhile and did it all
            ++context->serviceStatus.checkPoint;
            reportState(context, kServiceStopPending);
        }
        uint32_t stepMs = static_cast<uint32_t>(std::min<uint64_t>(kPreshutdownStepMs, limitMs - waitedMs));
        platform::WaitResult result = waitForTools(tool, stepMs);
        ended = result == platform::WaitResult::Ended;
        if (result == platform::WaitResult::Failed) platform::sleepMs(stepMs);
        waitedMs = platform::tickMs() - startMs;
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
    std::lock_guard<std::mutex> turn(context->stopGate.lock);
    // Power events: a device held while the PC ran on a low battery is
    // listed again when the power status changes.
    context->serviceStatus.controlsAccepted |=
        kServiceAcceptStop | kServiceAcceptPreshutdown | kServiceAcceptPowerEvent;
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
    } else if (control == kServiceControlPowerEvent && eventType == kPbtApmPowerStatusChange) {
        onPowerStatusChange(serviceContext);
    }
    return 0;  // every control, interrogate included
}

void onStop(ServiceContext* context) {
    reportEvent(serviceLog, EventType::Information, L"control code: SERVICE_CONTROL_STOP.");
    stopService(context);
}

void onPreshutdown(ServiceContext* context) {
    reportEvent(serviceLog, EventType::Information, L"control code: SERVICE_CONTROL_PRESHUTDOWN.");
    closeGate(context);
    // The wait runs on a thread of its own: the handler must return at once.
    if (waitForTools(toolPath(), 0) == platform::WaitResult::Ended ||
        platform::createThread(finishToolThenStop, context) != 0) {
        stopService(context);
    }
}
