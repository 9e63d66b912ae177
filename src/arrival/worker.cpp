#include <memory>

#include "arrival/arrival.h"
#include "engine/device_inventory.h"
#include "engine/update_device.h"
#include "platform/platform.h"

void serveNextRequest(ServiceContext& context) {
    std::shared_ptr<UpdateParameter> request;
    {
        std::unique_lock<std::mutex> lock(context.queueLock);
        context.queueSignal.wait(lock, [&] { return !context.updateQueue.empty(); });
        request = std::make_shared<UpdateParameter>(context.updateQueue.front());
        context.updateQueue.pop_front();
    }  // never held during a run, so arrivals keep being queued

    UpdateDevice device;
    device.forceUpgrade = request->forceUpgrade;
    device.gate = &request->serviceContext->stopGate;
    DevStatus result = device.initDfuDevList();
    if (result == DeviceListed) result = device.doUpgrade();
    recordDevices(device, result);
}

uint32_t updateWorker(void* context) {
    platform::nameCurrentThread(L"update worker");
    for (;;) serveNextRequest(*static_cast<ServiceContext*>(context));
}
