// The tool's pipe and process: create the pipe, start the tool in its job,
// read what it prints.
#include <windows.h>

#include <memory>

#include "platform/platform.h"
#include "platform/win32/owners.h"
#include "platform/win32/process.h"
#include "platform/win32/running_tools.h"
#include "platform/win32/tool_environment.h"
#include "platform/win32/tool_job.h"

namespace platform {

namespace win32 {

uint32_t lastErrorOfFailure() {
    DWORD error = ::GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

}  // namespace win32

bool createPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    // Both ends inheritable, as the tool runner has always made them.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!::CreatePipe(&readHandle, &writeHandle, &inheritable, kToolPipeBytes)) return false;
    readEnd.reset(readHandle);
    writeEnd.reset(writeHandle);
    return true;
}

uint32_t startTool(std::wstring& commandLine, Handle outputEnd, uint32_t limitMs, ToolJob& job) {
    // The job comes first: a tool that could not be bounded is not started.
    auto state = std::make_unique<ToolJob::State>();
    if (uint32_t error = win32::prepareToolJob(*state, limitMs)) return error;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    startup.hStdOutput = outputEnd;
    startup.hStdError = outputEnd;
    startup.wShowWindow = SW_HIDE;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;

    // Suspended until it is in the job, so every process it starts is too.
    std::wstring environment = win32::toolEnvironment(commandLine);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, &environment[0], nullptr, &startup,
                          &started)) {
        return win32::lastErrorOfFailure();
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);

    // Until it is resumed the tool has not run a single instruction: a failure
    // up to there ends it, since releasing the job would leave it suspended.
    uint32_t error = 0;
    if (!::AssignProcessToJobObject(state->job.get(), process.get())) {
        error = win32::lastErrorOfFailure();
    } else if ((error = win32::startWatchdog(*state)) == 0 &&
               ::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        error = win32::lastErrorOfFailure();
    }
    if (error != 0) {
        ::TerminateProcess(process.get(), error);
        return error;
    }
    win32::trackTool(process.release());
    job = ToolJob(state.release());
    return 0;
}

bool readFile(Handle file, char* buffer, uint32_t size, uint32_t& bytesRead) {
    DWORD count = 0;
    BOOL read = ::ReadFile(file, buffer, size, &count, nullptr);
    bytesRead = count;
    return read != 0;
}

}  // namespace platform
