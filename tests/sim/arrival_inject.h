// Announces a device-interface arrival to the Wine session, the way Wine's own
// driver layer does: a DBT_DEVICEARRIVAL event handed to the plug-and-play
// service, which passes it to every window registered for the interface's
// class. Only meaningful under Wine.
#pragma once

#include <windows.h>

#include <string>

namespace sim {

// Interface class of the simulated device.
extern const GUID kDeviceInterfaceClass;

// "\\?\USB#VID_7C3B&PID_<pid>#<serial>#{<class>}" with the pid in upper case,
// the name a real arrival of the device would carry.
std::wstring deviceInterfaceName(const std::wstring& pid, const std::wstring& serial);

// The plug-and-play service's named pipe.
extern const wchar_t kPlugPlayEndpoint[];

// Sends the arrival to the service listening on `endpoint` and waits at most
// `timeoutMs` for it to take the event. Returns 0 on success, else an RPC
// status or Win32 error: 1722 when nothing listens there, 1460 when the call
// did not finish in time. Never raises: an RPC exception becomes its status.
unsigned long injectArrival(const std::wstring& interfaceName, const GUID& interfaceClass,
                            unsigned long timeoutMs = 10000, const wchar_t* endpoint = kPlugPlayEndpoint);

// Reads a GUID written with or without braces. False on any other text.
bool parseGuid(const std::wstring& text, GUID* guid);

}  // namespace sim
