// The Win32 side of a tool run's job: the job object that holds the tool and
// everything it starts, and the watchdog that ends the job once the run's time
// is up.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "platform/win32/owners.h"

struct platform::ToolJob::State {
    // Members are released in reverse order: the watchdog is joined before the
    // event and the job it uses are closed.
    UniqueHandle job;
    UniqueHandle cancel;  // set to stop the watchdog early
    DWORD limitMs = 0;
    std::atomic<bool> expired{false};
    win32::UniqueJoinedThread watchdog;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State();
};

namespace platform::win32 {

// Exit code of every process the watchdog ends.
constexpr DWORD kEndedByLimit = ERROR_TIMEOUT;

// Creates the job and the watchdog's event.
// Returns 0 or the system's error code.
uint32_t prepareToolJob(ToolJob::State& state, uint32_t limitMs);
// Starts the watchdog; from then on the job is ended after `limitMs`.
// Returns 0 or the system's error code.
uint32_t startWatchdog(ToolJob::State& state);

}  // namespace platform::win32
