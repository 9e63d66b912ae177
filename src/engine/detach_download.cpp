// After a listing: ask a run-time device to switch into DFU mode, or write the
// package into a device that is already in DFU mode.
#include "engine/dfu_commands.h"
#include "engine/pauses.h"
#include "engine/update_device.h"
#include "eventlog/event_log.h"

DevStatus UpdateDevice::doUpgrade() {
    reportEvent(upgradeLog, EventType::Information, L"enter doUpgrade");
    if (curDev.mode == NoDevice) {
        if (!listRetried) {
            listRetried = true;
            initDfuDevList();
        }
        return Unavailable;
    }
    if (!upgradeNeeded) {
        reportEvent(upgradeLog, EventType::Information, L"return for latest build!");
        return UpToDate;
    }
    reportEvent(upgradeLog, EventType::Information, L"starting doUpgrade ");

    platform::UniqueHandle readEnd, writeEnd;
    if (!platform::createPipe(readEnd, writeEnd)) return Unavailable;

    if (curDev.mode == Runtime) {
        readEnd.reset();  // the detach pass makes its own pipe
        writeEnd.reset();
        doDevDetach(curDev);
        curDev.mode = Dfu;
        platform::sleepMs(kAfterDetachPauseMs);
        return DetachRequested;
    }

    std::wstring command = joinCommandLine(downloadArguments(toolDir, runtimePid, curDev.serial, firmwareFile));
    if (doCmd(command, writeEnd.get(), kDownloadWaitMs) < 0) return Failed;
    writeEnd.reset();
    readToolOutput(std::move(readEnd), ParseMode::Download);
    reportEvent(upgradeLog, EventType::Information, L"doUpgrade finished, devStatus is %d", {devStatus});
    return devStatus;
}

DevStatus UpdateDevice::doDevDetach(DfuDev dev) {
    reportEvent(upgradeLog, EventType::Information, L"enter doDevDetach ");
    platform::UniqueHandle readEnd, writeEnd;
    if (!platform::createPipe(readEnd, writeEnd)) return Unavailable;
    if (dev.mode == Dfu) return DetachRequested;

    std::wstring command = joinCommandLine(detachArguments(toolDir, runtimePid, dev.serial, dev.cfg));
    if (doCmd(command, writeEnd.get(), kDetachWaitMs) < 0) return Failed;
    platform::sleepMs(kDetachReadPauseMs);
    writeEnd.reset();
    readToolOutput(std::move(readEnd), ParseMode::Detach);
    return Done;
}
