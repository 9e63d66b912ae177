// The devices' records in the registry: written at the end of every run that
// listed a supported device, beside (never instead of) its event records.
#include "engine/device_inventory.h"

#include <algorithm>

#include "eventlog/event_log.h"
#include "names/text_case.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kPlainNameChars = 64;
constexpr std::size_t kPrefixChars = 32;
// Further names tried when a hashed name already holds another serial (two
// serials whose hashes meet): "<name>~2", "<name>~3", ...
constexpr int kNameAttempts = 8;
constexpr uint32_t kAlreadyExists = 183;

bool isUpperOrDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z'); }
bool isPlain(wchar_t c) { return isUpperOrDigit(c) || c == L'-' || c == L'_' || c == L'.'; }
bool isNameChar(wchar_t c) { return isPlain(c) || (c >= L'a' && c <= L'z'); }

// FNV-1a over the serial's UTF-16 code units, each as two bytes, low first:
// the same on every build, whatever the width of wchar_t.
uint64_t serialHash(const std::wstring& serial) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](uint32_t unit) {
        for (int shift = 0; shift < 16; shift += 8) {
            hash ^= (unit >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (wchar_t c : serial) {
        // A code point, never negative, whatever the sign of wchar_t.
        uint32_t code = static_cast<uint32_t>(c);  // NOLINT(bugprone-signed-char-misuse)
        if (code > 0xFFFF) {                       // one character here, a surrogate pair in UTF-16
            code -= 0x10000;
            add(0xD800 + (code >> 10));
            add(0xDC00 + (code & 0x3FF));
        } else {
            add(code);
        }
    }
    return hash;
}

std::wstring digits(unsigned value, int width) {
    std::wstring text(static_cast<std::size_t>(width), L'0');
    for (int i = width - 1; i >= 0; --i, value /= 10)
        text[static_cast<std::size_t>(i)] = static_cast<wchar_t>(L'0' + value % 10);
    return text;
}

std::wstring keyPath(const std::wstring& name) { return std::wstring(kDevicesKey) + L"\\" + name; }

// The key for `serial`: its name, or for a hashed name one that no other
// serial holds yet. 0, or the error that stopped the search.
uint32_t freeKeyName(const std::wstring& serial, std::wstring& name) {
    const std::wstring base = deviceKeyName(serial);
    if (base == serial) {  // a plain serial's name is its own: no other serial maps to it
        name = base;
        return 0;
    }
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        name = attempt == 1 ? base : base + L"~" + std::to_wstring(attempt);
        std::wstring holder;
        uint32_t error = platform::readRegistryText(keyPath(name), L"Serial", holder);
        if (error == 2 || (error == 0 && holder == serial)) return 0;
        if (error != 0) return error;
    }
    return kAlreadyExists;
}

// Past kMaxDeviceKeys, removes the keys with the oldest LastRunUtc (a key
// without one first), never one this run wrote.
void removeOldest(const std::vector<std::wstring>& written) {
    std::vector<std::wstring> names;
    uint32_t error = platform::listRegistrySubkeys(kDevicesKey, names);
    if (error == 0 && names.size() > kMaxDeviceKeys) {
        std::vector<std::pair<std::wstring, std::wstring>> candidates;  // LastRunUtc, name
        for (std::size_t i = 0; error == 0 && i < names.size(); ++i) {
            bool current = std::any_of(written.begin(), written.end(), [&](const std::wstring& name) {
                return upperCase(name) == upperCase(names[i]);
            });
            if (current) continue;
            std::wstring lastRun;
            uint32_t read = platform::readRegistryText(keyPath(names[i]), L"LastRunUtc", lastRun);
            if (read != 0 && read != 2) error = read;
            candidates.emplace_back(lastRun, names[i]);
        }
        std::sort(candidates.begin(), candidates.end());
        const std::size_t excess = names.size() - kMaxDeviceKeys;
        for (std::size_t i = 0; error == 0 && i < excess && i < candidates.size(); ++i) {
            error = platform::deleteRegistryTree(keyPath(candidates[i].second));
        }
    }
    if (error != 0) {
        reportEvent(upgradeLog, EventType::Warning,
                    L"old device record not removed from the registry, error code is %d",
                    {static_cast<int32_t>(error)});
    }
}

}  // namespace

ListedDevice listedDevice(const std::wstring& line, const std::wstring& serial, DevMode mode,
                          const std::wstring& version, bool needsPackage) {
    // In the order the listing rule tests them.
    const wchar_t* productId = line.find(L"7c3b:51a2") != std::wstring::npos   ? L"51a2"
                               : line.find(L"7c3b:51a0") != std::wstring::npos ? L"51a0"
                                                                               : L"51a1";
    return ListedDevice{serial, productId, mode, version, needsPackage};
}

uint32_t deviceKeyPath(const std::wstring& serial, std::wstring& path) {
    std::wstring name;
    uint32_t error = freeKeyName(serial, name);
    if (error == 0) path = keyPath(name);
    return error;
}

void warnRecordNotWritten(uint32_t error) {
    reportEvent(upgradeLog, EventType::Warning, L"device record not written to the registry, error code is %d",
                {static_cast<int32_t>(error)});
}

std::wstring deviceKeyName(const std::wstring& serial) {
    if (!serial.empty() && serial.size() <= kPlainNameChars && isUpperOrDigit(serial[0]) &&
        std::all_of(serial.begin(), serial.end(), isPlain)) {
        return serial;
    }
    std::wstring name = serial.substr(0, kPrefixChars);
    for (wchar_t& c : name) {
        if (!isNameChar(c)) c = L'_';
    }
    static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
    name += L'~';
    uint64_t hash = serialHash(serial);
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 0xF];
    return name;
}

std::wstring isoUtc(uint64_t fileTime) {
    constexpr int64_t kUnixEpochSeconds = 11644473600;  // 1601-01-01 to 1970-01-01
    int64_t seconds = static_cast<int64_t>(fileTime / 10000000) - kUnixEpochSeconds;
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t secondOfDay = seconds - days * 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    days += 719468;
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    unsigned month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    unsigned year = static_cast<unsigned>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    unsigned second = static_cast<unsigned>(secondOfDay);
    return digits(year, 4) + L"-" + digits(month, 2) + L"-" + digits(day, 2) + L"T" + digits(second / 3600, 2) +
           L":" + digits(second / 60 % 60, 2) + L":" + digits(second % 60, 2) + L"Z";
}

RunAnswer deviceResult(const UpdateDevice& run, const ListedDevice& device, DevStatus runResult) {
    if (device.note == LeftInBootloader) return noteAnswer(LeftInBootloader);
    // A run acts on one device: the one it chose among those that need the
    // package. The others it listed only.
    const bool actedOn = run.upgradeNeeded && device.needsPackage && device.serial == run.curDev.serial;
    if (!actedOn && device.note != DeviceListed) return noteAnswer(device.note);
    if (run.upgradeNeeded && !actedOn) {
        if (device.needsPackage) return {DeviceListed, L"listed; another device was updated in this run"};
        return {UpToDate, L"up to date"};
    }
    // Nothing was asked of it beyond its listing: its own state, whatever
    // another device's listing said.
    if (runResult == UpToDate) return {UpToDate, L"up to date"};
    return runAnswer(run, runResult);
}

void recordDevices(const UpdateDevice& run, DevStatus runResult) {
    if (run.listedDevices.empty()) return;
    const std::wstring lastRun = isoUtc(platform::currentTime());
    if (uint32_t error = platform::createProtectedKey(kDevicesKey, kDevicesKeySecurity)) {
        warnRecordNotWritten(error);
        return;
    }
    std::vector<std::wstring> written;
    const auto& listed = run.listedDevices;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // A device named on several lines: its last line holds.
        const ListedDevice& device = listed[i];
        bool laterLine = std::any_of(listed.begin() + static_cast<std::ptrdiff_t>(i) + 1, listed.end(),
                                     [&](const ListedDevice& later) { return later.serial == device.serial; });
        if (laterLine) continue;
        std::wstring name;
        uint32_t error = freeKeyName(device.serial, name);
        if (error == 0) {
            RunAnswer result = deviceResult(run, device, runResult);
            error = platform::writeRegistryValues(keyPath(name),
                                                  {
                                                      {L"Serial", device.serial},
                                                      {L"ProductId", device.productId},
                                                      {L"Mode", device.mode == Runtime ? L"Runtime" : L"DFU"},
                                                      {L"FirmwareVersion", device.version},
                                                      {L"LastResult", {}, result.code, true},
                                                      {L"LastResultText", result.text},
                                                      {L"TargetVersion", run.targetVersion},
                                                      {L"Package", run.firmwareFile},
                                                      {L"LastRunUtc", lastRun},
                                                  });
        }
        if (error != 0) {
            warnRecordNotWritten(error);  // once: the registry refuses this run's records
            return;
        }
        written.push_back(name);
    }
    removeOldest(written);
}
