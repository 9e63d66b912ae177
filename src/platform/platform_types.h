// Plain records that cross the platform seam in the shape the system uses.
#pragma once

#include <cstdint>

// A class identifier, laid out as the system lays it out.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// The service status as the SCM receives it: seven 32-bit fields.
struct ServiceStatus {
    uint32_t serviceType;
    uint32_t currentState;
    uint32_t controlsAccepted;
    uint32_t win32ExitCode;
    uint32_t serviceSpecificExitCode;
    uint32_t checkPoint;
    uint32_t waitHint;
};
