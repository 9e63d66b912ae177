/*
 * Reads the flag under the gate's lock, where a stop sets it.
 */
#include "tool/tool_gate.h"

bool gateClosed(ToolGate* gate) {
    if (gate == nullptr) return false;
    std::lock_guard<std::mutex> turn(gate->lock);
    return gate->closed;
}
