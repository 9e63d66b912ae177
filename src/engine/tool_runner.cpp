// Starts the DFU tool with its output on a pipe and reads that pipe to its end.
#include <cstring>
#include <utility>

#include "engine/tool_limit.h"
#include "engine/update_device.h"
#include "eventlog/event_log.h"

int32_t UpdateDevice::doCmd(std::wstring& commandLine, platform::Handle writeEnd, int32_t waitMs) {
    reportEvent(upgradeLog, EventType::Information, L"doCmd updev.mode %d cmdline is %s, sleep %d",
                {curDev.mode, commandLine, waitMs});
    toolCommand = commandLine;  // the system may write into commandLine
    uint32_t error = platform::startTool(commandLine, writeEnd, toolRunLimitMs(), toolJob);
    if (error != 0) {
        reportEvent(upgradeLog, EventType::Error, L"CreateProcess failed, error code is %d",
                    {static_cast<int32_t>(error)});
        return -1;
    }
    if (curDev.mode == Dfu) {
        reportEvent(upgradeLog, EventType::Information, L"doCmd enter sleep");
        platform::sleepMs(static_cast<uint32_t>(waitMs));
        reportEvent(upgradeLog, EventType::Information, L"doCmd end sleep");
    }
    return 0;
}

int32_t UpdateDevice::readToolOutput(platform::UniqueHandle readEnd, ParseMode parseMode) {
    // At most 4095 bytes go into the zeroed 4096-byte buffer, so every chunk is
    // terminated and ends at its first zero byte.
    char buffer[4096] = {};
    std::wstring output;
    uint32_t bytesRead = 0;
    while (platform::readFile(readEnd.get(), buffer, sizeof buffer - 1, bytesRead)) {
        output += platform::ansiToWide(buffer, std::strlen(buffer));
        std::memset(buffer, 0, sizeof buffer);
        platform::sleepMs(100);
    }
    if (toolJob.expired()) {
        reportEvent(upgradeLog, EventType::Error,
                    L"dfu-util.exe did not exit within %d seconds and was ended: %s",
                    {static_cast<int32_t>(toolRunLimitMs() / 1000), toolCommand});
    }
    toolJob.reset();  // ends anything the tool left running
    parseToolOutput(std::move(output), parseMode);
    return 0;
}
