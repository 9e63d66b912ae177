// Starts a tool as the service does, prints the tool's first line (the stand-in
// prints "pid=N") and ends the process at once, as the service ends after a
// stop. Usage: tool_starter COMMAND-LINE...
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tool_start.h"

int wmain(int argc, wchar_t**) {
    if (argc < 2) return 2;
    // Everything after this program's own path is the tool's command line.
    std::wstring commandLine = ::GetCommandLineW();
    std::size_t end = commandLine[0] == L'"' ? commandLine.find(L'"', 1) + 1 : commandLine.find(L' ');
    std::wstring tool = commandLine.substr(commandLine.find_first_not_of(L' ', end));
    // The tool inherits every inheritable handle: not the pipe our caller reads.
    ::SetHandleInformation(::GetStdHandle(STD_OUTPUT_HANDLE), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(::GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, 0);
    platform::UniqueHandle readEnd, writeEnd;
    if (platform::createPipe(readEnd, writeEnd) != 0) return 3;
    platform::ToolJob job;
    if (wintest::startToolOnceMoreOnWineFailure(tool, writeEnd.get(), 60000, job) != 0) return 4;
    writeEnd.reset();
    char buffer[256] = {};
    uint32_t count = 0;
    if (platform::readFile(readEnd.get(), buffer, sizeof buffer - 1, count) != 0) return 5;
    std::fputs(buffer, stdout);
    std::fflush(stdout);
    platform::exitProcess(0);
}
