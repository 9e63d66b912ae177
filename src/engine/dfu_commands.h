// The DFU tool's command lines, built as lists of arguments and joined by one
// function that quotes each by the rules the tool's command-line parser reads.
// The tool's path comes first, in quotes, so a blank in the folder can never
// make the system run a different program; the device's serial is always
// exactly one argument.
#pragma once

#include "engine/layer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "names/tool_file.h"

// One argument of a command line. A path is always put in double quotes, as
// the records have always shown it; any other argument only when it needs
// them.
struct Argument {
    std::wstring text;
    bool path = false;
};
using Arguments = std::vector<Argument>;

// Quotes one argument: bare when it needs nothing (and `always` is false),
// otherwise in double quotes with inner quotes and the backslashes before them
// escaped.
std::wstring quoteArgument(const std::wstring& argument, bool always = false);
// The arguments quoted and joined by blanks: the command line to start.
std::wstring joinCommandLine(const Arguments& arguments);

// "<dir>dfu-util.exe -l"
Arguments listArguments(const std::wstring& dir);
// "<dir>dfu-util.exe -d 7c3b:<runtimePid>,7c3b:51a1 -S <serial> -c <cfg> -e -f -P"
Arguments detachArguments(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                          int32_t cfg);
// "<dir>dfu-util.exe -d 7c3b:<runtimePid>,7c3b:51a1 -S <serial> -D <dir><firmwareFile> -f -P"
Arguments downloadArguments(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                            const std::wstring& firmwareFile);
