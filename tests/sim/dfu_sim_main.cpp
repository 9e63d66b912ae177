// The simulated DFU tool. Tests install it as dfu-util.exe beside the service;
// its device lives in dfu-sim-state.txt beside it and every run is recorded in
// dfu-sim-commands.log (see sim_state.h and command_log.h). A run that starts
// while another is still running adds "overlap=yes" to that log.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "command_log.h"
#include "platform/win32/owners.h"
#include "sim_commands.h"
#include "sim_files.h"
#include "sim_output.h"
#include "sim_request.h"
#include "sim_state.h"
#include "win_test_support.h"

namespace {

int finish(const std::wstring& folder, int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    sim::logLine(folder, L"exit=" + std::to_wstring(exitCode));
    return exitCode;
}

}  // namespace

int main() {
    std::wstring folder = wintest::programFolder();
    std::wstring commandLine = ::GetCommandLineW();
    int argc = 0;
    platform::win32::UniqueArgv argv(::CommandLineToArgvW(commandLine.c_str(), &argc));
    std::vector<std::wstring> arguments;
    for (int i = 0; argv && i < argc; ++i) arguments.emplace_back(argv.get()[i]);
    // Recorded before anything else, so a run that hangs or crashes is there too.
    sim::logInvocation(folder, commandLine, arguments);
    // One device takes one tool at a time: a run that starts while another
    // still works on the device says so in the log (the service must never
    // start one). The lock goes when this run ends, however it ends.
    platform::UniqueHandle busy(::CreateFileW((folder + sim::kBusyLockName).c_str(), GENERIC_WRITE, 0, nullptr,
                                              OPEN_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!busy && ::GetLastError() == ERROR_SHARING_VIOLATION) sim::logLine(folder, L"overlap=yes");

    sim::SimState state;
    std::wstring problem;
    if (!sim::loadState(folder + sim::kStateFileName, &state, &problem)) {
        sim::printError(problem);
        return finish(folder, sim::kExitBadState);
    }
    sim::Request request = sim::parseRequest(arguments);
    if (request.command == sim::Command::Invalid) {
        sim::printBanner();
        sim::printError(request.problem);
        return finish(folder, sim::kExitDeviceError);
    }
    return finish(folder, sim::runRequest(request, state, folder));
}
