// The tool a process of the service started last, kept in the registry while
// it runs: a later process of the service (after a stop, a restart, an
// upgrade) counts it as its own whatever its file is now. An MSI upgrade
// replaces a tool file that is in use by renaming it and writing the new one
// beside it, so the running tool's image is no longer the folder's
// dfu-util.exe. Kept under a key only SYSTEM and administrators may change.
#pragma once

#include "tool/layer.h"

#include <optional>

#include "platform/platform.h"

// The tool remembered, if any (a value that cannot be read, or is not one
// the service writes, is none).
std::optional<platform::ProcessStart> startedTool();
// Remembers `tool`, just started, in place of any other; a tool whose creation
// time cannot be read cannot be told apart later and is not remembered. A
// failure is one warning: the tool is then known by its file alone.
void rememberStartedTool(const platform::ProcessStart& tool);
// Forgets the tool remembered: it has ended. A failure leaves a value that
// names a process gone (its id and creation time never fit another).
void forgetStartedTool();
