// The run's package: chosen beside the executable among those the fleet's
// policy allows, its version read from its name, and the older packages
// deleted only then.
#include <utility>

#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "packages/package_store.h"
#include "policy/digest_text.h"
#include "trust/installation_check.h"
#include "trust/path_chain.h"

namespace {

int32_t takeTargetVersion(UpdateDevice& run, std::wstring version) {
    run.targetVersion = std::move(version);
    reportEvent(upgradeLog, EventType::Information, L"get targetVersion is %s!", {run.targetVersion});
    return 1;
}

// The record of a package the policy holds back: the value, the digest it
// was judged by, and the package's path, shortened in its middle so that its
// name stays whole in the record.
Unusable heldRecord(const wchar_t* value, const PackageCandidate& candidate) {
    static const wchar_t kHeld[] = L"package passed over, held by policy %s (SHA-256 %s): %s";
    const std::wstring digest = candidate.digest ? digestText(*candidate.digest) : L"not computed";
    wchar_t text[kEventTextSize];
    const std::size_t room = kEventTextSize - 1 - formatEventText(text, kHeld, {value, digest, std::wstring()});
    const std::size_t length =
        formatEventText(text, kHeld, {value, digest, shortenedPath(candidate.path, room)});
    return {std::wstring(text, length), EventType::Information};
}

}  // namespace

int32_t UpdateDevice::initUpgradeInfo(const std::wstring& dir) {
    // A package others may change could be swapped for another one: only
    // what administrators alone may change is flashed. The run's accounts:
    // the installation's check may have read them already.
    PackageChecks checks;
    checks.pathCheck = [this](const std::wstring& path) {
        std::optional<Refusal> refused = refusalOf(path, trusted);
        if (!refused) return std::wstring();
        trusted.reportProblems(upgradeLog);  // before the refusal they may explain
        return refused->text();
    };
    // Digests only when a list judges by them: they come from the same read
    // as the CRC either way.
    checks.digest = policy.needsDigests();
    PackageHold hold = [this](const PackageCandidate& candidate) {
        const wchar_t* value = policy.packageHold(candidate.digest);
        return value != nullptr ? heldRecord(value, candidate) : Unusable{};
    };
    PackageChoice choice;
    const bool chosen = choosePackage(dir, checks, hold, choice);
    packagesHeld = choice.held;
    if (!chosen) return -1;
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
