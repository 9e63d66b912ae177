// The service entry already installed, as the MSI's custom actions read it
// through the SCM.
#pragma once

#include <windows.h>

#include <string>

// The installed service's executable, unquoted; empty (and 0) when no service
// is installed, otherwise the error that kept it from being read.
DWORD installedExecutable(std::wstring& executable);
