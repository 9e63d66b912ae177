/*
 * Appends each run's records to the command log in `folder`, as UTF-8 with LF line ends.
 * `logInvocation` writes the cmd= line and one argv[i]= line per argument; `logLine` writes any
 * later line. `folder` is joined to the file name as is, so it must end with a path separator.
 */
#include "command_log.h"

#include "sim_files.h"
#include "win_test_support.h"

namespace sim {

const wchar_t kCommandLogName[] = L"dfu-sim-commands.log";
const wchar_t kBusyLockName[] = L"dfu-sim-busy.lock";

void logInvocation(const std::wstring& folder, const std::wstring& commandLine,
                   const std::vector<std::wstring>& arguments) {
    std::wstring record = L"cmd=" + commandLine + L"\n";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        record += L"argv[" + std::to_wstring(i) + L"]=" + arguments[i] + L"\n";
    }
    appendToFile(folder + kCommandLogName, wintest::toUtf8(record));
}

void logLine(const std::wstring& folder, const std::wstring& line) {
    appendToFile(folder + kCommandLogName, wintest::toUtf8(line + L"\n"));
}

}  // namespace sim
