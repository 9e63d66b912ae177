// Keys and values of the fake world's registry copied whole, and empty keys
// removed.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

// The source must exist, otherwise 2 is returned. Each copy's path is `to` plus what follows
// `from`: copying "A\B" to "C" turns "A\B\X" into "C\X". Copied values overwrite ones with the
// same name at the target, and the target's other values stay.
uint32_t copyRegistryTree(const std::wstring& from, const std::wstring& to) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::CopyRegistryTree, error)) return error;
    if (world().registryKey(from) == nullptr) return 2;
    const std::wstring key = fake::foldedRegistryPath(from), below = key + L"\\";
    // Copied first, then written: the target may lie below the source.
    std::vector<fake::RegistryKey> copies;
    for (const auto& [foldedPath, source] : world().registry) {
        if (foldedPath != key && foldedPath.compare(0, below.size(), below) != 0) continue;
        fake::RegistryKey copy = source;
        copy.path = to + source.path.substr(from.size());
        copy.sddl.clear();  // security is not copied: the target's keys inherit theirs
        copies.push_back(copy);
    }
    for (const fake::RegistryKey& copy : copies) {
        fake::RegistryKey& target = world().createRegistryKey(copy.path);
        for (const auto& [name, value] : copy.values) target.values[name] = value;
    }
    return 0;
}

// Names that are missing at the source are skipped. The target key is created only when at least
// one value is copied.
uint32_t copyRegistryValues(const std::wstring& from, const std::wstring& to,
                            const std::vector<const wchar_t*>& names) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::CopyRegistryValues, error)) return error;
    for (const wchar_t* name : names) {
        const fake::RegistryKey::Value* value = world().registryValue(from, name);
        if (value != nullptr) world().setRegistryValue(to, name, *value);
    }
    return 0;
}

// A key is removed only when it has no values and no subkeys. A missing key, or one that is not
// empty, returns 0 with nothing changed.
uint32_t deleteEmptyRegistryKey(const std::wstring& path) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::DeleteEmptyRegistryKey, error)) return error;
    const fake::RegistryKey* key = world().registryKey(path);
    if (key == nullptr || !key->values.empty()) return 0;
    // A key's subkeys start with its folded path plus a backslash, so any such entry keeps the
    // key.
    const std::wstring below = fake::foldedRegistryPath(path) + L"\\";
    for (const auto& entry : world().registry) {
        if (entry.first.compare(0, below.size(), below) == 0) return 0;
    }
    world().registry.erase(fake::foldedRegistryPath(path));
    return 0;
}

}  // namespace platform
