// Finds the firmware packages beside the executable, keeps the newest by
// creation time and deletes the older ones.
#include <algorithm>
#include <cwctype>

#include "engine/update_device.h"
#include "eventlog/event_log.h"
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

}  // namespace

int32_t UpdateDevice::initUpgradeInfo(std::wstring dir) {
    platform::UniqueFind search;
    platform::FindData entry;
    if (!platform::findFirstFile(dir + L"*.dfu", search, entry)) return -1;
    std::vector<std::wstring> names;
    do {
        if (isPackage(entry)) names.push_back(entry.name);
    } while (platform::findNextFile(search.get(), entry));
    search.reset();
    if (names.empty()) return -1;

    std::vector<TimedPackage> timed = orderByCreationTime(names);
    names.clear();
    for (const TimedPackage& package : timed) names.push_back(package.name);
    firmwareFile = keepNewestPackage(names, dir);

    std::wstring path = toolDir;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    path += firmwareFile;
    int32_t result = getVersionFromFile(path);
    if (result < 0) {
        reportEvent(upgradeLog, EventType::Error, L"Failed to get version from DFU file: %s", {path});
    }
    return result;
}

std::vector<TimedPackage> UpdateDevice::orderByCreationTime(const std::vector<std::wstring>& names) {
    std::vector<TimedPackage> timed;
    for (const std::wstring& name : names) {
        TimedPackage entry{name, 0};
        platform::UniqueHandle file = platform::openFileReadWrite(toolDir + name);
        if (file) platform::getCreationTime(file.get(), entry.created);
        timed.push_back(entry);
    }
    std::sort(timed.begin(), timed.end(),
              [](const TimedPackage& a, const TimedPackage& b) { return a.created < b.created; });
    return timed;
}

std::wstring UpdateDevice::keepNewestPackage(const std::vector<std::wstring>& names, const std::wstring& dir) {
    const std::wstring& newest = names.back();
    for (std::size_t i = 0; i + 1 < names.size(); ++i) platform::deleteFile(dir + names[i]);
    return newest;
}
