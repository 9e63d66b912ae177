#include "service/install.h"

#include "eventlog/event_log.h"
#include "names/registry_keys.h"
#include "names/service_codes.h"
#include "platform/module_path.h"
#include "platform/platform.h"
#include "setup/entry_config.h"
#include "setup/service_end.h"
#include "trust/installation_check.h"

namespace {

// Both sources' records are read with the executable's own message table.
const wchar_t* const kEventSources[] = {kEngineSourceName, kServiceSourceName};
constexpr uint32_t kTypesSupported = 0x7;  // error, warning, information

// A source left unregistered only makes its records harder to read, so a
// failure is recorded and the install goes on.
void registerEventSources(const std::wstring& executablePath) {
    for (const wchar_t* source : kEventSources) {
        uint32_t error = platform::writeEventSourceKey(source, executablePath, kTypesSupported);
        if (error != 0) {
            reportEvent(serviceLog, EventType::Warning, L"register event source %s failed with error code: %d",
                        {source, static_cast<int32_t>(error)});
        }
    }
}

void unregisterEventSources() {
    for (const wchar_t* source : kEventSources) {
        uint32_t error = platform::deleteEventSourceKey(source);
        if (error != 0) {
            reportEvent(serviceLog, EventType::Warning, L"remove event source %s failed with error code: %d",
                        {source, static_cast<int32_t>(error)});
        }
    }
}

// Each setting that fails is a warning: the entry works without it.
void configureEntry(platform::Handle service) {
    for (const SettingFailure& failed : applyEntrySettings(service)) {
        reportEvent(serviceLog, EventType::Warning, L"set %s failed with error code: %d",
                    {failed.setting, static_cast<int32_t>(failed.error)});
    }
}

// The stopped service's process may still be writing its last records and
// trying its install: deleted before it ends, the entry would be made again by
// that attempt. False when it outlasts the wait (the entry then stays).
bool serviceProcessEnded() {
    ServiceEnd end = awaitServiceEnd(platform::modulePath(), false);
    switch (end.outcome) {
        case ServiceEnd::Outcome::StillRuns:
            reportEvent(serviceLog, EventType::Error,
                        L"the stopped service's process %d still runs after %d seconds.",
                        {static_cast<int32_t>(end.processId), static_cast<int32_t>(kServiceEndWaitMs / 1000)});
            return false;
        case ServiceEnd::Outcome::Failed:
            // Nothing is known: the entry goes, as it did before there was a wait.
            reportEvent(serviceLog, EventType::Warning,
                        L"wait for the stopped service's process failed with error code: %d",
                        {static_cast<int32_t>(end.error)});
            return true;
        default:
            for (uint32_t id : end.waitedFor) {
                reportEvent(serviceLog, EventType::Information, L"the stopped service's process %d has ended.",
                            {static_cast<int32_t>(id)});
            }
            return true;
    }
}

}  // namespace

int32_t installService() {
    platform::UniqueService scm;
    if (platform::openSCManager(kScManagerAllAccess, scm) != 0) {
        reportEvent(serviceLog, EventType::Error, L"open service control manager failed.");
        return 1;
    }
    // Read whole however long it is: a cut path would register a service that
    // cannot start.
    std::wstring path = platform::modulePath();
    reportEvent(serviceLog, EventType::Information, L"GetModuleFileName return: %s", {path});
    if (path.empty() || path.size() >= 260) {
        reportEvent(serviceLog, EventType::Warning, L"GetModuleFileName may have failed or truncated.");
    }
    if (path.empty()) {
        reportEvent(serviceLog, EventType::Error, L"GetModuleFileName failed.");
        return 1;
    }
    if (!onlyAdministratorsCanChange(serviceLog, path)) return 3;
    // Quoted, so a blank in the path cannot make the SCM start another program.
    platform::UniqueService service;
    if (uint32_t error = platform::createService(scm.get(), kServiceName, kServiceName, kServiceAllAccess,
                                                 kServiceWin32OwnProcess, kServiceAutoStart,
                                                 kServiceErrorCritical, L"\"" + path + L"\"", service)) {
        reportEvent(serviceLog, EventType::Error, L"CreateService failed with error code: %d",
                    {static_cast<int32_t>(error)});
        return 2;
    }
    reportEvent(serviceLog, EventType::Success, L"CreateService success.");
    configureEntry(service.get());
    service.reset();  // the service handle first, then the SCM's
    registerEventSources(path);
    return 0;
}

int32_t uninstallService() {
    platform::UniqueService scm;
    if (platform::openSCManager(kScManagerConnect, scm) != 0) {
        reportEvent(serviceLog, EventType::Error, L"open service control manager failed.");
        return 1;
    }
    platform::UniqueService service;
    if (platform::openService(scm.get(), kServiceName, kDelete | kServiceQueryStatus, service) != 0) {
        reportEvent(serviceLog, EventType::Error, L"Open Z48 windows update service failed.");
        return 1;
    }
    ServiceStatus status{};
    if (platform::queryServiceStatus(service.get(), status) != 0 || status.currentState != kServiceStopped) {
        return 1;  // never stops the service itself
    }
    if (!serviceProcessEnded()) return 1;
    reportEvent(serviceLog, EventType::Warning, L"service stopped.");
    int32_t result = 0;
    if (platform::deleteService(service.get()) == 0) {
        reportEvent(serviceLog, EventType::Success, L"service delete success.");
        unregisterEventSources();
        // The devices' records go with the service that wrote them.
        if (uint32_t failed = removeDeviceRecords()) {
            reportEvent(serviceLog, EventType::Warning, L"remove device records failed with error code: %d",
                        {static_cast<int32_t>(failed)});
        }
    } else {
        reportEvent(serviceLog, EventType::Error, L"service delete failed.");
        result = 1;
    }
    service.reset();
    return result;
}
