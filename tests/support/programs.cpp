// Programs run with their output captured, bounded in time.
#include <algorithm>
#include <cwchar>

#include "win_test_support.h"

namespace wintest {

using platform::UniqueHandle;

RunningProgram::~RunningProgram() {
    if (process_) TerminateProcess(process_.get(), 1);
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
}

bool RunningProgram::start(const std::wstring& commandLine, const wchar_t* environment) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readHandle = nullptr, writeHandle = nullptr;
    if (!CreatePipe(&readHandle, &writeHandle, &inheritable, 0)) {
        result_.startError = GetLastError();
        return false;
    }
    readEnd_.reset(readHandle);
    UniqueHandle writeEnd(writeHandle);
    // Only the write end goes to the child; another child started later must
    // not hold this pipe's read end either.
    SetHandleInformation(readHandle, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeHandle;
    startup.hStdError = writeHandle;
    PROCESS_INFORMATION started{};
    DWORD flags = environment != nullptr ? CREATE_UNICODE_ENVIRONMENT : 0;
    result_.startError = startOnceMoreOnWineFailure(toUtf8(commandLine), [&]() -> DWORD {
        std::wstring line = commandLine;
        return CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, flags,
                              const_cast<wchar_t*>(environment), nullptr, &startup, &started)
                   ? 0
                   : GetLastError();
    });
    if (result_.startError != 0) return false;
    result_.started = true;
    process_.reset(started.hProcess);
    UniqueHandle thread(started.hThread);
    writeEnd.reset();  // the output then ends when the child's copies go
    reader_ = std::thread([this] { readToEnd(); });
    return true;
}

// Polls rather than blocks in ReadFile, so the reader can be told to stop
// while a process the program left behind still holds the pipe.
void RunningProgram::readToEnd() {
    char chunk[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd_.get(), nullptr, 0, nullptr, &available, nullptr)) break;  // ended
        if (available > 0) {
            DWORD count = 0;
            DWORD wanted = std::min<DWORD>(available, sizeof chunk);
            if (!ReadFile(readEnd_.get(), chunk, wanted, &count, nullptr)) break;
            result_.output.append(chunk, count);
            continue;
        }
        if (stopReading_) break;
        Sleep(10);
    }
    readerDone_ = true;
}

Captured RunningProgram::finish(DWORD timeoutMs) {
    DWORD begin = GetTickCount();
    if (process_) {
        if (WaitForSingleObject(process_.get(), timeoutMs) == WAIT_TIMEOUT) {
            result_.timedOut = true;
            TerminateProcess(process_.get(), 1);
            WaitForSingleObject(process_.get(), 10000);
        }
        GetExitCodeProcess(process_.get(), &result_.exitCode);
        process_.reset();
    }
    if (reader_.joinable()) {
        // The last output may still be in the pipe: a moment for it even when
        // the limit is spent, and no longer than the limit otherwise.
        DWORD limit = std::max<DWORD>(timeoutMs, GetTickCount() - begin + 2000);
        while (!readerDone_ && GetTickCount() - begin < limit) Sleep(10);
        if (!readerDone_) result_.timedOut = true;  // a child of the program holds the pipe
        stopReading_ = true;
        reader_.join();
    }
    passOnStartRetries(result_.output);
    return result_;
}

Captured runCaptured(const std::wstring& commandLine, const wchar_t* environment, DWORD timeoutMs) {
    RunningProgram program;
    if (!program.start(commandLine, environment)) return program.finish(0);
    return program.finish(timeoutMs);
}

std::wstring environmentWith(const std::wstring& name, const std::wstring& value) {
    std::wstring block;
    wchar_t* strings = GetEnvironmentStringsW();
    std::wstring prefix = name + L"=";
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
        std::wstring text = entry;
        if (_wcsnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0) continue;
        block += text;
        block += L'\0';
    }
    FreeEnvironmentStringsW(strings);
    block += prefix + value;
    block += L'\0';
    block += L'\0';
    return block;
}

}  // namespace wintest
