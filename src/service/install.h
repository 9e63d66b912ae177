// The executable installs and removes its own service entry.
#pragma once

#include "service/layer.h"

#include <cstdint>

// 0: entry created (and both event sources registered, as far as that went);
// 1: no SCM or no module path; 2: the creation failed; 3: the folder rule
// refused the installation, or its path resolves to no local fixed drive.
// The entry and the event sources name the executable where it resolves.
int32_t installService();
// 0: entry deleted (and both event sources' keys removed, as far as that
// went); 1: any failure, a service that is not stopped included.
int32_t uninstallService();
