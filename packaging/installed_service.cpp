#include "installed_service.h"

#include "platform/win32/owners.h"
#include "service/service_codes.h"

DWORD installedExecutable(std::wstring& executable) {
    platform::win32::UniqueScHandle scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!scm) return ::GetLastError();
    platform::win32::UniqueScHandle service(::OpenServiceW(scm.get(), kServiceName, SERVICE_QUERY_CONFIG));
    if (!service) {
        DWORD error = ::GetLastError();
        return error == ERROR_SERVICE_DOES_NOT_EXIST ? 0 : error;
    }
    DWORD size = 0;
    ::QueryServiceConfigW(service.get(), nullptr, 0, &size);
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!::QueryServiceConfigW(service.get(), config, static_cast<DWORD>(buffer.size() * sizeof(wchar_t)),
                               &size)) {
        return ::GetLastError();
    }
    std::wstring path = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
    if (!path.empty() && path[0] == L'"') path = path.substr(1, path.find(L'"', 1) - 1);
    executable = path;
    return 0;
}
