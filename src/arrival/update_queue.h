// The rules of the update queue: a request waits once per interface name, and
// at most kMaxWaitingRequests wait. Every arrival is recorded by its caller
// whatever the queue does with it; no arrival goes without a run after it
// unless the queue is full.
#pragma once

#include "arrival/layer.h"

#include <cstdint>

#include "arrival/service_context.h"

enum class QueueResult {
    Added,           // a new request waits
    AlreadyWaiting,  // a waiting request has the same name: its run lists every device anyway
    Full,            // dropped: kMaxWaitingRequests already wait
};

// Appends `request` under `name` (as far as the context's buffer holds it) and
// wakes the worker, unless a request of the same name still waits or the queue is full (the arrival is then
// counted as dropped). A request the worker has taken no longer waits, so an arrival during a run still gets a
// run after it. Call under the context's queueLock.
QueueResult queueRequest(ServiceContext& context, UpdateParameter request, const wchar_t* name);

// The number of arrivals dropped since the last warning, when a warning is due
// at `nowMs` (none written yet, or the last one kDroppedWarningIntervalMs ago);
// 0 otherwise. A count handed out starts again from 0. Call under queueLock.
uint32_t droppedToReport(ServiceContext& context, uint64_t nowMs);

// Writes the warning for `count` dropped arrivals; nothing for 0.
void reportDropped(uint32_t count);
