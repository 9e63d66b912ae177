// A DFU tool that an earlier process of the service left running (a stop never
// ends a tool) may still be writing a device. Before any tool starts, the
// service waits for every running tool of its own (tool_match.h) to end, so at
// most one of its tools works on the machine at any moment.
#pragma once

#include "tool/layer.h"

#include <string>

#include "tool/tool_gate.h"

enum class EarlierTools {
    None,           // none was running: a new one may start
    Finished,       // one was waited for and is gone: a new one may start, but
                    // the device may have changed meanwhile
    StopRequested,  // the gate closed during the wait
    StillRunning,   // one outlived its bound and could not be ended
    Unproven,       // one not proven to be the service's own outlived its bound: none may start
    Unlisted,       // the running processes could not be listed: none may start
};

// Waits for every running process that counts as the tool at `toolPath`
// (findToolProcesses). A tool that ends within a moment (one in the middle of
// ending) is not reported; for any other the wait's start and end are
// recorded. The bound on a tool run holds for it, counted from its own start.
// One proven to be the service's own is ended only once that bound is spent
// and this process has itself waited for it, on the monotonic clock, at least
// the time a download may take: a step of the wall clock never ends a flash.
// One not proven is never ended: past its bound the wait gives up, with a
// record that names it, and no tool starts (a later arrival tries again). The
// system is kept awake during the wait, and the wait gives up once `gate`
// closes. The first tool that cannot be ended, or outlives its bound unproven,
// ends the whole wait.
EarlierTools waitForEarlierTools(const std::wstring& toolPath, ToolGate* gate);
