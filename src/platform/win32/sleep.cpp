// The real pause, alone in its library so a test binary can link a fast one.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

void sleepMs(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
