// What the MSI's custom actions share: reading a property and writing to the
// installer's log. (An MSI handle is owned by msi.h's PMSIHANDLE, which closes
// it.)
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

#include "setup/entry_config.h"

// The property's value (a deferred action's one piece of data is its
// "CustomActionData"). Returns 0, or the error code of MsiGetPropertyW.
UINT msiProperty(MSIHANDLE install, const wchar_t* name, std::wstring& value);

// Writes `text` as a message of the install of `kind` (INSTALLMESSAGE_ERROR or
// INSTALLMESSAGE_WARNING): a line in its log, and shown by an installer with a
// user interface.
void tellInstaller(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text);

// Writes "ACTION: CALL failed with error code N" as an error of the install:
// every failure of a custom action says what failed, so the log explains the
// 1603 that follows.
void tellFailure(MSIHANDLE install, const wchar_t* action, const wchar_t* call, unsigned long error);

// Writes "set SETTING failed with error code: N" as a warning of the install:
// the entry works without the setting.
void warnSettingFailed(MSIHANDLE install, const SettingFailure& failed);

// The action's one piece of data, its "CustomActionData". False, with a line
// in the log ("ACTION: MsiGetPropertyW(CustomActionData) failed with error code
// N" or "ACTION: CustomActionData is empty"), when it cannot be read or is empty.
bool actionData(MSIHANDLE install, const wchar_t* action, std::wstring& data);
