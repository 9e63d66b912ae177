// The record of every run, kept beside the simulator so tests can check
// exactly what the service ran and how Windows split it. UTF-8, LF line ends:
//   cmd=<the command line, as GetCommandLineW returned it>
//   argv[0]=<first argument, as CommandLineToArgvW split it>
//   argv[1]=...
//   overlap=yes                                         (another run still held the device)
//   inject=<interface name> result=<0 or the error>   (when it announced an arrival)
//   exit=<exit code>                                    (missing after hang or crash)
// Each run starts with its cmd= line.
#pragma once

#include <string>
#include <vector>

namespace sim {

extern const wchar_t kCommandLogName[];  // "dfu-sim-commands.log"
// Held by a run for its whole length, deleted when it ends.
extern const wchar_t kBusyLockName[];  // "dfu-sim-busy.lock"

void logInvocation(const std::wstring& folder, const std::wstring& commandLine,
                   const std::vector<std::wstring>& arguments);
void logLine(const std::wstring& folder, const std::wstring& line);

}  // namespace sim
