// The tool's pipe and process: create the pipe, start the tool in its job,
// read what it prints.
#include <windows.h>

#include <memory>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/owners.h"
#include "platform/win32/process_start.h"
#include "platform/win32/running_tools.h"
#include "platform/win32/tool_environment.h"
#include "platform/win32/tool_job.h"

namespace platform {

uint32_t createPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd) {
    // Both ends inheritable, as the tool runner has always made them: the write
    // end must be, to be in the list of handles the tool inherits. Only that
    // list reaches the tool, so the read end's flag gives it nothing.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!::CreatePipe(&readHandle, &writeHandle, &inheritable, kToolPipeBytes)) {
        return win32::lastErrorOfFailure();
    }
    readEnd.reset(readHandle);
    writeEnd.reset(writeHandle);
    return 0;
}

namespace {

bool inheritable(HANDLE handle) {
    DWORD flags = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetHandleInformation(handle, &flags) &&
           (flags & HANDLE_FLAG_INHERIT) != 0;
}

// The handles the tool inherits, and nothing else: its output pipe's write end
// and, when the caller's own standard input is inheritable, that (it is what
// the tool's standard input names). Any other handle this process holds
// inheritable, such as another run's pipe, stays out of the tool, which would
// otherwise keep that pipe open after its own tool has ended.
class InheritList {
public:
    uint32_t prepare(HANDLE output, HANDLE input) {
        handles_[0] = output;
        count_ = 1;
        if (input != output && inheritable(input)) handles_[count_++] = input;
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.reset(new char[size]);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return win32::lastErrorOfFailure();
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_,
                                         count_ * sizeof(HANDLE), nullptr, nullptr)) {
            return win32::lastErrorOfFailure();
        }
        return 0;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }
    ~InheritList() {
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }

private:
    HANDLE handles_[2] = {};
    SIZE_T count_ = 0;
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

uint32_t startTool(const std::wstring& program, std::wstring& commandLine, Handle outputEnd, uint32_t limitMs,
                   ToolJob& job) {
    // The job comes first: a tool that could not be bounded is not started.
    auto state = std::make_unique<ToolJob::State>();
    if (uint32_t error = win32::prepareToolJob(*state, limitMs)) return error;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    ::GetStartupInfoW(&startup.StartupInfo);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.hStdOutput = outputEnd;
    startup.StartupInfo.hStdError = outputEnd;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    InheritList inherited;
    if (uint32_t error = inherited.prepare(outputEnd, startup.StartupInfo.hStdInput)) return error;
    startup.lpAttributeList = inherited.list();

    // Suspended until it is in the job, so every process it starts is too.
    std::wstring environment = win32::toolEnvironment(program);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                          &environment[0], nullptr, &startup.StartupInfo, &started)) {
        return win32::lastErrorOfFailure();
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);

    // Until it is resumed the tool has not run a single instruction: a failure
    // up to there ends it, since releasing the job would leave it suspended.
    uint32_t error = 0;
    // Two calls whose failure is read the same way, in the order they must run.
    if (!::AssignProcessToJobObject(state->job.get(), process.get())) {  // NOLINT(bugprone-branch-clone)
        error = win32::lastErrorOfFailure();
    } else if ((error = win32::startWatchdog(*state)) == 0 &&
               ::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        error = win32::lastErrorOfFailure();
    }
    if (error != 0) {
        ::TerminateProcess(process.get(), error);
        return error;
    }
    // The tool as the system will list it: the creation time tells it from a
    // later process given the same id.
    const ProcessStart tool{started.dwProcessId, win32::creationTimeOf(process.get())};
    win32::trackTool(process.release());
    job = ToolJob(state.release(), tool);
    return 0;
}

uint32_t readFile(Handle pipe, char* buffer, uint32_t size, uint32_t& bytesRead) {
    DWORD count = 0;
    BOOL read = ::ReadFile(pipe, buffer, size, &count, nullptr);
    bytesRead = count;
    return read ? 0 : win32::lastErrorOfFailure();
}

}  // namespace platform
