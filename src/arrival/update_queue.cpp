/*
 * Enforces the update queue's rules. queueRequest turns away a name that already waits, and counts
 * the arrival as dropped when the queue is full. Otherwise it copies the name into a free slot of
 * waitingNames, appends the request and wakes the worker. droppedToReport releases the drop count
 * at most once per interval, and reportDropped writes it as a warning. The first two need
 * queueLock.
 */
#include "arrival/update_queue.h"

#include <cwchar>

#include "eventlog/event_log.h"

QueueResult queueRequest(ServiceContext& context, UpdateParameter request, const wchar_t* name) {
    static_assert(kMaxWaitingRequests <= 64, "one bit a slot");
    // Capped at 259 characters so the copy plus its terminator always fits one slot.
    const std::size_t length = wcsnlen(name, kDeviceNameSize - 1);
    uint64_t usedSlots = 0;
    for (const UpdateParameter& waiting : context.updateQueue) {
        if (waiting.nameSlot < 0) continue;
        // The same pass that looks for a duplicate also marks each slot a waiting request holds,
        // one bit a slot.
        usedSlots |= uint64_t{1} << waiting.nameSlot;
        if (waiting.nameLength == length &&
            std::wmemcmp(context.waitingNames[waiting.nameSlot], name, length) == 0) {
            return QueueResult::AlreadyWaiting;
        }
    }
    // Tested after the duplicate scan, so a repeated name counts as AlreadyWaiting rather than as
    // a drop, even when the queue is full.
    if (context.updateQueue.size() >= kMaxWaitingRequests) {
        ++context.droppedArrivals;
        return QueueResult::Full;
    }
    // Fewer than 64 wait, so a slot is free.
    int32_t slot = __builtin_ctzll(~usedSlots);
    std::wmemcpy(context.waitingNames[slot], name, length);
    context.waitingNames[slot][length] = L'\0';
    request.nameSlot = slot;
    request.nameLength = static_cast<uint32_t>(length);
    context.updateQueue.push_back(request);
    context.queueSignal.notify_one();
    return QueueResult::Added;
}

uint32_t droppedToReport(ServiceContext& context, uint64_t nowMs) {
    if (context.droppedArrivals == 0) return 0;
    // With no warning written yet, the count goes out at once. Otherwise, warned at 10000 and now
    // 50000 gives 40000 < 60000, so it keeps accumulating.
    if (context.droppedWarned && nowMs - context.droppedWarnedAtMs < kDroppedWarningIntervalMs) return 0;
    uint32_t count = context.droppedArrivals;
    context.droppedArrivals = 0;
    context.droppedWarned = true;
    context.droppedWarnedAtMs = nowMs;
    return count;
}

void reportDropped(uint32_t count) {
    if (count == 0) return;
    // Clamped because the event argument is a signed 32-bit value.
    reportEvent(serviceLog, EventType::Warning, L"update queue full: %d arrivals dropped",
                {static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count)});
}
