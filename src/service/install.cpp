#include "service/install.h"

#include "eventlog/event_log.h"
#include "platform/module_path.h"
#include "platform/platform.h"
#include "service/service_codes.h"

int32_t installService() {
    uint32_t error = 0;
    platform::UniqueService scm = platform::openSCManager(kScManagerAllAccess, error);
    if (!scm) {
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
    // Quoted, so a blank in the path cannot make the SCM start another program.
    platform::UniqueService service = platform::createService(
        scm.get(), kServiceName, kServiceName, kServiceAllAccess, kServiceWin32OwnProcess, kServiceAutoStart,
        kServiceErrorCritical, L"\"" + path + L"\"", error);
    if (!service) {
        reportEvent(serviceLog, EventType::Error, L"CreateService failed with error code: %d",
                    {static_cast<int32_t>(error)});
        return 2;
    }
    reportEvent(serviceLog, EventType::Success, L"CreateService success.");
    service.reset();  // the service handle first, then the SCM's
    return 0;
}

int32_t uninstallService() {
    uint32_t error = 0;
    platform::UniqueService scm = platform::openSCManager(kScManagerConnect, error);
    if (!scm) {
        reportEvent(serviceLog, EventType::Error, L"open service control manager failed.");
        return 1;
    }
    platform::UniqueService service =
        platform::openService(scm.get(), kServiceName, kDelete | kServiceQueryStatus, error);
    if (!service) {
        reportEvent(serviceLog, EventType::Error, L"Open Z48 windows update service failed.");
        return 1;
    }
    ServiceStatus status{};
    if (!platform::queryServiceStatus(service.get(), status) || status.currentState != kServiceStopped) {
        return 1;  // never stops the service itself
    }
    reportEvent(serviceLog, EventType::Warning, L"service stopped.");
    int32_t result = 0;
    if (platform::deleteService(service.get())) {
        reportEvent(serviceLog, EventType::Success, L"service delete success.");
    } else {
        reportEvent(serviceLog, EventType::Error, L"service delete failed.");
        result = 1;
    }
    service.reset();
    return result;
}
