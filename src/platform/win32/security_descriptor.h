// Turns a security descriptor into the owner and the DACL entries the folder
// rule reads. Kept apart from reading a path's descriptor so it can be fed
// descriptors made in memory (from SDDL strings) under test.
#pragma once

#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace platform::win32 {

// The SID as text ("S-1-5-32-544"); empty when it cannot be converted.
std::wstring sidText(PSID sid);

// Fills `security` from `descriptor`: the owner's SID, and the DACL's entries
// with their type, flags, mask and trustee. A descriptor without a DACL, or
// with a NULL one, gives `dacl.present` false. Returns 0, or the system's error
// code; 1336 (ERROR_INVALID_ACL) when an entry's trustee lies outside it.
uint32_t describeSecurity(PSECURITY_DESCRIPTOR descriptor, Security& security);

}  // namespace platform::win32
