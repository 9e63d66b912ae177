// The run's package: chosen beside the executable, its version read from its
// name, and the older packages deleted only then.
#include <utility>

#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "packages/package_store.h"
#include "trust/installation_check.h"

namespace {

int32_t takeTargetVersion(UpdateDevice& run, std::wstring version) {
    run.targetVersion = std::move(version);
    reportEvent(upgradeLog, EventType::Information, L"get targetVersion is %s!", {run.targetVersion});
    return 1;
}

}  // namespace

int32_t UpdateDevice::initUpgradeInfo(const std::wstring& dir) {
    // A package others may change could be swapped for another one: only
    // what administrators alone may change is flashed. The run's accounts:
    // the installation's check may have read them already.
    auto refusal = [this](const std::wstring& path) {
        std::optional<Refusal> refused = refusalOf(path, trusted);
        if (!refused) return std::wstring();
        trusted.reportProblems(upgradeLog);  // before the refusal they may explain
        return refused->text();
    };
    PackageChoice choice;
    if (!choosePackage(dir, refusal, choice)) return -1;
    firmwareFile = choice.chosen.name;
    packageIdentity = ::packageIdentity(choice.chosen);
    packageFile = std::move(choice.chosen.file);  // held until the run's tool has ended
    // The chosen package's checks have read its version from its name already.
    int32_t result = takeTargetVersion(*this, checkedVersion(choice.chosen));
    deleteOlderPackages(choice);
    return result;
}

int32_t UpdateDevice::getVersionFromFile(const std::wstring& path) {
    std::wstring version;
    if (!packageVersion(path, version)) return -1;
    return takeTargetVersion(*this, std::move(version));
}
