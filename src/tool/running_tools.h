// What a shutdown waits for: every DFU tool that may be writing a device.
#pragma once

#include "tool/layer.h"

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Waits at most `timeoutMs` for every DFU tool to end: those this process
// started and every other running process proven to be the service's own
// tool at `toolPath` (findToolProcesses); one not proven never delays a
// shutdown. A tool that cannot be waited for (its handle cannot be copied, or
// the processes cannot be listed) makes the wait Failed, never Ended.
platform::WaitResult waitForTools(const std::wstring& toolPath, uint32_t timeoutMs);
