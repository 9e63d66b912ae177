#include <memory>
#include <optional>

#include "arrival/arrival.h"
#include "arrival/held_devices.h"
#include "arrival/retries.h"
#include "arrival/update_queue.h"
#include "engine/run_record.h"
#include "engine/update_device.h"
#include "platform/platform.h"

void serveNextRequest(ServiceContext& context) {
    std::shared_ptr<UpdateParameter> request;
    std::optional<RetryRequest> retry;
    uint32_t dropped = 0, powerChanges = 0;
    {
        std::unique_lock<std::mutex> lock(context.queueLock);
        // Arrivals first; a retry once it is due. With retries waiting, the
        // wait ends when the first is due, or earlier at an arrival.
        for (;;) {
            if (!context.updateQueue.empty()) {
                request = std::make_shared<UpdateParameter>(context.updateQueue.front());
                context.updateQueue.pop_front();
                break;
            }
            RetryRequest due;
            if (takeDueRetry(context, platform::tickMs(), due)) {
                retry = std::move(due);
                break;
            }
            if (context.retries.empty()) {
                context.queueSignal.wait(lock);
            } else {
                platform::waitForSignal(context.queueSignal, lock,
                                        untilFirstRetry(context, platform::tickMs()));
            }
        }
        powerChanges = context.powerChanges;
        // Arrivals dropped after the last warning are told here once it is
        // due, should no further drop come to tell them.
        if (context.droppedArrivals > 0) dropped = droppedToReport(context, platform::tickMs());
    }  // never held during a run, so arrivals keep being queued
    reportDropped(dropped);

    UpdateDevice device;
    device.forceUpgrade = request != nullptr && request->forceUpgrade;
    device.gate = &context.stopGate;
    if (retry) device.focusSerial = retry->serial;
    DevStatus result = device.initDfuDevList();
    if (result == DeviceListed) result = device.doUpgrade();
    planRetries(context, retry ? &*retry : nullptr, device, result);
    if (result == Held) heldByRun(context, powerChanges);
    recordRun(device, result);
}

uint32_t updateWorker(void* context) {
    platform::nameCurrentThread(L"update worker");
    for (;;) serveNextRequest(*static_cast<ServiceContext*>(context));
}
