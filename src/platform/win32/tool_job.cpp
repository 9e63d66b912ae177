// The job of one tool run and the watchdog that bounds it.
#include "platform/win32/tool_job.h"

#include "platform/win32/last_error.h"

platform::ToolJob::State::~State() {
    if (cancel) ::SetEvent(cancel.get());
}

namespace platform {

namespace win32 {

namespace {

DWORD WINAPI watchdog(void* parameter) {
    ToolJob::State& state = *static_cast<ToolJob::State*>(parameter);
    if (::WaitForSingleObject(state.cancel.get(), state.limitMs) == WAIT_TIMEOUT) {
        // Flagged first: the reader checks the flag as soon as its read fails,
        // and ending the job is what makes the read fail.
        state.expired.store(true);
        ::TerminateJobObject(state.job.get(), kEndedByLimit);
    }
    return 0;
}

}  // namespace

uint32_t prepareToolJob(ToolJob::State& state, uint32_t limitMs) {
    state.limitMs = limitMs;
    state.job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (!state.job) return lastErrorOfFailure();

    // No limit is set on the job, kill-on-close least of all: closing it must
    // never end a tool that may be writing a device's firmware.
    state.cancel.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!state.cancel) return lastErrorOfFailure();
    return 0;
}

uint32_t startWatchdog(ToolJob::State& state) {
    state.watchdog.reset(::CreateThread(nullptr, 0, watchdog, &state, 0, nullptr));
    if (!state.watchdog) return lastErrorOfFailure();
    return 0;
}

}  // namespace win32

bool ToolJob::expired() const { return state_ && state_.get()->expired.load(); }

void ToolJob::release(State* state) {
    // The state's destructor stops and joins the watchdog, then closes the job
    // (whatever still runs in it runs on).
    delete state;
}

}  // namespace platform
