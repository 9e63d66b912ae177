// What the MSI's custom actions share: reading a property and writing to the
// installer's log. (An MSI handle is owned by msi.h's PMSIHANDLE, which closes
// it.)
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

// The property's value (a deferred action's one piece of data is its
// "CustomActionData"). False when it cannot be read.
bool msiProperty(MSIHANDLE install, const wchar_t* name, std::wstring& value);

// Writes `text` as a message of the install of `kind` (INSTALLMESSAGE_ERROR or
// INSTALLMESSAGE_WARNING): a line in its log, and shown by an installer with a
// user interface.
void tellInstaller(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text);
