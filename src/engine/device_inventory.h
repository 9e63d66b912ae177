// Every listed device's firmware and last result, kept in the registry where
// fleet tools (ConfigMgr inventory, Intune scripts, reg query, PowerShell)
// read them: one key a device below kDevicesKey.
#pragma once

#include "engine/layer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/run_answer.h"
#include "engine/update_device.h"
#include "names/registry_keys.h"

// A device as one device line of a listing named it.
ListedDevice listedDevice(const std::wstring& line, const std::wstring& serial, DevMode mode,
                          const std::wstring& version, bool needsPackage);

// The name of a device's key. A serial of 1 to 64 characters from 0-9, A-Z,
// '-', '_' and '.' that begins with a letter or digit is its own key name.
// Any other serial (empty, long, lower case, a backslash, a control
// character...) gets its first 32 characters with every character outside
// 0-9, A-Z, a-z, '-', '_', '.' made '_', then '~' and 16 hexadecimal digits of
// a hash of the whole serial: never a plain serial's name (no '~' in those),
// and distinct for serials that differ anywhere. The raw serial is in the
// key's Serial value.
std::wstring deviceKeyName(const std::wstring& serial);

// The path of the key of the device `serial`: its name (deviceKeyName), or for
// a hashed name the one that serial already holds or else a free one. 0, or
// the system's error code that stopped the search.
uint32_t deviceKeyPath(const std::wstring& serial, std::wstring& path);

// The one warning a run writes when a device's record cannot be written.
void warnRecordNotWritten(uint32_t error);

// 100 ns intervals since 1601-01-01 UTC as ISO 8601 UTC, "2026-12-14T20:18:54Z".
std::wstring isoUtc(uint64_t fileTime);

// What a device's LastResult and LastResultText say once the run has got to
// `runResult`: the run's own answer for the device it acted on; for the
// others what the run learnt of them (ListedDevice::note), or whether they
// wait for the package.
RunAnswer deviceResult(const UpdateDevice& run, const ListedDevice& device, DevStatus runResult);

// Writes the record of every supported device the run listed (nothing when it
// listed none) and removes the oldest records past kMaxDeviceKeys. A failure
// is one warning record with its error code; the run's other records are not
// touched.
void recordDevices(const UpdateDevice& run, DevStatus runResult);
