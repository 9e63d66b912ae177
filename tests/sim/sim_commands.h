// The simulated device's answers to the three commands the service runs.
#pragma once

#include <string>

#include "sim_request.h"
#include "sim_state.h"

namespace sim {

// Exit codes, as the service may see them.
constexpr int kExitOk = 0;
constexpr int kExitDeviceError = 74;  // wrong arguments, no such device, failed download
constexpr int kExitBadState = 70;     // the state file itself is wrong

// Runs a valid request against `state`, saving the state file in `folder` when
// the device changes and announcing the arrival that follows a change of mode.
// Returns the exit code; does not return for the hang and crash failures.
int runRequest(const Request& request, SimState& state, const std::wstring& folder);

}  // namespace sim
