// Reads what the DFU tool printed into the record of the current run.
#include <algorithm>
#include <cwctype>
#include <string_view>

#include "engine/device_inventory.h"
#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "packages/version.h"

namespace {

// iswspace is tested at both ends; text made only of white space gives an empty string.
std::wstring trim(const std::wstring& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::iswspace(text[begin])) ++begin;
    while (end > begin && std::iswspace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Every double quote is removed, wherever it stands, not only those at the ends.
std::wstring withoutQuotes(std::wstring text) {
    text.erase(std::remove(text.begin(), text.end(), L'"'), text.end());
    return text;
}

// Base-10 integer as the C library reads it (leading white space, optional
// sign, digits up to the first other character), clamped to 32 bits.
int32_t toInt(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Capping at 2147483648 while digits accumulate keeps the 64-bit value from overflowing on
        // long digit runs, and still lets "-2147483648" reach INT32_MIN. Examples: "99999999999"
        // gives 2147483647, "-99999999999" gives -2147483648, and "abc" gives 0.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

std::wstring getFieldValue(const std::wstring& line, const wchar_t* key) {
    // The value runs from just after the key's first occurrence to the next comma or the end of
    // the line. A missing key gives empty; for example, key "cfg=" in "x, cfg=1, y" gives "1".
    std::size_t at = line.find(key);
    if (at == std::wstring::npos) return {};
    std::size_t begin = at + std::char_traits<wchar_t>::length(key);
    std::size_t comma = line.find(L',', begin);
    return line.substr(begin, comma == std::wstring::npos ? std::wstring::npos : comma - begin);
}

namespace {

enum DeviceIds : unsigned { kVariant = 1, kStandard = 2, kDfuMode = 4 };

// Which of the supported identities the line holds, found in one pass: the
// listing may be long, and most of its lines name other devices.
unsigned deviceIds(std::wstring_view line) {
    static constexpr std::wstring_view kPrefix = L"7c3b:51a";
    unsigned ids = 0;
    // For each occurrence of the prefix, the character after it sets one bit, '2', '0' or '1', so
    // a single line can carry several identities. A prefix that ends the line stops the search.
    for (std::size_t at = line.find(kPrefix); at != std::wstring_view::npos; at = line.find(kPrefix, at + 1)) {
        std::size_t next = at + kPrefix.size();
        if (next >= line.size()) break;
        if (line[next] == L'2') ids |= kVariant;
        if (line[next] == L'0') ids |= kStandard;
        if (line[next] == L'1') ids |= kDfuMode;
    }
    return ids;
}

}  // namespace

void UpdateDevice::parseToolOutput(const std::wstring& text, ParseMode parseMode) {
    // Kept in a member so that parseDeviceLine, called once per line, knows whether to add to
    // listedDevices.
    parsing = parseMode;
    bool first = true;
    std::wstring_view rest(text);
    while (!rest.empty()) {
        std::size_t end = rest.find(L'\n');
        std::wstring_view line = rest.substr(0, end);
        // A last line without a line feed is still read.
        rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        if (line.empty()) continue;  // a run of line feeds counts as one cut
        if (first) {                 // the tool's banner
            first = false;
            continue;
        }
        // In a download to a DFU-mode device, each line after the banner decides: "Done!" ends the
        // parse with Done. Any other line sets Failed, and "state(10)" stops at once; otherwise a
        // later "Done!" can still turn the result to Done.
        if (parseMode == ParseMode::Download && curDev.mode == Dfu) {
            if (line.find(L"Done!") != std::wstring_view::npos) {
                devStatus = Done;
                return;
            }
            devStatus = Failed;
            if (line.find(L"state(10)") != std::wstring_view::npos) return;
            continue;
        }
        unsigned ids = deviceIds(line);
        // Once a variant line is seen, runtimePid stays 51a2 for the rest of this output; this
        // function never sets it back.
        if (ids & kVariant) runtimePid = L"51a2";
        if (ids != 0) parseDeviceLine(std::wstring(line));
    }
}

void UpdateDevice::parseDeviceLine(const std::wstring& line) {
    // Only an active= field that is exactly "0" skips the line; a missing field reads as empty and
    // passes.
    if (getFieldValue(line, L"active=") == L"0") return;

    // A mode word at the very first character does not count.
    std::size_t runtimeAt = line.find(L"Runtime");
    std::size_t dfuAt = line.find(L"DFU");
    // When both words appear, Runtime wins; a word at index 0 counts for neither mode.
    if (runtimeAt != std::wstring::npos && runtimeAt > 0) {
        curDev.mode = Runtime;
    } else if (dfuAt != std::wstring::npos && dfuAt > 0) {
        curDev.mode = Dfu;
    } else {
        return;
    }

    curDev.version = withoutQuotes(trim(getFieldValue(line, L"fwversion=")));
    bool needed = checkVersion(curDev.version);
    std::wstring serial = trim(withoutQuotes(getFieldValue(line, L"serial=")));
    if (parsing == ParseMode::Listing) {
        // Only a listing records every matching line; the other parse modes only update curDev.
        listedDevices.push_back(listedDevice(line, serial, curDev.mode, curDev.version, needed));
        listedDevices.back().cfg = toInt(getFieldValue(line, L"cfg="));
    }
    // curDev's mode and version were already set above for every matching line, but its cfg and
    // serial change only for a device that needs the package, so the last such line wins.
    if (!needed) return;
    upgradeNeeded = true;
    curDev.cfg = toInt(getFieldValue(line, L"cfg="));
    curDev.serial = serial;
}

bool UpdateDevice::checkVersion(const std::wstring& version) {
    // forceUpgrade makes every device needed, even one reporting no version; otherwise an empty
    // version is never needed, and a reported one is needed only when it is strictly lower than
    // targetVersion.
    if (forceUpgrade) return true;
    if (version.empty()) return false;
    reportEvent(upgradeLog, EventType::Information, L"curDev.version is %s targetVersion is %s",
                {version, targetVersion});
    if (isVersionLower(version, targetVersion)) return true;
    reportEvent(upgradeLog, EventType::Information, L"The device is running same or newer version");
    return false;
}
