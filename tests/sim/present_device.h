// Devices present in the Wine session's device tree, as Windows lists them for
// a service that starts after they were plugged in: an interface of the
// simulated device's class, linked (present) or not.
#pragma once

#include <string>

namespace sim {

// "USB\VID_7C3B&PID_<PID>\<serial>", the pid in upper case.
std::wstring deviceInstanceId(const std::wstring& pid, const std::wstring& serial);

// Creates the device and its interface if they are missing, and marks the
// interface present or not. Returns 0 or the error of the step that failed.
unsigned long setInterfacePresent(const std::wstring& instanceId, bool present);

}  // namespace sim
