// Starts the DFU tool with its output on a pipe and reads that pipe to its end.
#include <cstring>
#include <utility>

#include "engine/dfu_commands.h"
#include "engine/pauses.h"
#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "tool/earlier_tools.h"
#include "tool/started_tool.h"
#include "tool/tool_limit.h"

int32_t UpdateDevice::doCmd(std::wstring& commandLine, platform::Handle writeEnd, int32_t waitMs) {
    reportEvent(upgradeLog, EventType::Information, L"doCmd updev.mode %d cmdline is %s, sleep %d",
                {curDev.mode, commandLine, waitMs});
    toolCommand = commandLine;  // the system may write into commandLine
    // The program the command line names first, started by its path: the
    // system never reads it back out of the command line.
    const std::wstring program = toolDir + kToolFileName;
    EarlierTools earlier = waitForEarlierTools(program, gate);
    if (earlier == EarlierTools::StillRunning || earlier == EarlierTools::Unproven ||
        earlier == EarlierTools::Unlisted)
        return -1;
    if (earlier == EarlierTools::Finished && !listingTool) {
        // The device may have been written meanwhile: what the listing found
        // before the wait no longer holds.
        listingStale = true;
        return -1;
    }
    uint32_t error = 0;
    // Started under the gate's lock: a stop either finds this tool running and
    // tracked, or has closed the gate before it starts.
    bool passed = earlier != EarlierTools::StopRequested && throughGate(gate, [&] {
                      error = platform::startTool(program, commandLine, writeEnd, toolRunLimitMs(), toolJob);
                  });
    if (!passed) {
        stopBeforeStart = true;
        reportEvent(upgradeLog, EventType::Information, L"stop requested: dfu-util.exe not started");
        return -1;
    }
    if (error != 0) {
        reportEvent(upgradeLog, EventType::Error, L"CreateProcess failed, error code is %d",
                    {static_cast<int32_t>(error)});
        return -1;
    }
    // Known as the service's own from now on, also to a later process of it
    // and whatever becomes of its file, until its output has ended.
    rememberStartedTool(toolJob.tool());
    platform::keepSystemAwake(true);  // until the tool's output has ended
    if (curDev.mode == Dfu) {
        reportEvent(upgradeLog, EventType::Information, L"doCmd enter sleep");
        pausing = true;
        pauseEndMs = platform::tickMs() + static_cast<uint32_t>(waitMs);
    }
    return 0;
}

void UpdateDevice::finishPause() {
    if (!pausing) return;
    pausing = false;
    const uint64_t now = platform::tickMs();
    if (now < pauseEndMs) platform::sleepMs(static_cast<uint32_t>(pauseEndMs - now));
    reportEvent(upgradeLog, EventType::Information, L"doCmd end sleep");
}

int32_t UpdateDevice::readToolOutput(platform::UniqueHandle readEnd, ParseMode parseMode) {
    // At most 4095 bytes go into the zeroed 4096-byte buffer, so every chunk is
    // terminated and ends at its first zero byte.
    char buffer[4096] = {};
    std::wstring output;
    uint32_t bytesRead = 0;
    while (platform::readFile(readEnd.get(), buffer, sizeof buffer - 1, bytesRead) == 0) {
        output += platform::ansiToWide(buffer, std::strlen(buffer));
        std::memset(buffer, 0, sizeof buffer);
        platform::sleepMs(kChunkPauseMs);
    }
    lastToolCut = toolJob.expired();
    if (lastToolCut) {
        reportEvent(upgradeLog, EventType::Error,
                    L"dfu-util.exe did not exit within %d seconds and was ended: %s",
                    {static_cast<int32_t>(toolRunLimitMs() / 1000), toolCommand});
    }
    forgetStartedTool();
    toolJob.reset();  // stops the bound; whatever the tool left running runs on
    platform::keepSystemAwake(false);
    parseToolOutput(output, parseMode);
    return 0;
}

ToolOutcome UpdateDevice::runTool(std::wstring commandLine, int32_t waitMs, ParseMode parseMode,
                                  uint32_t pauseMs) {
    lastToolPass = parseMode;
    stopBeforeStart = lastToolCut = false;
    platform::UniqueHandle readEnd, writeEnd;
    if (platform::createPipe(readEnd, writeEnd) != 0) return lastToolOutcome = ToolOutcome::NoPipe;
    listingTool = parseMode == ParseMode::Listing;
    if (doCmd(commandLine, writeEnd.get(), waitMs) < 0)
        return lastToolOutcome = listingStale ? ToolOutcome::ListingStale : ToolOutcome::NotStarted;
    if (pauseMs > 0) platform::sleepMs(pauseMs);
    writeEnd.reset();  // the pipe ends only when no write end is left open
    readToolOutput(std::move(readEnd), parseMode);
    lastToolOutcome = ToolOutcome::Read;
    // The result is known: kept before any pause that follows, which a stop
    // may cut short with the process. A listing's once it has been reviewed
    // (initDfuDevList).
    if (parseMode != ParseMode::Listing) keepResult(parseMode);
    finishPause();
    return ToolOutcome::Read;
}
