// Values of the service-control interface, from their documented numbers.
#pragma once

#include <cstdint>

#include "system_names.h"
#include "tool/tool_limit.h"

constexpr uint32_t kServiceWin32OwnProcess = 0x10;
constexpr uint32_t kServiceStopped = 1;
constexpr uint32_t kServiceStartPending = 2;
constexpr uint32_t kServiceStopPending = 3;
constexpr uint32_t kServiceRunning = 4;
constexpr uint32_t kServiceAcceptStop = 0x1;
constexpr uint32_t kServiceAcceptPowerEvent = 0x40;
constexpr uint32_t kServiceAcceptPreshutdown = 0x100;
constexpr uint32_t kWaitHintMs = 30000;

constexpr uint32_t kServiceControlStop = 1;
constexpr uint32_t kServiceControlInterrogate = 4;
constexpr uint32_t kServiceControlDeviceEvent = 11;
constexpr uint32_t kServiceControlPowerEvent = 0xD;
constexpr uint32_t kServiceControlPreshutdown = 0xF;
constexpr uint32_t kPbtApmPowerStatusChange = 0xA;
constexpr uint32_t kDbtDeviceArrival = 0x8000;
constexpr uint32_t kDbtDeviceRemoveComplete = 0x8004;
constexpr uint32_t kDeviceNotifyServiceHandle = 1;

constexpr uint32_t kScManagerConnect = 0x1;
constexpr uint32_t kScManagerAllAccess = 0xF003F;
constexpr uint32_t kServiceAllAccess = 0xF01FF;
constexpr uint32_t kServiceQueryConfig = 0x1;
constexpr uint32_t kServiceChangeConfig = 0x2;
constexpr uint32_t kServiceQueryStatus = 0x4;
constexpr uint32_t kServiceStart = 0x10;
constexpr uint32_t kServiceStop = 0x20;
constexpr uint32_t kDelete = 0x10000;
constexpr uint32_t kErrorServiceDoesNotExist = 1060;
constexpr uint32_t kErrorServiceAlreadyRunning = 1056;
constexpr uint32_t kErrorServiceNotActive = 1062;
constexpr uint32_t kServiceAutoStart = 2;
constexpr uint32_t kServiceErrorCritical = 3;

// How long a shutdown may wait for a flash in progress: the download's pause
// and a margin for the tool to finish. Windows' own default (10 s on current
// systems) would cut a download; the tool's 15-minute bound would stall every
// shutdown.
constexpr uint32_t kPreshutdownTimeoutMs = kDownloadTimeMs;
