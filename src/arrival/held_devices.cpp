/*
 * Keeps devices that a run held until the next power status change, then queues one listing of
 * them under kPowerChangeName. onPowerStatusChange and heldByRun share the context's devicesHeld
 * flag and powerChanges count, both changed under queueLock. The count lets a run that ends after
 * a change has already come queue the listing at once, instead of waiting for another change.
 */
#include "arrival/held_devices.h"

#include "arrival/arrival.h"
#include "arrival/update_queue.h"
#include "eventlog/event_log.h"
#include "platform/platform.h"

namespace {

// Queues the one listing of the held devices. Under queueLock. A full queue
// keeps them held: the next change tries again.
QueueResult queueHeldListing(ServiceContext& context) {
    UpdateParameter request{context.deviceName, false, kDeviceInterfaceClass, &context};
    QueueResult result = queueRequest(context, request, kPowerChangeName);
    // A queued listing and one that already waits both clear the hold, since either serves the
    // held devices.
    context.devicesHeld = result == QueueResult::Full;
    return result;
}

void reportHeldListing() {
    reportEvent(serviceLog, EventType::Information, L"power status changed: the held devices are listed again");
}

}  // namespace

int32_t onPowerStatusChange(ServiceContext* context) {
    QueueResult result;
    uint32_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(context->queueLock);
        // The count goes up even when nothing is held, so a run still in progress can later see
        // that a change came.
        ++context->powerChanges;
        if (!context->devicesHeld) return 1;
        result = queueHeldListing(*context);
        // The drop count is taken under the lock but reported after the lock is released.
        if (result == QueueResult::Full) dropped = droppedToReport(*context, platform::tickMs());
    }
    reportDropped(dropped);
    if (result == QueueResult::Full) return 3;
    reportHeldListing();
    return result == QueueResult::Added ? 0 : 2;
}

void heldByRun(ServiceContext& context, uint32_t powerChanges) {
    QueueResult result;
    {
        std::lock_guard<std::mutex> lock(context.queueLock);
        // Equal counts mean no change came during the run, so the devices wait for the next one.
        if (context.powerChanges == powerChanges) {
            context.devicesHeld = true;
            return;
        }
        result = queueHeldListing(context);
    }
    // A full queue has left the devices held, and no record is written.
    if (result != QueueResult::Full) reportHeldListing();
}
