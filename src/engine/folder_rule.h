// The service runs the DFU tool from its own folder as LocalSystem: whoever can
// change that folder, the executable or the tool can run code as LocalSystem.
// Before it installs and before each tool run the service checks that no broad
// group may change them; it never changes permissions itself.
#pragma once

#include <string>

#include "eventlog/event_log.h"
#include "platform/platform.h"

// The name of the broad group (Everyone, Authenticated Users, Users,
// INTERACTIVE, Guests) that `dacl` lets write, delete or re-own the object it
// guards, or null when none. Only allowed entries that apply to the object
// itself count; a NULL DACL counts as Everyone.
const wchar_t* broadGroupThatMayChange(const platform::Dacl& dacl);

// Checks the folder of `executablePath`, the executable and the DFU tool beside
// it. A missing tool is skipped (its start then fails as usual); permissions
// that cannot be read, the folder's or the executable's reported missing
// included, are refused. Returns true when none may be
// changed by a broad group; otherwise writes one error record to `log` saying
// which path and why, and returns false.
bool onlyAdministratorsCanChange(EventSource& log, const std::wstring& executablePath);
