// The release functions of the handles that cross the seam, one per system
// call; the Win32 side's own owners (owners.h) use them too.
#include <windows.h>

#include "platform/unique_handle.h"

namespace platform {

void closeHandle(Handle handle) { ::CloseHandle(handle); }

void findClose(Handle search) { ::FindClose(search); }

void closeServiceHandle(Handle service) { ::CloseServiceHandle(static_cast<SC_HANDLE>(service)); }

}  // namespace platform
