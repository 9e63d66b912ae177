// The executable installs and removes its own service entry.
#pragma once

#include <cstdint>

// 0: entry created; 1: no SCM or no module path; 2: the creation failed.
int32_t installService();
// 0: entry deleted; 1: any failure, a service that is not stopped included.
int32_t uninstallService();
