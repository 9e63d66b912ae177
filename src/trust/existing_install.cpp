/*
 * Reads the installed service's executable from the SCM for the upgrade check. installedExecutable
 * opens the manager and the service with connect and query-config rights only. A service that does
 * not exist yields success with an empty path. existingInstallRefusal turns any read error into
 * refusal text and asks installationRefusal only for a nonempty path.
 */
#include "trust/existing_install.h"

#include "platform/platform.h"
#include "trust/installation_check.h"

namespace {

constexpr uint32_t kScManagerConnect = 0x0001;
constexpr uint32_t kServiceQueryConfig = 0x0001;
constexpr uint32_t kErrorServiceDoesNotExist = 1060;

// The executable of a binary path as stored: within its quotes, or the whole
// path (the service stores its own quoted, without arguments).
std::wstring executableOf(const std::wstring& binaryPath) {
    // "\"C:\\a b\\s.exe\" -x" gives C:\a b\s.exe; with no closing quote, find gives npos and
    // substr takes the rest.
    if (!binaryPath.empty() && binaryPath[0] == L'"') return binaryPath.substr(1, binaryPath.find(L'"', 1) - 1);
    return binaryPath;
}

}  // namespace

uint32_t installedExecutable(const wchar_t* serviceName, std::wstring& executable, ReadFailure* failure) {
    // Cleared first, so a failure or a missing service leaves it empty.
    executable.clear();
    auto failed = [failure](const wchar_t* call, uint32_t error) {
        if (failure != nullptr) *failure = {call, error};
        return error;
    };
    platform::UniqueService scm;
    if (uint32_t error = platform::openSCManager(kScManagerConnect, scm))
        return failed(L"OpenSCManagerW", error);
    platform::UniqueService service;
    if (uint32_t error = platform::openService(scm.get(), serviceName, kServiceQueryConfig, service)) {
        // Error 1060 returns success without touching `*failure`: an empty path marks no service,
        // not an error.
        if (error == kErrorServiceDoesNotExist) return 0;  // nothing installed
        return failed(L"OpenServiceW", error);
    }
    std::wstring binaryPath;
    if (uint32_t queried = platform::queryServiceBinaryPath(service.get(), binaryPath))
        return failed(L"QueryServiceConfigW", queried);
    executable = executableOf(binaryPath);
    return 0;
}

std::optional<std::wstring> existingInstallRefusal(const wchar_t* serviceName, TrustedAccounts& trusted,
                                                   ReadFailure* failure) {
    std::wstring executable;
    if (uint32_t error = installedExecutable(serviceName, executable, failure))
        return L"refused: error code " + std::to_wstring(error) + L" reading the installed service";
    if (executable.empty()) return std::nullopt;  // nothing installed to keep
    std::optional<Refusal> refusal = installationRefusal(executable, trusted);
    if (!refusal) return std::nullopt;
    return refusal->text();
}
