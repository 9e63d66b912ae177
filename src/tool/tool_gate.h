// The gate every tool start passes. A stop or a shutdown closes it: a tool
// started in the moments before the process ends, or before the system cuts
// the power, would be cut in the middle of its work on the device.
#pragma once

#include "tool/layer.h"

#include <mutex>

struct ToolGate {
    // Held across a whole tool start (its creation, its job, its resumption and
    // its tracking) and by a stop while it closes the gate: once a stop holds
    // it, every tool started before is running and tracked, and none starts
    // after.
    std::mutex lock;
    bool closed = false;  // under `lock`
};

// True once `gate` is closed; an absent gate never closes.
bool gateClosed(ToolGate* gate);

// Runs `start` under the gate's lock unless the gate is closed; false (and
// `start` not run) when it is. An absent gate is always open.
template <typename Start>
bool throughGate(ToolGate* gate, Start&& start) {
    if (gate == nullptr) {
        start();
        return true;
    }
    std::lock_guard<std::mutex> turn(gate->lock);
    if (gate->closed) return false;
    start();
    return true;
}
