#include "setup/entry_config.h"

#include "names/entry_settings.h"
#include "names/service_codes.h"

std::vector<SettingFailure> applyEntrySettings(platform::Handle service) {
    std::vector<SettingFailure> failures;
    // Without it a shutdown would cut a download.
    if (uint32_t error = platform::setPreshutdownTimeout(service, kPreshutdownTimeoutMs))
        failures.push_back({L"preshutdown time", error});
    // Without them a crash leaves the service stopped until the next boot.
    if (uint32_t error = platform::setFailureActions(service, kRecoveryResetSeconds, recoveryActions()))
        failures.push_back({L"recovery actions", error});
    if (uint32_t error = platform::setServiceDescription(service, kServiceDescription))
        failures.push_back({L"description", error});
    return failures;
}
