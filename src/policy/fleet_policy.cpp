/*
 * Reads the fleet policy from values under kPolicyKey and judges packages and devices against it.
 * readFleetPolicy runs four readers, and each fills its own fields of one FleetPolicy. They go
 * through readValue, which checks presence and type, then readList, which caps entries and trims
 * them, and readDigests, which parses each entry. A failure is reported as a warning and turns
 * that field to its holding setting. packageHold and excludes then answer from that snapshot
 * alone.
 */
#include "policy/fleet_policy.h"

#include <algorithm>

#include "eventlog/event_log.h"
#include "names/registry_keys.h"
#include "names/text_case.h"
#include "policy/digest_text.h"

namespace {

// An error of this value from readRegistryValue counts as an absent value, which is never
// reported.
constexpr uint32_t kFileNotFound = 2;

// Blanks around an entry are a slip of the keyboard, not part of it.
std::wstring trimmed(const std::wstring& text) {
    const wchar_t* blanks = L" \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos) return {};
    // "  ab \n" gives first 2 and last 3, so substr(2, 2) is "ab". An all-blank entry becomes
    // empty and readList drops it.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Names a registry type for warnings; a type not listed is shown as "number" and its value.
std::wstring typeName(uint32_t type) {
    switch (type) {
        case platform::kRegistryNone:
            return L"REG_NONE";
        case platform::kRegistryText:
            return L"REG_SZ";
        case 2:
            return L"REG_EXPAND_SZ";
        case 3:
            return L"REG_BINARY";
        case platform::kRegistryNumber:
            return L"REG_DWORD";
        case platform::kRegistryTexts:
            return L"REG_MULTI_SZ";
        case 11:
            return L"REG_QWORD";
        default:
            return L"number " + std::to_wstring(type);
    }
}

enum class Read { Missing, Present, Failed };

// One value of `type`. Failed, after its warning, when it cannot be read or
// is of another type; `consequence` says how it is then read.
Read readValue(const wchar_t* name, uint32_t type, platform::RegistryData& data, const wchar_t* consequence) {
    uint32_t error = platform::readRegistryValue(kPolicyKey, name, data);
    if (error == kFileNotFound) return Read::Missing;
    if (error != 0) {
        reportEvent(upgradeLog, EventType::Warning, L"policy value %s cannot be read, error code is %d: %s",
                    {name, static_cast<int32_t>(error), consequence});
        return Read::Failed;
    }
    if (data.type != type) {
        reportEvent(upgradeLog, EventType::Warning, L"policy value %s is of type %s, not %s: %s",
                    {name, typeName(data.type), typeName(type), consequence});
        return Read::Failed;
    }
    return Read::Present;
}

// A list's entries, each without the blanks around it, empty ones left out.
Read readList(const wchar_t* name, std::vector<std::wstring>& entries, const wchar_t* consequence) {
    platform::RegistryData data;
    Read read = readValue(name, platform::kRegistryTexts, data, consequence);
    if (read != Read::Present) return read;
    // The cap is checked before trimming, so blank entries count toward it.
    if (data.texts.size() > kMaxPolicyEntries) {
        reportEvent(upgradeLog, EventType::Warning, L"policy value %s holds more than %d entries: %s",
                    {name, static_cast<int32_t>(kMaxPolicyEntries), consequence});
        return Read::Failed;
    }
    for (const std::wstring& text : data.texts) {
        if (std::wstring entry = trimmed(text); !entry.empty()) entries.push_back(std::move(entry));
    }
    return Read::Present;
}

// The digests a list names. False when an entry is no digest (after its
// warning, which says what the entry then does).
bool readDigests(const wchar_t* name, const std::vector<std::wstring>& entries,
                 std::vector<platform::Sha256Digest>& digests, const wchar_t* badEntry) {
    bool allRead = true;
    for (const std::wstring& entry : entries) {
        platform::Sha256Digest digest{};
        // Each entry is parsed on its own; the loop does not stop at a bad one, so every bad entry
        // gets its own warning.
        if (parseDigest(entry, digest)) {
            digests.push_back(digest);
            continue;
        }
        allRead = false;
        reportEvent(
            upgradeLog, EventType::Warning,
            L"policy value %s holds an entry that is no SHA-256 digest of 64 hexadecimal digits, %s: %s",
            {name, badEntry, entry});
    }
    return allRead;
}

void readPause(FleetPolicy& policy) {
    const wchar_t* paused = L"updates are paused";
    platform::RegistryData data;
    // Missing leaves updates running, while Failed pauses them.
    switch (readValue(kPauseUpdatesValue, platform::kRegistryNumber, data, paused)) {
        case Read::Missing:
            return;
        case Read::Failed:
            policy.paused = true;
            return;
        case Read::Present:
            break;
    }
    // A number above 1 is reported but still pauses, being nonzero: 2 gives a warning and paused
    // is true.
    if (data.number > 1) {
        reportEvent(upgradeLog, EventType::Warning, L"policy value %s is %d, not 0 or 1: %s",
                    {kPauseUpdatesValue, static_cast<int32_t>(data.number), paused});
    }
    policy.paused = data.number != 0;
}

void readApproved(FleetPolicy& policy) {
    const wchar_t* none = L"no package is approved";
    std::vector<std::wstring> entries;
    Read read = readList(kApprovedFirmwareValue, entries, none);
    if (read == Read::Missing) return;
    // The list is made present before the Failed check, so an unreadable value approves nothing. A
    // missing value leaves approved empty of any value, which restricts nothing.
    policy.approved.emplace();
    if (read == Read::Failed) return;
    // An entry that is no digest approves nothing; the others still do.
    readDigests(kApprovedFirmwareValue, entries, *policy.approved, L"it approves no package");
    // This is reached when every entry was blank or no digest, so an empty approved list gets this
    // warning.
    if (policy.approved->empty()) {
        reportEvent(upgradeLog, EventType::Warning, L"policy value %s holds no valid digest: %s",
                    {kApprovedFirmwareValue, none});
    }
}

void readBlocked(FleetPolicy& policy) {
    const wchar_t* all = L"every package is blocked";
    std::vector<std::wstring> entries;
    Read read = readList(kBlockedFirmwareValue, entries, all);
    // The package an entry that is no digest meant cannot be told: none is used.
    if (read == Read::Failed || !readDigests(kBlockedFirmwareValue, entries, policy.blocked, all)) {
        policy.blockAll = true;
    }
}

void readExcluded(FleetPolicy& policy) {
    std::vector<std::wstring> entries;
    // Missing leaves the list empty. Entries are stored in upper case so that excludes can compare
    // against upperCase(serial).
    if (readList(kExcludedDevicesValue, entries, L"every device is excluded") == Read::Failed) {
        policy.excludeAll = true;
        return;
    }
    for (const std::wstring& entry : entries) policy.excluded.push_back(upperCase(entry));
}

}  // namespace

const wchar_t* FleetPolicy::packageHold(const std::optional<platform::Sha256Digest>& digest) const {
    // With no approved list, no blocked digest and no blockAll, nothing can hold a package.
    if (!needsDigests()) return nullptr;
    if (blockAll) return kBlockedFirmwareValue;
    // A missing digest is held by ApprovedFirmware when that list exists, otherwise by
    // BlockedFirmware, which needsDigests shows must then be non-empty.
    if (!digest) return approved ? kApprovedFirmwareValue : kBlockedFirmwareValue;
    // BlockedFirmware is checked before ApprovedFirmware, so a digest in both lists is reported as
    // blocked.
    if (std::find(blocked.begin(), blocked.end(), *digest) != blocked.end()) return kBlockedFirmwareValue;
    if (approved && std::find(approved->begin(), approved->end(), *digest) == approved->end()) {
        return kApprovedFirmwareValue;
    }
    return nullptr;
}

bool FleetPolicy::excludes(const std::wstring& serial) const {
    if (excludeAll) return true;
    return std::find(excluded.begin(), excluded.end(), upperCase(serial)) != excluded.end();
}

// The readers are independent, and their warnings appear in this order.
FleetPolicy readFleetPolicy() {
    FleetPolicy policy;
    readPause(policy);
    readApproved(policy);
    readBlocked(policy);
    readExcluded(policy);
    return policy;
}
