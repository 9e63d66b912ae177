// Devices a hold kept in run-time mode (the battery, engine/hold.h) are listed
// again when its cause may have changed: at the next power status change.
#pragma once

#include "arrival/layer.h"

#include <cstdint>

#include "arrival/service_context.h"

// After a run that held a device: it waits for the next power status change,
// or, when one came while the run went on (`powerChanges`, the context's count
// when the run began, no longer holds), it is listed again at once.
void heldByRun(ServiceContext& context, uint32_t powerChanges);
