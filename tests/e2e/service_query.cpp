// Prints what the SCM knows of one service, for the end-to-end scripts:
//   state=N accepted=0xN pid=N start=N error=N path=BINARY_PATH
// or, with a second argument "preshutdown", its preshutdown time:
//   preshutdown=MS
// or, with "description", its description (read through QueryServiceConfig2W):
//   description=TEXT
// or "absent" when there is no such entry. Exit code 0 either way, 1 when
// the SCM cannot be asked.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/win32/owners.h"

using UniqueSc = platform::win32::UniqueScHandle;

int wmain(int argc, wchar_t** argv) {
    const bool preshutdown = argc == 3 && std::wcscmp(argv[2], L"preshutdown") == 0;
    const bool description = argc == 3 && std::wcscmp(argv[2], L"description") == 0;
    if (argc != 2 && !preshutdown && !description) return 2;
    UniqueSc scm(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!scm) return 1;
    UniqueSc service(::OpenServiceW(scm.get(), argv[1], SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG));
    if (!service) {
        std::printf("absent\n");
        return 0;
    }
    if (description) {
        DWORD needed = 0;
        ::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (needed == 0 || !::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                                   needed, &needed)) {
            return 1;
        }
        const auto* info = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data());
        std::printf("description=%ls\n", info->lpDescription ? info->lpDescription : L"");
        return 0;
    }
    if (preshutdown) {
        SERVICE_PRESHUTDOWN_INFO info{};
        DWORD size = 0;
        if (!::QueryServiceConfig2W(service.get(), SERVICE_CONFIG_PRESHUTDOWN_INFO,
                                    reinterpret_cast<BYTE*>(&info), sizeof info, &size)) {
            return 1;
        }
        std::printf("preshutdown=%lu\n", info.dwPreshutdownTimeout);
        return 0;
    }
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                sizeof status, &needed)) {
        return 1;
    }
    ::QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (needed == 0 || !::QueryServiceConfigW(service.get(), config, needed, &needed)) return 1;
    std::printf("state=%lu accepted=0x%lx pid=%lu start=%lu error=%lu path=%ls\n", status.dwCurrentState,
                status.dwControlsAccepted, status.dwProcessId, config->dwStartType, config->dwErrorControl,
                config->lpBinaryPathName);
    return 0;
}
