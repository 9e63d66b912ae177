#include "engine/dfu_commands.h"

namespace {

const wchar_t kVendor[] = L"7c3b";
const wchar_t kDfuPid[] = L"51a1";

std::wstring quotedTool(const std::wstring& dir) { return L"\"" + dir + kToolFileName + L"\""; }

// "-d 7c3b:<runtime>,7c3b:51a1 -S <serial>"
std::wstring deviceArguments(const wchar_t* runtimePid, const std::wstring& serial) {
    return std::wstring(L" -d ") + kVendor + L":" + runtimePid + L"," + kVendor + L":" + kDfuPid + L" -S " +
           quoteArgument(serial);
}

}  // namespace

std::wstring quoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    // Backslashes are literal unless a quote follows them: then each must be
    // doubled, and the quote itself escaped. The closing quote counts too.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring listCommand(const std::wstring& dir) { return quotedTool(dir) + L" -l"; }

std::wstring detachCommand(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                           int32_t cfg) {
    return quotedTool(dir) + deviceArguments(runtimePid, serial) + L" -c " + std::to_wstring(cfg) +
           L" -e -f -P";
}

std::wstring downloadCommand(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                             const std::wstring& firmwareFile) {
    return quotedTool(dir) + deviceArguments(runtimePid, serial) + L" -D \"" + dir + firmwareFile + L"\" -f -P";
}
