#include "sim_output.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "win_test_support.h"

namespace sim {

const char kBanner[] = "DFU device simulator 1.0 (test build)";

void printLine(const std::wstring& line) { std::fputs((wintest::toUtf8(line) + "\n").c_str(), stdout); }

void printBanner() {
    std::fputs(kBanner, stdout);
    std::fputs("\n", stdout);
}

void printError(const std::wstring& message) {
    // Keep the order the reader sees: what stdout holds goes out first.
    std::fflush(stdout);
    std::fputs(("dfu-sim: error: " + wintest::toUtf8(message) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

void printFlood() {
    std::string block;
    for (int i = 1; i <= 200; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Status poll %05d: state 5 (dfuDNLOAD-IDLE), status 0 ", i);
        std::string text(line);
        text.resize(58, '.');
        block += text + "\r\n";
    }
    // Past the C library's buffer, straight to the handle in one write.
    std::fflush(stdout);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), block.data(), static_cast<DWORD>(block.size()), &written,
                nullptr);
}

ProgressWrites printProgress(unsigned long bytes, unsigned long durationMs) {
    ProgressWrites result;
    std::fflush(stdout);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inBuffer = 0;
    if (::GetNamedPipeInfo(out, nullptr, nullptr, &inBuffer, nullptr)) result.pipeBuffer = inBuffer;
    constexpr unsigned long kBlock = 4096;
    unsigned long blocks = (bytes + kBlock - 1) / kBlock;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::string block;
    for (unsigned long i = 0; i < blocks; ++i) {
        block.clear();
        unsigned long size = std::min(kBlock, bytes - i * kBlock);
        while (block.size() < size) {
            char line[80];
            unsigned long done = (i * kBlock + block.size()) * 100 / (bytes ? bytes : 1);
            std::snprintf(line, sizeof line, "Download\t[%-25.*s] %3lu%% %10lu bytes\r\n",
                          static_cast<int>(done / 4), "=========================", done,
                          static_cast<unsigned long>(i * kBlock + block.size()));
            block += line;
        }
        block.resize(size);
        LARGE_INTEGER before, after;
        ::QueryPerformanceCounter(&before);
        DWORD written = 0;
        ::WriteFile(out, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
        ::QueryPerformanceCounter(&after);
        double ms = (after.QuadPart - before.QuadPart) * 1000.0 / frequency.QuadPart;
        result.longestWriteMs = std::max(result.longestWriteMs, ms);
        result.bytes += size;
        if (durationMs > 0) ::Sleep(durationMs / blocks);
    }
    if (blocks == 0 && durationMs > 0) ::Sleep(durationMs);
    return result;
}

void hangForever() {
    std::fflush(stdout);
    for (;;) ::Sleep(INFINITE);
}

namespace {

// Ends the process with the fault's code and nothing printed, as Windows does
// once its error reporting is done. Left to itself, Wine prints "wine:
// Unhandled page fault ..." on the Unix standard error of the whole session
// and starts its debugger when that is enabled, whose report would land in
// the reader's pipe.
LONG WINAPI endWithFaultCode(EXCEPTION_POINTERS* info) {
    ::TerminateProcess(::GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void crashWithAccessViolation() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::SetUnhandledExceptionFilter(endWithFaultCode);
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    for (;;) ::Sleep(INFINITE);  // not reached: the fault ends the process
}

}  // namespace sim
