// What the MSI's custom actions share: reading a property. (An MSI handle is
// owned by msi.h's PMSIHANDLE, which closes it.)
#pragma once

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

// The property's value (a deferred action's one piece of data is its
// "CustomActionData"). False when it cannot be read.
bool msiProperty(MSIHANDLE install, const wchar_t* name, std::wstring& value);
