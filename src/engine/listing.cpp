// The listing pass: choose the package, list the devices, and say whether a
// supported device is there.
#include "engine/update_device.h"

#include "engine/dfu_commands.h"
#include "engine/installation_check.h"
#include "eventlog/event_log.h"
#include "platform/module_path.h"

std::wstring toolDir;

namespace {

// The executable's directory with its trailing backslash.
std::wstring executableDir() {
    std::wstring path = platform::modulePath();
    std::size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

DevStatus UpdateDevice::initDfuDevList() {
    // Before any package is opened or deleted and any tool started: a run from
    // a folder others may change ends here, with the refusal its only record.
    if (!onlyAdministratorsCanChange(upgradeLog, platform::modulePath())) return Unavailable;
    reportEvent(upgradeLog, EventType::Information, L"enter initDfuDevList");
    toolDir = executableDir();

    if (initUpgradeInfo(toolDir) < 0) {
        reportEvent(upgradeLog, EventType::Error, L"initUpgradeInfo failed");
        return NoPackage;
    }

    std::wstring listCmd = listCommand(toolDir);
    platform::UniqueHandle readEnd, writeEnd;
    if (!platform::createPipe(readEnd, writeEnd)) return Unavailable;
    if (doCmd(listCmd, writeEnd.get(), 3000) < 0) return Unavailable;
    writeEnd.reset();  // the pipe ends only when no write end is left open
    readToolOutput(std::move(readEnd), ParseMode::Listing);

    if (curDev.mode == NoDevice) {
        reportEvent(upgradeLog, EventType::Information, L"no device found");
        return Unavailable;
    }
    return DeviceListed;
}
