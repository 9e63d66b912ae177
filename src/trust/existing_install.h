// The MSI's check before an upgrade: the installed service's installation
// under the folder rule, so a refused upgrade keeps the old version.
#pragma once

#include "trust/layer.h"

#include <cstdint>
#include <optional>
#include <string>

#include "trust/trusted_accounts.h"

// The executable of the installed service named `serviceName`, unquoted, as
// the SCM has it: 0 and the path, 0 and an empty path when no such service is
// installed, otherwise the error code (and `*failure`, when given, names the
// call that failed).
struct ReadFailure {
    const wchar_t* call = nullptr;
    uint32_t error = 0;
};
uint32_t installedExecutable(const wchar_t* serviceName, std::wstring& executable,
                             ReadFailure* failure = nullptr);

// Why an upgrade over the installed service named `serviceName` must not go
// on: the folder rule refuses its installation, or the entry cannot be read
// (an upgrade never goes on without knowing what it replaces). None when the
// rule passes or no such service is installed.
// When the entry cannot be read, `*failure` (when given) names the call that
// failed and its error code, for the installer's log.
std::optional<std::wstring> existingInstallRefusal(const wchar_t* serviceName, TrustedAccounts& trusted,
                                                   ReadFailure* failure = nullptr);
