// What the lab's report says about the machine it ran on, and whether the
// runner has the rights the tests need.
#pragma once

#include <string>

namespace lab {

// "Windows: <product> <display version>, build <build>.<revision>" from the
// registry, and the Wine version when Wine runs it. Windows 11 still calls
// itself "Windows 10" there; its build numbers start at 22000.
std::string systemDescription();

// True when the process's token holds the Administrators group enabled (an
// administrator prompt; not so for an administrator's ordinary prompt under
// User Account Control).
bool runsElevated();

}  // namespace lab
