// The MSI's check before an upgrade: the installed service's installation
// under the folder rule, so a refused upgrade keeps the old version.
#pragma once

#include "trust/layer.h"

#include <cstdint>
#include <optional>
#include <string>

#include "trust/trusted_accounts.h"

// Why an upgrade over the installed service named `serviceName` must not go
// on: the folder rule refuses its installation, or the entry cannot be read
// (an upgrade never goes on without knowing what it replaces). None when the
// rule passes or no such service is installed.
// When the entry cannot be read, `*failure` (when given) names the call that
// failed and its error code, for the installer's log.
struct ReadFailure {
    const wchar_t* call = nullptr;
    uint32_t error = 0;
};
std::optional<std::wstring> existingInstallRefusal(const wchar_t* serviceName, TrustedAccounts& trusted,
                                                   ReadFailure* failure = nullptr);
