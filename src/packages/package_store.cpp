// Finds the firmware packages beside the executable, passes over those that
// cannot be used and chooses the newest of the rest by creation time.
#include "packages/package_store.h"

#include <algorithm>
#include <cwctype>

#include "eventlog/event_log.h"
#include "packages/version.h"
#include "platform/platform.h"

namespace {

// The search also returns directories and names matched only through their
// short 8.3 form ("firmware.dfu_old"); neither is a package, and deleting such
// a file would destroy something that is not ours.
bool isPackage(const platform::FindData& entry) {
    static const wchar_t kExtension[] = L".dfu";
    const std::wstring& name = entry.name;
    if (entry.directory || name.size() < 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (static_cast<wchar_t>(std::towlower(name[name.size() - 4 + i])) != kExtension[i]) return false;
    }
    return true;
}

// The names of the packages in `dir`, in the order the search returns them.
std::vector<std::wstring> findPackages(const std::wstring& dir) {
    std::vector<std::wstring> names;
    platform::UniqueFind search;
    platform::FindData entry;
    if (platform::findFirstFile(dir + L"*.dfu", search, entry) != 0) return names;
    do {
        if (isPackage(entry)) names.push_back(entry.name);
    } while (platform::findNextFile(search.get(), entry) == 0);
    return names;
}

std::wstring joinPath(const std::wstring& dir, const std::wstring& name) {
    std::wstring path = dir;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + name;
}

}  // namespace

bool choosePackage(const std::wstring& dir, const PackageChecks& checks, const PackageHold& hold,
                   PackageChoice& choice) {
    std::vector<PackageCandidate> usable;
    choice.held = 0;
    for (const std::wstring& name : findPackages(dir)) {
        PackageCandidate candidate;
        candidate.name = name;
        candidate.path = joinPath(dir, name);
        Unusable why = checkPackage(candidate, checks);
        if (!why && hold) {
            why = hold(candidate);
            if (why) ++choice.held;
        }
        if (why) {
            // Its handle closes here: neither chosen nor deleted.
            reportEvent(upgradeLog, why.type, L"%s", {why.record});
            continue;
        }
        usable.push_back(std::move(candidate));
    }
    if (usable.empty()) return false;

    // Oldest first; among equal times any one may be chosen.
    std::sort(usable.begin(), usable.end(),
              [](const PackageCandidate& a, const PackageCandidate& b) { return a.created < b.created; });
    choice.chosen = std::move(usable.back());
    usable.pop_back();
    choice.older = std::move(usable);
    return true;
}

void deleteOlderPackages(PackageChoice& choice) {
    for (PackageCandidate& older : choice.older) {
        older.file.reset();  // our own handle would keep the file from being deleted
        platform::deleteFile(older.path);
    }
    choice.older.clear();
}

bool packageVersion(const std::wstring& path, std::wstring& version) {
    std::string captured;
    if (!findPackageVersion(path, captured)) return false;
    version = platform::ansiToWide(captured.data(), captured.size());
    return true;
}

std::wstring checkedVersion(const PackageCandidate& candidate) {
    return platform::ansiToWide(candidate.version.data(), candidate.version.size());
}

std::wstring packageIdentity(const PackageCandidate& candidate) {
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    std::wstring crc;
    for (int shift = 28; shift >= 0; shift -= 4) crc += kHex[(candidate.bytes.crc >> shift) & 0xF];
    return candidate.name + L" (" + std::to_wstring(candidate.bytes.size) + L" bytes, CRC " + crc + L")";
}
