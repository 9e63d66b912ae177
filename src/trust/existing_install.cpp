#include "trust/existing_install.h"

#include "platform/platform.h"
#include "trust/installation_check.h"

namespace {

constexpr uint32_t kScManagerConnect = 0x0001;
constexpr uint32_t kServiceQueryConfig = 0x0001;
constexpr uint32_t kErrorServiceDoesNotExist = 1060;

std::wstring unreadable(const wchar_t* call, uint32_t error, ReadFailure* failure) {
    if (failure != nullptr) *failure = {call, error};
    return L"refused: error code " + std::to_wstring(error) + L" reading the installed service";
}

// The executable of a binary path as stored: within its quotes, or the whole
// path (the service stores its own quoted, without arguments).
std::wstring executableOf(const std::wstring& binaryPath) {
    if (!binaryPath.empty() && binaryPath[0] == L'"') return binaryPath.substr(1, binaryPath.find(L'"', 1) - 1);
    return binaryPath;
}

}  // namespace

std::optional<std::wstring> existingInstallRefusal(const wchar_t* serviceName, TrustedAccounts& trusted,
                                                   ReadFailure* failure) {
    platform::UniqueService scm;
    if (uint32_t error = platform::openSCManager(kScManagerConnect, scm))
        return unreadable(L"OpenSCManagerW", error, failure);
    platform::UniqueService service;
    if (uint32_t error = platform::openService(scm.get(), serviceName, kServiceQueryConfig, service)) {
        if (error == kErrorServiceDoesNotExist) return std::nullopt;  // nothing installed to keep
        return unreadable(L"OpenServiceW", error, failure);
    }
    std::wstring binaryPath;
    if (uint32_t failed = platform::queryServiceBinaryPath(service.get(), binaryPath))
        return unreadable(L"QueryServiceConfigW", failed, failure);
    std::optional<Refusal> refusal = installationRefusal(executableOf(binaryPath), trusted);
    if (!refusal) return std::nullopt;
    return refusal->text();
}
