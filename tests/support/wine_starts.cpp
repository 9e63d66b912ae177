// Process starts that Wine fails now and then for reasons of its own.
#include <windows.h>

#include <cctype>

#include "win_test_support.h"

namespace wintest {

namespace {

// What the tool runner records for a tool start that met the failure.
const char kProductStartRecord[] = "CreateProcess failed, error code is 1359";

void sayOnStandardError(const std::string& line) {
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

const char kWineStartRetryLine[] = "retry: Wine start error 1359";

DWORD startOnceMoreOnWineFailure(const std::string& what, const std::function<DWORD()>& start) {
    DWORD error = start();
    if (error != ERROR_INTERNAL_ERROR || !underWine()) return error;
    sayOnStandardError(std::string(kWineStartRetryLine) +
                       " (ERROR_INTERNAL_ERROR), starting once more: " + what);
    return start();
}

bool holdsWineStartRecord(const std::string& output) {
    const std::size_t length = sizeof kProductStartRecord - 1;
    for (std::size_t at = output.find(kProductStartRecord); at != std::string::npos;
         at = output.find(kProductStartRecord, at + 1)) {
        // The code ends there, as the record does.
        if (at + length == output.size() || !std::isdigit(static_cast<unsigned char>(output[at + length]))) {
            return true;
        }
    }
    return false;
}

Captured rerunOnWineStartRecord(const std::string& what, const std::function<Captured()>& scenario) {
    Captured first = scenario();
    if (!holdsWineStartRecord(first.output) || !underWine()) return first;
    sayOnStandardError(std::string(kWineStartRetryLine) +
                       " in the product's tool start, running once more: " + what);
    return scenario();
}

void passOnStartRetries(const std::string& childOutput) {
    for (const std::string& line : splitLines(childOutput)) {
        if (line.rfind(kWineStartRetryLine, 0) == 0) sayOnStandardError(line);
    }
}

}  // namespace wintest
