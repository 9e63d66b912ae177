// Closing the handles that cross the seam.
#include <windows.h>

#include "platform/unique_handle.h"

namespace platform {

void closeHandle(Handle handle) { ::CloseHandle(handle); }

void findClose(Handle search) { ::FindClose(search); }

}  // namespace platform
