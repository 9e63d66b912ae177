#include "tool/earlier_tools.h"

#include <algorithm>
#include <vector>

#include "eventlog/event_log.h"
#include "platform/platform.h"
#include "tool/tool_limit.h"
#include "tool/tool_processes.h"

namespace {

// A tool whose output has just ended may take a moment to be gone.
constexpr uint32_t kEndingGraceMs = 2000;
// The wait looks at the gate this often.
constexpr uint32_t kStepMs = 1000;
// Exit code of a tool ended by the bound.
constexpr uint32_t kEndedByLimit = 1460;  // ERROR_TIMEOUT

// Milliseconds of wall time since `startedAt`; 0 for a start in the future.
uint64_t wallMsSince(uint64_t startedAt) {
    uint64_t now = platform::currentTime();
    return now > startedAt ? (now - startedAt) / 10000 : 0;
}

EarlierTools waitFor(const ToolProcess& tool, ToolGate* gate) {
    const int32_t id = static_cast<int32_t>(tool.id);
    reportEvent(upgradeLog, EventType::Information, L"wait for dfu-util.exe (process %d) to finish.", {id});
    const uint64_t limitMs = toolRunLimitMs();
    // The wall clock may step (a time sync at boot, a machine resumed): the
    // tool's age by its start time alone may be far off. It is ended only
    // once this wait has itself lasted the time a download may take.
    const uint64_t ownLimitMs = std::min<uint64_t>(limitMs, kDownloadTimeMs);
    const uint64_t waitStartMs = platform::tickMs();
    // A start time that cannot be read would make any tool look past its bound
    // and end it mid-flash: the bound then counts from this wait instead.
    const uint64_t startedAt = tool.startedAt != 0 ? tool.startedAt : platform::currentTime();
    for (;;) {
        if (gateClosed(gate)) return EarlierTools::StopRequested;
        const uint64_t waitedMs = platform::tickMs() - waitStartMs;
        const uint64_t ageMs = std::max(wallMsSince(startedAt), waitedMs);
        if (!tool.proven && ageMs >= limitMs) {
            // Maybe another program's, writing another device: it is left
            // alone, and no tool of ours starts beside it.
            reportEvent(upgradeLog, EventType::Error,
                        L"dfu-util.exe (process %d) still runs after %d seconds and is not proven to be this "
                        L"service's own: it is not ended, and dfu-util.exe is not started; its image: %s",
                        {id, static_cast<int32_t>(limitMs / 1000),
                         tool.imagePath.empty() ? std::wstring(L"(cannot be read)") : tool.imagePath});
            return EarlierTools::Unproven;
        }
        if (ageMs >= limitMs && waitedMs >= ownLimitMs) {
            if (platform::endProcess(tool.process.get(), kEndedByLimit) != 0) {
                reportEvent(upgradeLog, EventType::Error,
                            L"dfu-util.exe (process %d) did not exit within %d seconds and could not be ended",
                            {id, static_cast<int32_t>(limitMs / 1000)});
                return EarlierTools::StillRunning;
            }
            reportEvent(upgradeLog, EventType::Error,
                        L"dfu-util.exe (process %d) did not exit within %d seconds and was ended",
                        {id, static_cast<int32_t>(limitMs / 1000)});
            return EarlierTools::Finished;
        }
        const uint64_t leftMs =
            std::max(limitMs - std::min(limitMs, ageMs), ownLimitMs - std::min(ownLimitMs, waitedMs));
        uint32_t stepMs = static_cast<uint32_t>(std::min<uint64_t>(kStepMs, leftMs));
        platform::WaitResult result = platform::waitForProcesses({tool.process.get()}, stepMs);
        if (result == platform::WaitResult::Ended) {
            reportEvent(upgradeLog, EventType::Information, L"dfu-util.exe (process %d) finished.", {id});
            return EarlierTools::Finished;
        }
        // A wait that fails returns at once: the step is spent here instead.
        if (result == platform::WaitResult::Failed) platform::sleepMs(stepMs);
    }
}

}  // namespace

EarlierTools waitForEarlierTools(const std::wstring& toolPath, ToolGate* gate) {
    std::vector<ToolProcess> tools;
    if (uint32_t error = findToolProcesses(toolPath, tools)) {
        // Whether a tool still writes a device cannot be seen: none starts.
        reportEvent(upgradeLog, EventType::Error,
                    L"list running dfu-util.exe failed with error code: %d; dfu-util.exe not started",
                    {static_cast<int32_t>(error)});
        return EarlierTools::Unlisted;
    }
    EarlierTools outcome = EarlierTools::None;
    for (const ToolProcess& tool : tools) {
        if (platform::waitForProcesses({tool.process.get()}, kEndingGraceMs) == platform::WaitResult::Ended)
            continue;
        platform::keepSystemAwake(true);
        EarlierTools waited = waitFor(tool, gate);
        platform::keepSystemAwake(false);
        if (waited != EarlierTools::Finished) return waited;  // no further tool is looked at
        outcome = EarlierTools::Finished;
    }
    return outcome;
}
