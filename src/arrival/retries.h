// A device a run left in DFU mode needing the package gets another run after a
// pause, a few times for one package, then a record that it stays in its
// bootloader: nothing else arrives to start one.
#pragma once

#include "arrival/layer.h"

#include <cstdint>

#include "arrival/service_context.h"
#include "engine/update_device.h"

// Takes the retry due first, once it is due at `nowMs`. Call under queueLock.
bool takeDueRetry(ServiceContext& context, uint64_t nowMs, RetryRequest& retry);
// How long until the first retry is due (0 once one is); call only when some wait.
uint32_t untilFirstRetry(const ServiceContext& context, uint64_t nowMs);

// After the run `run` (served for `retry`, or for an arrival when null) ended
// with `result`: an arrival's run starts every device it leaves in DFU mode
// afresh; a retry's run goes on with its own device while the package is the
// same, and past kMaxRetries gives up on it (the device's inventory says so).
// A pending retry of a device the run listed and did not leave goes. Writes
// the record of each retry queued and of each device given up.
void planRetries(ServiceContext& context, const RetryRequest* retry, UpdateDevice& run, DevStatus result);
