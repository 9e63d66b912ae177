// A DFU tool that an earlier process of the service left running (a stop never
// ends a tool) may still be writing a device. Before any tool starts, the
// service waits for every running dfu-util.exe of its own folder to end, so at
// most one tool works on the machine at any moment.
#pragma once

#include <string>

#include "engine/tool_gate.h"

enum class EarlierTools {
    None,           // no tool runs any more: a new one may start
    StopRequested,  // the gate closed during the wait
    StillRunning,   // one outlived its bound and could not be ended
};

// Waits for every running process whose image is `toolPath`. A tool that ends
// within a moment (one in the middle of ending) is not reported; for any other
// the wait's start and end are recorded. The bound on a tool run holds for it,
// counted from its own start: once spent, the tool is ended. The system is
// kept awake during the wait, and the wait gives up once `gate` closes.
EarlierTools waitForEarlierTools(const std::wstring& toolPath, ToolGate* gate);
