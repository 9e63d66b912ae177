/*
 * Starts a program suspended, with its output file and NUL as its only inherited handles, and puts
 * it in a job that ends the processes in it when the job is closed. It then resumes the program
 * and waits up to the limit. killingJob makes the job, HandleList builds the attribute list that
 * limits inheritance to the two handles, and runBounded fills BoundedRun. startError is set for
 * any failure before the program runs; otherwise timedOut and exitCode are filled. The job handle
 * is held until runBounded returns, so closing it ends whatever the program left running.
 */
#include "bounded_run.h"

#include <memory>

#include "platform/win32/owners.h"
#include "win_test_support.h"

namespace lab {

namespace {

using platform::UniqueHandle;

// The attribute list that names the only handles the program inherits.
class HandleList {
public:
    // The first call, with a null list, only reports the size; it fails by design, so its result
    // goes unchecked. The second call builds the list in storage of that size. If the second call
    // fails, list_ stays null and error() reports ERROR_NOT_ENOUGH_MEMORY.
    explicit HandleList(HANDLE first, HANDLE second) : handles_{first, second} {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_ = std::make_unique<char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        list_ = list;
        // The list refers to handles_ rather than holding its own values, so the array must live
        // as long as the list does; it is a member for that reason.
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, sizeof handles_,
                                         nullptr, nullptr)) {
            error_ = ::GetLastError();
        }
    }
    ~HandleList() {
        // Only a list that was initialized is deleted; storage_ frees the bytes afterwards, as
        // members are destroyed after this body.
        if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
    }
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;

    // 0 when the list is ready.
    DWORD error() const { return list_ == nullptr ? ERROR_NOT_ENOUGH_MEMORY : error_; }
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    HANDLE handles_[2];
    // Raw bytes sized by the first call; list_ points into them.
    std::unique_ptr<char[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
    DWORD error_ = 0;
};

// Returns an empty handle when the job cannot be made or cannot be given kill-on-close.
UniqueHandle killingJob() {
    UniqueHandle job(::CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job &&
        !::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        job.reset();
    }
    return job;
}

// Some failing calls leave the last error at 0. The fallback keeps startError nonzero, since 0
// there means the program started.
DWORD lastErrorOr(DWORD fallback) {
    DWORD error = ::GetLastError();
    return error != 0 ? error : fallback;
}

}  // namespace

BoundedRun runBounded(const std::wstring& program, const std::wstring& commandLine, const std::wstring& folder,
                      const std::wstring& outputFile, DWORD limitMs) {
    BoundedRun run;
    UniqueHandle job = killingJob();
    if (!job) {
        run.startError = lastErrorOr(ERROR_GEN_FAILURE);
        return run;
    }
    // Both handles must be inheritable to go in the handle list. The list then keeps every other
    // inheritable handle of this process out of the child.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueHandle output(::CreateFileW(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Standard input on NUL means a test that reads input gets end of file at once instead of
    // waiting.
    UniqueHandle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
    if (!output || !input) {
        run.startError = lastErrorOr(ERROR_GEN_FAILURE);
        return run;
    }
    HandleList inherited(output.get(), input.get());
    // Assigns and tests in one step: a nonzero error ends the run before anything starts.
    if ((run.startError = inherited.error()) != 0) return run;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = output.get();
    startup.StartupInfo.hStdError = output.get();
    startup.lpAttributeList = inherited.get();
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that every process it starts is too.
    run.startError = wintest::startOnceMoreOnWineFailure(wintest::toUtf8(commandLine), [&]() -> DWORD {
        // A fresh copy for each attempt, since CreateProcessW may change the command line buffer
        // it is given.
        std::wstring line = commandLine;
        return ::CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(),
                                &startup.StartupInfo, &started)
                   ? 0
                   : lastErrorOr(ERROR_GEN_FAILURE);
    });
    if (run.startError != 0) return run;
    // Owned from here, so both handles close on every return below.
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    // If either step fails, the suspended process is terminated directly rather than left behind.
    if (!::AssignProcessToJobObject(job.get(), process.get()) || ::ResumeThread(thread.get()) == DWORD(-1)) {
        run.startError = lastErrorOr(ERROR_GEN_FAILURE);
        ::TerminateProcess(process.get(), run.startError);
        return run;
    }

    // WAIT_TIMEOUT and WAIT_FAILED both count as timed out. The whole job is ended, then up to 10
    // s is allowed for the process to exit so its exit code can be read.
    if (::WaitForSingleObject(process.get(), limitMs) != WAIT_OBJECT_0) {
        run.timedOut = true;
        ::TerminateJobObject(job.get(), ERROR_TIMEOUT);
        ::WaitForSingleObject(process.get(), 10000);
    }
    ::GetExitCodeProcess(process.get(), &run.exitCode);
    // On return the job handle closes, ending any process still in the job.
    return run;
}

}  // namespace lab
