/*
 * Builds the tool's command lines. The list, detach and download builders assemble Argument lists
 * (text, plus whether to quote it always), and joinCommandLine quotes each one and joins them with
 * spaces. Detach and download select a device by vendor 7c3b with either the runtime product id or
 * the DFU id 51a1, narrowed to one serial.
 */
#include "engine/dfu_commands.h"

namespace {

const wchar_t kVendor[] = L"7c3b";
const wchar_t kDfuPid[] = L"51a1";

Argument tool(const std::wstring& dir) { return {dir + kToolFileName, true}; }

// "-d 7c3b:<runtime>,7c3b:51a1 -S <serial>"
void addDevice(Arguments& arguments, const wchar_t* runtimePid, const std::wstring& serial) {
    arguments.push_back({L"-d"});
    // For runtimePid 51a0 this is "7c3b:51a0,7c3b:51a1", matching the device in either mode.
    arguments.push_back({std::wstring(kVendor) + L":" + runtimePid + L"," + kVendor + L":" + kDfuPid});
    arguments.push_back({L"-S"});
    arguments.push_back({serial});
}

}  // namespace

std::wstring quoteArgument(const std::wstring& argument, bool always) {
    // Left bare only when not forced, non-empty and free of space, tab and quote. An empty
    // argument becomes "" so it still counts as one.
    if (!always && !argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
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
            // A quote gets its pending backslashes doubled plus one escaping backslash: a\"b
            // becomes "a\\\"b".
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

std::wstring joinCommandLine(const Arguments& arguments) {
    std::wstring line;
    for (const Argument& argument : arguments) {
        if (!line.empty()) line += L' ';
        line += quoteArgument(argument.text, argument.path);
    }
    return line;
}

Arguments listArguments(const std::wstring& dir) { return {tool(dir), {L"-l"}}; }

Arguments detachArguments(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                          int32_t cfg) {
    Arguments arguments = {tool(dir)};
    addDevice(arguments, runtimePid, serial);
    arguments.insert(arguments.end(), {{L"-c"}, {std::to_wstring(cfg)}, {L"-e"}, {L"-f"}, {L"-P"}});
    return arguments;
}

Arguments downloadArguments(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                            const std::wstring& firmwareFile) {
    Arguments arguments = {tool(dir)};
    addDevice(arguments, runtimePid, serial);
    // The package path is the tool directory joined with the file name, always quoted.
    arguments.insert(arguments.end(), {{L"-D"}, {dir + firmwareFile, true}, {L"-f"}, {L"-P"}});
    return arguments;
}
