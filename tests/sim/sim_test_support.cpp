#include "sim_test_support.h"

#include "sim_files.h"

namespace simtest {

namespace {

using OwnedFind = platform::win32::UniqueFindHandle;

}  // namespace

RunningProgram::~RunningProgram() {
    if (process_) ::TerminateProcess(process_.get(), 1);
    if (reader_.joinable()) reader_.join();
}

bool RunningProgram::start(const std::wstring& commandLine) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readHandle = nullptr;
    HANDLE writeHandle = nullptr;
    if (!::CreatePipe(&readHandle, &writeHandle, &inheritable, 0)) {
        result_.startError = ::GetLastError();
        return false;
    }
    readEnd_.reset(readHandle);
    sim::OwnedHandle writeEnd(writeHandle);
    // Only the write end goes to the child; another child started later must
    // not hold this pipe's read end either.
    ::SetHandleInformation(readEnd_.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    PROCESS_INFORMATION started{};
    std::wstring mutableLine = commandLine;
    if (!::CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &started)) {
        result_.startError = ::GetLastError();
        return false;
    }
    result_.started = true;
    process_.reset(started.hProcess);
    sim::OwnedHandle thread(started.hThread);
    writeEnd.reset();  // the read then ends when the child's copy goes

    HANDLE pipe = readEnd_.get();
    std::string* output = &result_.output;
    reader_ = std::thread([pipe, output] {
        char chunk[4096];
        DWORD count = 0;
        while (::ReadFile(pipe, chunk, sizeof chunk, &count, nullptr)) output->append(chunk, count);
    });
    return true;
}

Captured RunningProgram::finish(DWORD timeoutMs) {
    if (process_) {
        if (::WaitForSingleObject(process_.get(), timeoutMs) == WAIT_TIMEOUT) {
            result_.timedOut = true;
            ::TerminateProcess(process_.get(), 1);
            ::WaitForSingleObject(process_.get(), INFINITE);
        }
        ::GetExitCodeProcess(process_.get(), &result_.exitCode);
        process_.reset();
    }
    if (reader_.joinable()) reader_.join();
    return result_;
}

Captured run(const std::wstring& commandLine, DWORD timeoutMs) {
    RunningProgram program;
    if (!program.start(commandLine)) return program.finish(0);
    return program.finish(timeoutMs);
}

std::wstring programFolder() { return sim::programFolder(); }

std::wstring freshFolder(const std::wstring& name) {
    std::wstring root = programFolder() + L"sim work\\";
    ::CreateDirectoryW(root.c_str(), nullptr);
    std::wstring folder = root + name + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    OwnedFind search(::FindFirstFileW((folder + L"*").c_str(), &found));
    if (search) {
        do {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                ::DeleteFileW((folder + found.cFileName).c_str());
            }
        } while (::FindNextFileW(search.get(), &found));
    }
    return folder;
}

bool writeFileText(const std::wstring& path, const std::string& text) {
    sim::OwnedFile file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::string readFileText(const std::wstring& path) {
    std::string bytes;
    unsigned long error = 0;
    sim::readWholeFile(path, &bytes, &error);
    return bytes;
}

bool waitForFile(const std::wstring& path, DWORD timeoutMs) {
    DWORD start = ::GetTickCount();
    while (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (::GetTickCount() - start >= timeoutMs) return false;
        ::Sleep(10);
    }
    return true;
}

std::string toUtf8(const std::wstring& text) { return sim::toUtf8(text); }

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

}  // namespace simtest
