// The settings `install`, the MSI and the MSI's rollback give the service
// entry besides its path: the preshutdown time, the recovery actions and the
// description (names/entry_settings.h). Each is made on its own: one that
// fails is reported by the caller and the others are still made, since the
// entry works without any of them.
#pragma once

#include "setup/layer.h"

#include <cstdint>
#include <vector>

#include "platform/platform.h"

struct SettingFailure {
    const wchar_t* setting;  // "preshutdown time", "recovery actions", "description"
    uint32_t error;
};

// Applies every setting to an entry opened with the rights to change its
// configuration and to start it (the recovery actions' restarts need it).
// Returns those that failed, in that order.
std::vector<SettingFailure> applyEntrySettings(platform::Handle service);
