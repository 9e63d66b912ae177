/*
 * Reads an installed service entry's binary path and whether it runs, carries that as a text
 * between custom actions, and gives it back to the entry later. toActionData and fromActionData
 * encode and decode a state word followed by the path. restoreInstalledService sets the path
 * first, then applies applyEntrySettings, then starts the service if it was running. Each failure
 * names the call that failed, alongside its error code.
 */
#include "setup/installed_service.h"

#include "names/service_codes.h"
#include "platform/platform.h"

namespace {

// Both words end in a space so they have the same length, and one kStateLength covers either one.
constexpr wchar_t kRunning[] = L"running ";
constexpr wchar_t kStopped[] = L"stopped ";
// sizeof counts the terminator: 9 wide characters less 1 gives 8, the length of "running ".
constexpr std::size_t kStateLength = sizeof kRunning / sizeof kRunning[0] - 1;

}  // namespace

uint32_t readInstalledService(const wchar_t* serviceName, InstalledService& service, bool& found,
                              const wchar_t*& call) {
    // Cleared first so that every error return and the missing-entry return leave it false; `call`
    // is written only on failure.
    found = false;
    platform::UniqueService scm, entry;
    if (uint32_t error = platform::openSCManager(kScManagerConnect, scm)) {
        call = L"OpenSCManagerW";
        return error;
    }
    uint32_t error =
        platform::openService(scm.get(), serviceName, kServiceQueryConfig | kServiceQueryStatus, entry);
    // A missing entry is no error: 0 with `found` false, and `call` is left untouched.
    if (error == kErrorServiceDoesNotExist) return 0;
    if (error != 0) {
        call = L"OpenServiceW";
        return error;
    }
    if ((error = platform::queryServiceBinaryPath(entry.get(), service.binaryPath)) != 0) {
        call = L"QueryServiceConfigW";
        return error;
    }
    ServiceStatus status{};
    if ((error = platform::queryServiceStatus(entry.get(), status)) != 0) {
        call = L"QueryServiceStatus";
        return error;
    }
    // A service on its way up or down is taken as running: that is what it was meant to be.
    service.running = status.currentState != kServiceStopped;
    found = true;
    return 0;
}

std::wstring toActionData(const InstalledService& service) {
    // For example, a running entry with path "\"...\\svc.exe\"" gives "running \"...\\svc.exe\"",
    // with the quotes kept.
    return (service.running ? kRunning : kStopped) + service.binaryPath;
}

bool fromActionData(const std::wstring& data, InstalledService& service) {
    // Data shorter than 8 characters yields a shorter prefix that matches neither word, so it
    // returns false.
    const std::wstring state = data.substr(0, kStateLength);
    if (state != kRunning && state != kStopped) return false;
    service.running = state == kRunning;
    // The prefix matched, so data holds at least 8 characters; exactly "stopped " leaves an empty
    // path and returns false.
    service.binaryPath = data.substr(kStateLength);
    return !service.binaryPath.empty();
}

ServiceRestore restoreInstalledService(const wchar_t* serviceName, const InstalledService& before) {
    ServiceRestore restore;
    // Returns a copy with the call and error set; entryFound stays true.
    auto failed = [&restore](const wchar_t* call, uint32_t error) {
        restore.call = call;
        restore.error = error;
        return restore;
    };
    platform::UniqueService scm, service;
    if (uint32_t error = platform::openSCManager(kScManagerConnect, scm))
        return failed(L"OpenSCManagerW", error);
    uint32_t error = platform::openService(scm.get(), serviceName,
                                           kServiceChangeConfig | kServiceStart | kServiceQueryStatus, service);
    if (error == kErrorServiceDoesNotExist) {
        restore.entryFound = false;
        return restore;
    }
    if (error != 0) return failed(L"OpenServiceW", error);
    // The path first: a service started with another program's path is the
    // one thing a rollback must never leave.
    if ((error = platform::setServiceBinaryPath(service.get(), before.binaryPath)) != 0)
        return failed(L"ChangeServiceConfigW", error);
    // Settings that fail are only recorded and do not prevent the start below.
    restore.settings = applyEntrySettings(service.get());
    if (before.running) {
        error = platform::startService(service.get());
        // A service that is already running counts as restored.
        if (error != 0 && error != kErrorServiceAlreadyRunning) return failed(L"StartServiceW", error);
    }
    return restore;
}
