// The answer of every run in the registry, so that "did the update on this PC
// work?" is read without the event log: the machine's answer beside the
// devices' keys (kProductKey: LastRunUtc, LastRunResult, LastRunResultText)
// and the record of each device the run listed (engine/device_inventory.h).
#pragma once

#include "engine/layer.h"

#include "engine/update_device.h"

// Writes the run's answer once it has got to `result`, and its devices'
// records, unless this run last wrote exactly that: called as soon as a
// tool's result is known (a stop may end the process in the pause that
// follows) and at the run's end, whatever ended it. A failure is one warning
// record with its error code; the same answer is not tried again.
void recordRun(UpdateDevice& run, DevStatus result);
