#include "service/install.h"

#include "eventlog/event_log.h"
#include "names/entry_settings.h"
#include "names/registry_keys.h"
#include "names/service_codes.h"
#include "platform/module_path.h"
#include "platform/platform.h"
#include "trust/installation_check.h"
#include "trust/path_chain.h"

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
    // Without it a shutdown would cut a download.
    if (uint32_t failed = platform::setPreshutdownTimeout(service, kPreshutdownTimeoutMs)) {
        reportEvent(serviceLog, EventType::Warning, L"set preshutdown time failed with error code: %d",
                    {static_cast<int32_t>(failed)});
    }
    // Without them a crash leaves the service stopped until the next boot.
    if (uint32_t failed = platform::setFailureActions(service, kRecoveryResetSeconds, recoveryActions())) {
        reportEvent(serviceLog, EventType::Warning, L"set recovery actions failed with error code: %d",
                    {static_cast<int32_t>(failed)});
    }
    if (uint32_t failed = platform::setServiceDescription(service, kServiceDescription)) {
        reportEvent(serviceLog, EventType::Warning, L"set description failed with error code: %d",
                    {static_cast<int32_t>(failed)});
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
    // The path as the service will find it at boot, not as this session spells it.
    std::wstring entryPath;
    if (std::optional<Refusal> refusal = entryPathOf(path, entryPath)) {
        refusal->report(serviceLog);
        return 3;
    }
    if (!samePath(entryPath, path)) {
        reportEvent(serviceLog, EventType::Information,
                    L"the service entry names the executable as it resolves: %s", {entryPath});
    }
    // Quoted, so a blank in the path cannot make the SCM start another program.
    platform::UniqueService service;
    if (uint32_t error = platform::createService(scm.get(), kServiceName, kServiceName, kServiceAllAccess,
                                                 kServiceWin32OwnProcess, kServiceAutoStart,
                                                 kServiceErrorCritical, L"\"" + entryPath + L"\"", service)) {
        reportEvent(serviceLog, EventType::Error, L"CreateService failed with error code: %d",
                    {static_cast<int32_t>(error)});
        return 2;
    }
    reportEvent(serviceLog, EventType::Success, L"CreateService success.");
    configureEntry(service.get());
    service.reset();  // the service handle first, then the SCM's
    registerEventSources(entryPath);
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
        // So does the tool it remembers starting; one left behind names a
        // process that has ended, which nothing later matches.
        removeStartedTool();
    } else {
        reportEvent(serviceLog, EventType::Error, L"service delete failed.");
        result = 1;
    }
    service.reset();
    return result;
}
