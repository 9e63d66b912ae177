/*
 * Reads and writes the simulated device's state file. loadState starts from the defaults and hands
 * each key=value line to applyLine, which checks the value and stores it. formatState writes every
 * field back, naming the enums through the same tables lookUp reads them with. failureApplies and
 * reportedVersion answer questions about a loaded state for the commands.
 */
#include "sim_state.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <utility>

#include "win_test_support.h"

namespace sim {

const wchar_t kStateFileName[] = L"dfu-sim-state.txt";

namespace {

// Each table maps an enum value to its spelling in the file; lookUp and nameOf read the same
// table, so parsing and printing agree.
const std::pair<Mode, const wchar_t*> kModes[] = {
    {Mode::Runtime, L"runtime"}, {Mode::Dfu, L"dfu"}, {Mode::Absent, L"absent"}};
const std::pair<Spelling, const wchar_t*> kSpellings[] = {{Spelling::Full, L"full"},
                                                          {Spelling::Short, L"short"}};
const std::pair<Failure, const wchar_t*> kFailures[] = {
    {Failure::None, L"none"},        {Failure::Silent, L"silent"}, {Failure::Flood, L"flood"},
    {Failure::State10, L"state10"},  {Failure::Hang, L"hang"},     {Failure::Crash, L"crash"},
    {Failure::NoReenum, L"noreenum"}};

template <typename Value, std::size_t N>
bool lookUp(const std::pair<Value, const wchar_t*> (&names)[N], const std::wstring& text, Value* value) {
    for (const auto& entry : names) {
        if (text == entry.second) {
            *value = entry.first;
            return true;
        }
    }
    return false;
}

template <typename Value, std::size_t N>
const wchar_t* nameOf(const std::pair<Value, const wchar_t*> (&names)[N], Value value) {
    for (const auto& entry : names) {
        if (entry.first == value) return entry.second;
    }
    // Reached only for a value missing from its table; "?" would then be refused on the next load.
    return L"?";
}

bool parseNumber(const std::wstring& text, unsigned long* value) {
    // At most nine digits keeps the value below 1 000 000 000, within a 32-bit unsigned long, so
    // wcstoul cannot overflow; signs, blanks and an empty value are refused.
    if (text.empty() || text.size() > 9) return false;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
    }
    *value = std::wcstoul(text.c_str(), nullptr, 10);
    return true;
}

bool parseYesNo(const std::wstring& text, bool* value) {
    if (text != L"yes" && text != L"no") return false;
    *value = text == L"yes";
    return true;
}

const wchar_t* yesNo(bool value) { return value ? L"yes" : L"no"; }

bool knownCommandList(const std::wstring& list) {
    std::size_t begin = 0;
    for (;;) {
        std::size_t comma = list.find(L',', begin);
        // For the last item comma is npos, which substr takes as "to the end"; an empty list or an
        // empty item, as in "list,,detach", is refused.
        std::wstring item = list.substr(begin, comma == std::wstring::npos ? comma : comma - begin);
        if (item != L"list" && item != L"detach" && item != L"download" && item != L"all") return false;
        if (comma == std::wstring::npos) return true;
        begin = comma + 1;
    }
}

bool applyLine(const std::wstring& key, const std::wstring& value, SimState* state) {
    unsigned long number = 0;
    if (key == L"mode") return lookUp(kModes, value, &state->mode);
    if (key == L"failure") return lookUp(kFailures, value, &state->failure);
    if (key == L"version") {
        state->version = value;
        return true;
    }
    if (key == L"serial") {
        state->serial = value;
        return true;
    }
    if (key == L"cfg") {
        if (!parseNumber(value, &number)) return false;
        state->cfg = static_cast<int>(number);
        return true;
    }
    if (key == L"pid") {
        std::wstring lower;
        // Case is folded before the check, so "51A2" is stored as "51a2".
        for (wchar_t c : value) lower += static_cast<wchar_t>(std::towlower(c));
        if (lower != L"51a0" && lower != L"51a2") return false;
        state->pid = lower;
        return true;
    }
    if (key == L"failon") {
        if (!knownCommandList(value)) return false;
        state->failOn = value;
        return true;
    }
    if (key == L"reenumdelay") return parseNumber(value, &state->reenumDelayMs);
    if (key == L"progress") return parseNumber(value, &state->progressBytes);
    if (key == L"workdelay") return parseNumber(value, &state->workDelayMs);
    if (key == L"listhold") {
        // A plain file name: the hold is a file in the simulator's own folder.
        if (value.find_first_of(L"\\/:") != std::wstring::npos) return false;
        state->listHold = value;
        return true;
    }
    if (key == L"present") return parseYesNo(value, &state->present);
    if (key == L"failcount") return parseNumber(value, &state->failCount);
    if (key == L"taken") return parseYesNo(value, &state->taken);
    if (key == L"fwversion") return parseYesNo(value, &state->reportsVersion);
    if (key == L"spelling") return lookUp(kSpellings, value, &state->spelling);
    // Any key not matched above makes the line bad.
    return false;
}

}  // namespace

bool loadState(const std::wstring& path, SimState* state, std::wstring* problem) {
    *state = SimState{};
    std::string bytes;
    unsigned long error = 0;
    if (!wintest::readWholeFile(path, &bytes, &error)) {
        // Only a missing file counts as empty; any other read error is reported with its code.
        if (error == ERROR_FILE_NOT_FOUND) return true;
        *problem = L"cannot read the state file (error " + std::to_wstring(error) + L")";
        return false;
    }
    std::wstring text = wintest::fromUtf8(bytes);
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find(L'\n', begin);
        if (end == std::wstring::npos) end = text.size();
        std::wstring line = text.substr(begin, end - begin);
        // begin moves past the LF, so a final line without one is still read and a trailing LF
        // adds no empty line.
        begin = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty() || line[0] == L'#') continue;
        // The split is at the first '=', so a value may itself hold '=', and "=x" gives an empty
        // key that applyLine refuses.
        std::size_t equals = line.find(L'=');
        if (equals == std::wstring::npos ||
            !applyLine(line.substr(0, equals), line.substr(equals + 1), state)) {
            *problem = L"bad state line: " + line;
            // On failure *state keeps the lines applied before the bad one.
            return false;
        }
    }
    return true;
}

std::string formatState(const SimState& state) {
    // LF line ends and no comment lines; the keys follow the order the header documents.
    std::wstring text =
        std::wstring(L"mode=") + nameOf(kModes, state.mode) + L"\n" + L"version=" + state.version + L"\n" +
        L"serial=" + state.serial + L"\n" + L"cfg=" + std::to_wstring(state.cfg) + L"\n" + L"pid=" + state.pid +
        L"\n" + L"failure=" + nameOf(kFailures, state.failure) + L"\n" + L"failon=" + state.failOn + L"\n" +
        L"reenumdelay=" + std::to_wstring(state.reenumDelayMs) + L"\n" + L"progress=" +
        std::to_wstring(state.progressBytes) + L"\n" + L"workdelay=" + std::to_wstring(state.workDelayMs) +
        L"\n" + L"present=" + yesNo(state.present) + L"\n" + L"listhold=" + state.listHold + L"\n" +
        L"failcount=" + std::to_wstring(state.failCount) + L"\n" + L"taken=" + yesNo(state.taken) + L"\n" +
        L"fwversion=" + yesNo(state.reportsVersion) + L"\n" + L"spelling=" +
        nameOf(kSpellings, state.spelling) + L"\n";
    return wintest::toUtf8(text);
}

bool failureApplies(const SimState& state, const std::wstring& command) {
    if (state.failure == Failure::None) return false;
    // noreenum applies whatever failon says.
    if (state.failure == Failure::NoReenum) return true;
    // Commas at both ends make only whole items match: failOn "download,list" with command "list"
    // searches ",download,list," for ",list,", which is found, while "lis" would not be.
    std::wstring list = L"," + state.failOn + L",";
    return list.find(L",all,") != std::wstring::npos || list.find(L"," + command + L",") != std::wstring::npos;
}

}  // namespace sim

namespace sim {

std::wstring reportedVersion(const SimState& state) {
    std::wstring version = state.version;
    if (state.spelling == Spelling::Short) {
        // Trailing ".0" pairs are stripped while more than two characters remain: "1.2.0" gives
        // "1.2", and "1.0.0" gives "1.0" and then "1".
        while (version.size() > 2 && version.compare(version.size() - 2, 2, L".0") == 0) {
            version.resize(version.size() - 2);
        }
    }
    return version;
}

}  // namespace sim
