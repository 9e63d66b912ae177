/*
 * Installs the product from its MSI through msiexec, reads the resulting service entry back
 * through the SCM, and removes it all again. The helpers openEntry and queryConfig2 wrap SCM
 * access. entryImagePath feeds entryFolder, which `install` uses to set folder_ once msiexec has
 * succeeded. `uninstall` and the destructor share installed_, which `install` sets before msiexec
 * runs, so even a half-finished install is undone. entrySettingsProblems compares the entry's
 * recovery actions, description and preshutdown time with the expected values and collects one
 * line per mismatch.
 */
#include "installed_product.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "names/entry_settings.h"
#include "names/service_codes.h"
#include "platform/win32/owners.h"
#include "system_names.h"
#include "win_test_support.h"

namespace e2etest {

namespace {

using platform::win32::UniqueScHandle;

// What the scenario adds to the install folder; the MSI removes only its own files.
const wchar_t* const kAddedFiles[] = {L"dfu-util.exe", L"dfu-sim-state.txt", L"dfu-sim-commands.log"};

// Connects to the SCM with connect rights only, then opens the service entry with `access`. *error
// is 0 on success, else the GetLastError of whichever open failed, so callers can tell
// ERROR_SERVICE_DOES_NOT_EXIST apart from a refused SCM.
UniqueScHandle openEntry(DWORD access, DWORD* error) {
    UniqueScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        *error = GetLastError();
        return UniqueScHandle();
    }
    UniqueScHandle service(OpenServiceW(manager.get(), kServiceName, access));
    *error = service ? 0 : GetLastError();
    return service;
}

// The folder of the entry's executable ("" when it cannot be read).
std::wstring entryFolder() {
    std::wstring path = entryImagePath();
    // A quoted image path is cut to the text between its quotes, e.g. "\"C:\\P\\svc.exe\" -x"
    // becomes C:\P\svc.exe. With no closing quote, find gives npos, and substr then keeps
    // everything after the first quote.
    if (path.size() >= 2 && path.front() == L'"') path = path.substr(1, path.find(L'"', 1) - 1);
    std::size_t slash = path.find_last_of(L'\\');
    // The trailing backslash is kept so callers can append file names directly; a path without any
    // backslash yields "".
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// One QueryServiceConfig2W answer, or an empty buffer with the error in *error.
std::vector<BYTE> queryConfig2(SC_HANDLE service, DWORD level, DWORD* error) {
    DWORD needed = 0;
    // This call only asks for the size; its expected failure is ignored, and `needed` stays 0 if
    // the entry gives nothing.
    QueryServiceConfig2W(service, level, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    *error =
        needed > 0 && QueryServiceConfig2W(service, level, buffer.data(), needed, &needed) ? 0 : GetLastError();
    if (*error != 0) buffer.clear();
    return buffer;
}

std::wstring systemFolder() {
    wchar_t folder[MAX_PATH];
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // Falls back to the usual system folder when the call fails or the path would not fit
    // MAX_PATH.
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) + L"\\" : L"C:\\Windows\\System32\\";
}

}  // namespace

std::wstring entryImagePath() {
    DWORD error = 0;
    UniqueScHandle service = openEntry(SERVICE_QUERY_CONFIG, &error);
    DWORD needed = 0;
    if (!service) return {};
    // Uses the same two-call size pattern as queryConfig2; any failure yields "", which
    // entryFolder turns into an empty folder.
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed == 0 || !QueryServiceConfigW(service.get(), config, needed, &needed)) return {};
    return config->lpBinaryPathName;
}

std::string entrySettingsProblems() {
    DWORD error = 0;
    UniqueScHandle service = openEntry(SERVICE_QUERY_CONFIG, &error);
    if (!service) return "the entry cannot be opened: error " + std::to_string(error) + "\n";
    std::string problems;
    std::vector<BYTE> answer = queryConfig2(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &error);
    if (answer.empty()) {
        problems += "recovery actions: error " + std::to_string(error) + "\n";
    } else {
        const auto* failure = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(answer.data());
        const std::vector<platform::FailureAction> wanted = recoveryActions();
        std::string actions;
        // A count with a null array is read as no actions. Each action is rendered as "
        // type/delay", e.g. " 1/60000 0/0", so the actual and wanted lists compare as whole
        // strings, order and count included.
        for (DWORD i = 0; i < failure->cActions && failure->lpsaActions != nullptr; ++i) {
            actions += " " + std::to_string(failure->lpsaActions[i].Type) + "/" +
                       std::to_string(failure->lpsaActions[i].Delay);
        }
        std::string expected;
        for (const platform::FailureAction& action : wanted)
            expected += " " + std::to_string(action.restart ? SC_ACTION_RESTART : SC_ACTION_NONE) + "/" +
                        std::to_string(action.delayMs);
        // The reset period is compared in seconds, the delays in milliseconds.
        if (failure->dwResetPeriod != kRecoveryResetSeconds || actions != expected) {
            problems += "recovery actions: reset after " + std::to_string(failure->dwResetPeriod) +
                        " s, type/delay" + actions + "; wanted " + std::to_string(kRecoveryResetSeconds) +
                        " s," + expected + "\n";
        }
    }
    answer = queryConfig2(service.get(), SERVICE_CONFIG_DESCRIPTION, &error);
    // The pointer may come from an empty buffer; the answer.empty() test below runs first, so it
    // is never read then.
    const auto* description = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(answer.data());
    if (answer.empty() || description->lpDescription == nullptr ||
        std::wstring(description->lpDescription) != kServiceDescription) {
        problems +=
            "description: " +
            (answer.empty() ? "error " + std::to_string(error)
                            : wintest::toUtf8(description->lpDescription != nullptr ? description->lpDescription
                                                                                    : L"(none)")) +
            "\n";
    }
    answer = queryConfig2(service.get(), SERVICE_CONFIG_PRESHUTDOWN_INFO, &error);
    const auto* preshutdown = reinterpret_cast<const SERVICE_PRESHUTDOWN_INFO*>(answer.data());
    // As with the description, the empty check short-circuits before the timeout is read.
    if (answer.empty() || preshutdown->dwPreshutdownTimeout != kPreshutdownTimeoutMs) {
        problems += "preshutdown time: " +
                    (answer.empty() ? "error " + std::to_string(error)
                                    : std::to_string(preshutdown->dwPreshutdownTimeout) + " ms") +
                    ", wanted " + std::to_string(kPreshutdownTimeoutMs) + " ms\n";
    }
    return problems;
}

// A return of 0 means "unreadable", since every SERVICE_* state value is at least 1.
DWORD serviceState() {
    DWORD error = 0;
    UniqueScHandle service = openEntry(SERVICE_QUERY_STATUS, &error);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!service || !QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                                          reinterpret_cast<BYTE*>(&status), sizeof status, &needed))
        return 0;
    return status.dwCurrentState;
}

bool waitForRunning(DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    // Polls every 500 ms; a missing entry reads as 0 and keeps the loop waiting until the
    // deadline, which can be overrun by one sleep.
    while (serviceState() != SERVICE_RUNNING) {
        if (GetTickCount64() >= end) return false;
        Sleep(500);
    }
    return true;
}

std::wstring labWorkFolder() {
    const std::wstring folder = wintest::programFolder() + L"lab work\\";
    // The result is ignored, so a folder that already exists is simply reused.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

DWORD serviceEntryError() {
    DWORD error = 0;
    // The handle is dropped at once; only the open's error matters.
    openEntry(SERVICE_QUERY_STATUS, &error);
    return error;
}

InstalledProduct::InstalledProduct(std::wstring msi, std::wstring workFolder)
    : msi_(std::move(msi)), work_(std::move(workFolder)) {}

InstalledProduct::~InstalledProduct() {
    // Runs only when `install` got past its refusal check and `uninstall` has not yet run.
    if (!installed_) return;
    std::string problem = uninstall();
    if (!problem.empty()) std::fprintf(stderr, "the scenario's product was not removed: %s\n", problem.c_str());
}

std::string InstalledProduct::runMsiexec(const std::wstring& action, const std::wstring& package,
                                         const std::wstring& properties, const std::wstring& label,
                                         DWORD* exitCode) {
    // On every error path *exitCode is left untouched, so callers initialise it.
    if (!wintest::fileExists(package)) return "the kit's package is missing: " + wintest::toUtf8(package);
    const std::wstring log = logOf(label);
    // Quoting the full system path of msiexec, the package and the log keeps spaces intact; /qn
    // suppresses UI and /l*v writes the verbose log. The call is bounded at 300000 ms.
    wintest::Captured run =
        wintest::runCaptured(L"\"" + systemFolder() + L"msiexec.exe\" " + action + L" \"" + package + L"\" " +
                                 properties + L" /qn /l*v \"" + log + L"\"",
                             nullptr, 300000);
    if (!run.started) return "msiexec did not start: error " + std::to_string(run.startError);
    if (run.timedOut)
        return "msiexec " + wintest::toUtf8(action) + " took more than 300 s; log: " + wintest::toUtf8(log);
    *exitCode = run.exitCode;
    return {};
}

std::string InstalledProduct::runOwnPackage(const std::wstring& action, const std::wstring& label) {
    DWORD exitCode = 0;
    std::string problem = runMsiexec(action, msi_, L"", label, &exitCode);
    // 3010: done, a restart is asked for.
    if (problem.empty() && exitCode != 0 && exitCode != ERROR_SUCCESS_REBOOT_REQUIRED) {
        // The message names the two exit codes most often seen and points to the call's log.
        problem = "msiexec " + wintest::toUtf8(action) + " exited with " + std::to_string(exitCode) +
                  " (1618: another installation runs; 1603: see the log): " + wintest::toUtf8(logOf(label));
    }
    return problem;
}

std::string InstalledProduct::install() {
    // Any answer other than "does not exist", including 0 for an entry that is present, refuses. A
    // service installed before the test is therefore never touched or uninstalled by it.
    if (serviceEntryError() != ERROR_SERVICE_DOES_NOT_EXIST) {
        return "the service " + wintest::toUtf8(kServiceName) +
               " is installed already (or the SCM cannot be asked): uninstall it and run this test again";
    }
    installed_ = true;  // from here on, whatever msiexec left is removed
    std::string problem = runOwnPackage(L"/i", L"install");
    if (!problem.empty()) return problem;
    // The folder is read from the entry only after msiexec succeeded; a failure here still leaves
    // installed_ set for cleanup.
    folder_ = entryFolder();
    if (folder_.empty()) return "the installed service's entry names no executable";
    if (!waitForRunning(60000))
        return "the service did not run within 60 s (state " + std::to_string(serviceState()) + ")";
    return {};
}

std::string InstalledProduct::replaceToolAndPackages(const std::wstring& tool) {
    WIN32_FIND_DATAW found;
    platform::UniqueFind search(FindFirstFileW((folder_ + L"*.dfu").c_str(), &found));
    if (search) {
        // Each .dfu file is deleted in turn; the first failure stops the loop and leaves any later
        // packages in place.
        do {
            std::printf("the MSI's package %s is deleted for the scenario's own\n",
                        wintest::toUtf8(found.cFileName).c_str());
            if (!DeleteFileW((folder_ + found.cFileName).c_str()))
                return "cannot delete " + wintest::toUtf8(folder_ + found.cFileName) + ": error " +
                       std::to_string(GetLastError());
        } while (FindNextFileW(search.get(), &found));
    }
    // FALSE lets the copy overwrite a dfu-util.exe the MSI installed.
    if (!CopyFileW(tool.c_str(), (folder_ + L"dfu-util.exe").c_str(), FALSE))
        return "cannot copy " + wintest::toUtf8(tool) + " as dfu-util.exe: error " +
               std::to_string(GetLastError());
    return {};
}

std::string InstalledProduct::uninstall() {
    if (!installed_) return {};
    // installed_ is cleared before msiexec, so a failed uninstall is not retried by the
    // destructor.
    installed_ = false;
    std::string problem = runOwnPackage(L"/x", L"uninstall");
    if (!folder_.empty()) {
        // Deletion failures are ignored. RemoveDirectoryW removes only an empty folder, so
        // anything else left behind keeps the folder.
        for (const wchar_t* name : kAddedFiles) DeleteFileW((folder_ + name).c_str());
        WIN32_FIND_DATAW found;
        platform::UniqueFind search(FindFirstFileW((folder_ + L"*.dfu").c_str(), &found));
        if (search) {
            do DeleteFileW((folder_ + found.cFileName).c_str());
            while (FindNextFileW(search.get(), &found));
        }
        RemoveDirectoryW(folder_.c_str());
    }
    // Only msiexec's problem is reported; leftovers from the file cleanup are not.
    return problem;
}

}  // namespace e2etest
