// The DFU tool's command lines. Every line starts with the tool's full path in
// double quotes, so a blank in the directory can never make the system run a
// different program, and the device's serial is always exactly one argument.
#pragma once

#include <cstdint>
#include <string>

// The DFU tool's file name; it lies beside the executable.
constexpr wchar_t kToolFileName[] = L"dfu-util.exe";

// Quotes one argument by the rules the receiving program's command-line parser
// reads: bare when it needs nothing, otherwise in double quotes with inner
// quotes and the backslashes before them escaped.
std::wstring quoteArgument(const std::wstring& argument);

std::wstring listCommand(const std::wstring& dir);
std::wstring detachCommand(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                           int32_t cfg);
std::wstring downloadCommand(const std::wstring& dir, const wchar_t* runtimePid, const std::wstring& serial,
                             const std::wstring& firmwareFile);
