/*
 * Reports a failed call's error code, never 0, which means success.
 */
#include "platform/win32/last_error.h"

#include <windows.h>

namespace platform::win32 {

uint32_t lastErrorOfFailure() {
    DWORD error = ::GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

}  // namespace platform::win32
