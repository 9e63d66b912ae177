// The listing pass: choose the package, list the devices, and say whether a
// supported device is there.
#include "engine/update_device.h"

#include "engine/dfu_commands.h"
#include "engine/pauses.h"
#include "eventlog/event_log.h"
#include "platform/module_path.h"
#include "trust/installation_check.h"

DevStatus UpdateDevice::initDfuDevList() {
    // Before any package is opened or deleted and any tool started: a run from
    // a folder others may change ends here, with the refusal its only record.
    if (!onlyAdministratorsCanChange(upgradeLog, platform::modulePath(), trusted)) {
        refused = true;
        return Unavailable;
    }
    reportEvent(upgradeLog, EventType::Information, L"enter initDfuDevList");
    toolDir = platform::moduleDir();

    if (initUpgradeInfo(toolDir) < 0) {
        reportEvent(upgradeLog, EventType::Error, L"initUpgradeInfo failed");
        return NoPackage;
    }

    listingFrom = listedDevices.size();
    if (runTool(joinCommandLine(listArguments(toolDir)), kListingWaitMs, ParseMode::Listing) !=
        ToolOutcome::Read) {
        return Unavailable;
    }

    if (curDev.mode == NoDevice) {
        reportEvent(upgradeLog, EventType::Information, L"no device found");
        return Unavailable;
    }
    reviewListing();
    keepResult(ParseMode::Listing);
    return DeviceListed;
}
