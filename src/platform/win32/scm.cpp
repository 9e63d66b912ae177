// The SCM database: opening it, creating, opening, querying, stopping,
// starting and deleting the service entry, its program, and its preshutdown
// time, recovery actions and description.
#include <windows.h>

#include <vector>

#include "platform/platform.h"
#include "platform/win32/last_error.h"

namespace platform {

namespace {

// Takes the result of an SCM call. Null means the call failed: the last error is returned and
// `owner` is left as it was, which is why each caller resets its owner first, leaving it empty on
// failure.
uint32_t owned(SC_HANDLE handle, UniqueService& owner) {
    if (handle == nullptr) return win32::lastErrorOfFailure();
    owner.reset(handle);
    return 0;
}

SC_HANDLE native(Handle handle) { return static_cast<SC_HANDLE>(handle); }

}  // namespace

uint32_t openSCManager(uint32_t access, UniqueService& scm) {
    // Resetting first closes any earlier handle, so a failed open leaves `scm` empty rather than
    // holding a stale one.
    scm.reset();
    return owned(::OpenSCManagerW(nullptr, nullptr, access), scm);
}

uint32_t createService(Handle scm, const wchar_t* name, const wchar_t* displayName, uint32_t access,
                       uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                       const std::wstring& binaryPath, UniqueService& service) {
    service.reset();
    // No load-order group, tag, dependencies, account or password are passed, so the service runs
    // as LocalSystem with no dependencies.
    return owned(::CreateServiceW(native(scm), name, displayName, access, serviceType, startType, errorControl,
                                  binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
                 service);
}

uint32_t openService(Handle scm, const wchar_t* name, uint32_t access, UniqueService& service) {
    service.reset();
    return owned(::OpenServiceW(native(scm), name, access), service);
}

uint32_t queryServiceStatus(Handle service, ServiceStatus& status) {
    SERVICE_STATUS native_status{};
    if (!::QueryServiceStatus(native(service), &native_status)) return win32::lastErrorOfFailure();
    // Field by field, in SERVICE_STATUS order; on failure `status` is left untouched.
    status = ServiceStatus{native_status.dwServiceType,
                           native_status.dwCurrentState,
                           native_status.dwControlsAccepted,
                           native_status.dwWin32ExitCode,
                           native_status.dwServiceSpecificExitCode,
                           native_status.dwCheckPoint,
                           native_status.dwWaitHint};
    return 0;
}

uint32_t queryServiceBinaryPath(Handle service, std::wstring& binaryPath) {
    DWORD size = 0;
    ::QueryServiceConfigW(native(service), nullptr, 0, &size);
    // A wstring used as raw storage, holding the structure and the strings it points into: 300
    // bytes needed gives 151 characters, 302 bytes.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    // If the configuration grew since the first call, this fails and its error is returned rather
    // than retried.
    if (!::QueryServiceConfigW(native(service), config, static_cast<DWORD>(buffer.size() * sizeof(wchar_t)),
                               &size)) {
        return ::GetLastError();
    }
    // A null path becomes an empty string.
    binaryPath = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    return 0;
}

uint32_t deleteService(Handle service) {
    // The entry is only marked for deletion; it goes once the service has stopped and every handle
    // to it is closed.
    return ::DeleteService(native(service)) ? 0 : win32::lastErrorOfFailure();
}

uint32_t sendStopControl(Handle service) {
    SERVICE_STATUS status{};
    // Returns once the stop is sent, not once the service has stopped; the returned status is
    // discarded.
    return ::ControlService(native(service), SERVICE_CONTROL_STOP, &status) ? 0 : win32::lastErrorOfFailure();
}

uint32_t startService(Handle service) {
    return ::StartServiceW(native(service), 0, nullptr) ? 0 : win32::lastErrorOfFailure();
}

uint32_t setServiceBinaryPath(Handle service, const std::wstring& binaryPath) {
    // SERVICE_NO_CHANGE and null strings keep every other setting, so only the program path
    // changes.
    if (!::ChangeServiceConfigW(native(service), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        return win32::lastErrorOfFailure();
    }
    return 0;
}

// Opens its own handles with only connect and query-config rights; any failure yields `fallbackMs`
// instead of an error.
uint32_t preshutdownTimeoutMs(const wchar_t* serviceName, uint32_t fallbackMs) {
    UniqueService scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!scm) return fallbackMs;
    UniqueService service(::OpenServiceW(native(scm.get()), serviceName, SERVICE_QUERY_CONFIG));
    if (!service) return fallbackMs;
    SERVICE_PRESHUTDOWN_INFO info{};
    DWORD needed = 0;
    // The structure has a fixed size, so one call fills it.
    if (!::QueryServiceConfig2W(native(service.get()), SERVICE_CONFIG_PRESHUTDOWN_INFO,
                                reinterpret_cast<BYTE*>(&info), sizeof info, &needed)) {
        return fallbackMs;
    }
    return info.dwPreshutdownTimeout;
}

uint32_t setPreshutdownTimeout(Handle service, uint32_t timeoutMs) {
    SERVICE_PRESHUTDOWN_INFO info{timeoutMs};
    if (!::ChangeServiceConfig2W(native(service), SERVICE_CONFIG_PRESHUTDOWN_INFO, &info))
        return ::GetLastError();
    return 0;
}

uint32_t setFailureActions(Handle service, uint32_t resetPeriodSeconds,
                           const std::vector<FailureAction>& actions) {
    std::vector<SC_ACTION> native_actions;
    native_actions.reserve(actions.size());
    for (const FailureAction& action : actions) {
        native_actions.push_back(
            SC_ACTION{action.restart ? SC_ACTION_RESTART : SC_ACTION_NONE, action.delayMs});
    }
    // No reboot message and no command: only the actions change.
    SERVICE_FAILURE_ACTIONSW info{resetPeriodSeconds, nullptr, nullptr,
                                  static_cast<DWORD>(native_actions.size()), native_actions.data()};
    // Actions that restart need a handle opened with SERVICE_START access as well as config
    // change.
    if (!::ChangeServiceConfig2W(native(service), SERVICE_CONFIG_FAILURE_ACTIONS, &info))
        return ::GetLastError();
    return 0;
}

uint32_t setServiceDescription(Handle service, const std::wstring& description) {
    std::wstring text = description;  // the structure takes a writable pointer
    SERVICE_DESCRIPTIONW info{text.data()};
    if (!::ChangeServiceConfig2W(native(service), SERVICE_CONFIG_DESCRIPTION, &info)) return ::GetLastError();
    return 0;
}

}  // namespace platform
