#include <memory>

#include "arrival/arrival.h"
#include "arrival/update_queue.h"
#include "engine/run_record.h"
#include "engine/update_device.h"
#include "platform/platform.h"

void serveNextRequest(ServiceContext& context) {
    std::shared_ptr<UpdateParameter> request;
    uint32_t dropped = 0;
    {
        std::unique_lock<std::mutex> lock(context.queueLock);
        context.queueSignal.wait(lock, [&] { return !context.updateQueue.empty(); });
        request = std::make_shared<UpdateParameter>(context.updateQueue.front());
        context.updateQueue.pop_front();
        // Arrivals dropped after the last warning are told here once it is
        // due, should no further drop come to tell them.
        if (context.droppedArrivals > 0) dropped = droppedToReport(context, platform::tickMs());
    }  // never held during a run, so arrivals keep being queued
    reportDropped(dropped);

    UpdateDevice device;
    device.forceUpgrade = request->forceUpgrade;
    device.gate = &request->serviceContext->stopGate;
    DevStatus result = device.initDfuDevList();
    if (result == DeviceListed) result = device.doUpgrade();
    recordRun(device, result);
}

uint32_t updateWorker(void* context) {
    platform::nameCurrentThread(L"update worker");
    for (;;) serveNextRequest(*static_cast<ServiceContext*>(context));
}
