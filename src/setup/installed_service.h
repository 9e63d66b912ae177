// The installed service as an upgrade or a removal finds it, and its return
// when that upgrade or removal is rolled back. Windows Installer then makes
// the entry again from the old version's tables, which hold neither the path
// as the entry had it (in quotes) nor the settings made outside them (the
// preshutdown time, the recovery actions, the description): the rollback
// gives the entry back its path as read before, those settings, and its
// running state.
#pragma once

#include "setup/layer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "setup/entry_config.h"

struct InstalledService {
    bool running = false;
    std::wstring binaryPath;  // as the entry stores it: quotes and all
};

// Reads the entry of `serviceName`. 0 and `found` set when it is installed;
// 0 and `found` false when it is not; otherwise the error code, and `call`
// names the call that failed.
uint32_t readInstalledService(const wchar_t* serviceName, InstalledService& service, bool& found,
                              const wchar_t*& call);

// The text that carries it from before the transaction to its rollback (a
// custom action's data): "running " or "stopped ", then the binary path.
std::wstring toActionData(const InstalledService& service);
// False when `data` is not such a text.
bool fromActionData(const std::wstring& data, InstalledService& service);

struct ServiceRestore {
    bool entryFound = true;                // false: there is no entry to give it back to
    const wchar_t* call = nullptr;         // the call that failed, when one did
    uint32_t error = 0;                    // its error code
    std::vector<SettingFailure> settings;  // the settings that could not be made
};

// Gives the entry of `serviceName` back what `before` says and the settings of
// applyEntrySettings, and starts it when it ran. A missing entry (the old
// version was not brought back) is left as it is.
ServiceRestore restoreInstalledService(const wchar_t* serviceName, const InstalledService& before);
