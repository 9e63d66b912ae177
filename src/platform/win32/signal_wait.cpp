// The worker's wait for a run that is due later: the standard library's timed
// wait, which a native test replaces with the fake's clock.
#include <chrono>

#include "platform/platform.h"

namespace platform {

void waitForSignal(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs) {
    signal.wait_for(lock, std::chrono::milliseconds(timeoutMs));
}

}  // namespace platform
