// After a listing: ask a run-time device to switch into DFU mode, or write the
// package into a device that is already in DFU mode.
#include "engine/dfu_commands.h"
#include "engine/hold.h"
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
        // A device the package must not be written into again: the listing's
        // review said why.
        if (leftAlone != DeviceListed) return leftAlone;
        reportEvent(upgradeLog, EventType::Information, L"return for latest build!");
        return UpToDate;
    }
    reportEvent(upgradeLog, EventType::Information, L"starting doUpgrade ");

    {
        // Made and let go at once, on purpose: a system that cannot make a
        // pipe ends the run here, with no further record, before either pass
        // touches the device; each pass then makes its own.
        platform::UniqueHandle readEnd, writeEnd;
        if (platform::createPipe(readEnd, writeEnd) != 0) {
            lastToolOutcome = ToolOutcome::NoPipe;
            return Unavailable;
        }
    }

    if (curDev.mode == Runtime) {
        if (std::optional<Hold> hold = holdBeforeDetach(curDev.serial)) {
            heldAs = hold->result;
            return Held;
        }
        doDevDetach(curDev);
        if (listingStale) return listAgain();
        curDev.mode = Dfu;
        platform::sleepMs(kAfterDetachPauseMs);
        return DetachRequested;
    }

    overruleHoldForDfu(curDev.serial, policy);
    ToolOutcome ran =
        runTool(joinCommandLine(downloadArguments(toolDir, runtimePid, curDev.serial, firmwareFile)),
                kDownloadWaitMs, ParseMode::Download);
    if (ran == ToolOutcome::ListingStale) return listAgain();
    if (ran == ToolOutcome::NoPipe) return Unavailable;
    if (ran == ToolOutcome::NotStarted) return Failed;
    reportEvent(upgradeLog, EventType::Information, L"doUpgrade finished, devStatus is %d", {devStatus});
    return devStatus;
}

DevStatus UpdateDevice::listAgain() {
    listingStale = false;
    if (listedAgain) {
        // Tools keep appearing: the next arrival tries again.
        reportEvent(upgradeLog, EventType::Error, L"waited for an earlier dfu-util.exe again: the run ends");
        return Unavailable;
    }
    listedAgain = true;
    reportEvent(upgradeLog, EventType::Information,
                L"waited for an earlier dfu-util.exe: the device is listed again");
    curDev = DfuDev{L"", 0, L"", NoDevice};
    upgradeNeeded = false;
    devStatus = Unavailable;
    leftAlone = DeviceListed;
    const DevStatus listed = initDfuDevList();
    if (listed != DeviceListed) return listed;  // how this listing ended is the run's answer
    return doUpgrade();
}

DevStatus UpdateDevice::doDevDetach(const DfuDev& dev) {
    reportEvent(upgradeLog, EventType::Information, L"enter doDevDetach ");
    if (dev.mode == Dfu) return DetachRequested;
    // The tool works on the device during the pause before its output is read.
    switch (runTool(joinCommandLine(detachArguments(toolDir, runtimePid, dev.serial, dev.cfg)), kDetachWaitMs,
                    ParseMode::Detach, kDetachReadPauseMs)) {
        case ToolOutcome::NoPipe:
            return Unavailable;
        case ToolOutcome::NotStarted:
        case ToolOutcome::ListingStale:
            return Failed;
        case ToolOutcome::Read:
            break;
    }
    return Done;
}
