// The registry of the fake world: keys below HKEY_LOCAL_MACHINE in a map that
// tests inspect and make fail.
#include <cwctype>
#include <utility>

#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace fake {

// Each character is lower-cased with `towlower`, so "SOFTWARE\Foo" and "software\foo" fold to one
// map key. Value names are folded in the same way for comparison.
std::wstring foldedRegistryPath(std::wstring path) {
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towlower(c));
    return path;
}

// Returns null when no entry has the folded path.
RegistryKey* World::registryKey(const std::wstring& path) {
    auto found = registry.find(foldedRegistryPath(path));
    return found == registry.end() ? nullptr : &found->second;
}

// Every ancestor is made as well. For "A\B\C" the loop stops at the two backslashes, making "a"
// and "a\b" before "a\b\c". The first spelling a key is created with becomes its shown `path`, and
// later calls spelled in another case keep it.
RegistryKey& World::createRegistryKey(const std::wstring& path) {
    for (std::size_t slash = path.find(L'\\'); slash != std::wstring::npos;
         slash = path.find(L'\\', slash + 1)) {
        RegistryKey& above = registry[foldedRegistryPath(path.substr(0, slash))];
        // An empty `path` marks an entry that `registry[...]` has just inserted.
        if (above.path.empty()) above.path = path.substr(0, slash);
    }
    RegistryKey& key = registry[foldedRegistryPath(path)];
    if (key.path.empty()) key.path = path;
    return key;
}

// The values are keyed by the name as written, so a match without regard to case needs a linear
// scan that folds both sides. If names differ only in case, the first one found wins.
RegistryKey::Value* World::registryValue(const std::wstring& path, const std::wstring& name) {
    RegistryKey* key = registryKey(path);
    if (key == nullptr) return nullptr;
    for (auto& [valueName, value] : key->values) {
        if (foldedRegistryPath(valueName) == foldedRegistryPath(name)) return &value;
    }
    return nullptr;
}

// The key and its ancestors are created if missing. The value is stored under `name` exactly as
// spelled, so a name that differs only in case from an existing one adds a second entry instead of
// replacing it.
void World::setRegistryValue(const std::wstring& path, const std::wstring& name, RegistryKey::Value value) {
    createRegistryKey(path).values[name] = std::move(value);
}

}  // namespace fake

namespace platform {

uint32_t createProtectedKey(const std::wstring& path, const wchar_t* sddl) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::CreateProtectedKey, error)) return error;
    // The SDDL is set on a key that already exists too, replacing the one it had.
    world().createRegistryKey(path).sddl = sddl;
    return 0;
}

// If the vector holds a name twice, the later entry wins, because each assignment replaces the
// value under that exact name.
uint32_t writeRegistryValues(const std::wstring& path, const std::vector<RegistryValue>& values) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::WriteRegistryValues, error)) return error;
    fake::RegistryKey& key = world().createRegistryKey(path);
    for (const RegistryValue& value : values) {
        key.values[value.name] = fake::RegistryKey::Value{value.text, value.number, value.isNumber};
    }
    if (world().keepLog) world().timeline.push_back(L"registry " + path);
    return 0;
}

uint32_t readRegistryText(const std::wstring& path, const wchar_t* name, std::wstring& text) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::ReadRegistryText, error)) return error;
    const fake::RegistryKey::Value* value = world().registryValue(path, name);
    // A value that is a number or of another type gives the same 2 as a missing one, so callers
    // cannot tell the two apart.
    if (value == nullptr || value->isNumber || value->otherType != 0) return 2;  // missing, or not text
    text = value->text;
    return 0;
}

uint32_t readRegistryValue(const std::wstring& path, const wchar_t* name, RegistryData& data) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::ReadRegistryValue, error)) return error;
    const fake::RegistryKey::Value* value = world().registryValue(path, name);
    if (value == nullptr) return 2;
    // Reset first, so nothing from a previous use of `data` survives.
    data = RegistryData{};
    // `otherType` takes precedence over `isNumber`. Its texts are copied only for
    // `kRegistryTexts`; any other type comes back with just its type set.
    if (value->otherType != 0) {
        data.type = value->otherType;
        if (data.type == kRegistryTexts) data.texts = value->texts;
    } else if (value->isNumber) {
        data.type = kRegistryNumber;
        data.number = value->number;
    } else {
        data.type = kRegistryText;
        data.text = value->text;
    }
    return 0;
}

// A missing key counts as success. Every value whose name folds equal to a given name is removed,
// which includes spellings that differ only in case.
uint32_t deleteRegistryValues(const std::wstring& path, const std::vector<const wchar_t*>& names) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::DeleteRegistryValues, error)) return error;
    fake::RegistryKey* key = world().registryKey(path);
    if (key == nullptr) return 0;
    for (const wchar_t* name : names) {
        for (auto it = key->values.begin(); it != key->values.end();) {
            // `erase` returns the next iterator, which keeps the walk valid while entries are
            // removed.
            it = fake::foldedRegistryPath(it->first) == fake::foldedRegistryPath(name) ? key->values.erase(it)
                                                                                       : std::next(it);
        }
    }
    return 0;
}

// Only direct children are listed. For "A" with keys "a\b" and "a\b\c", the result is just "b",
// spelled as the child's stored path. `names` is cleared only once the key is known to exist, so
// on failure the caller's vector is left as it was.
uint32_t listRegistrySubkeys(const std::wstring& path, std::vector<std::wstring>& names) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::ListRegistrySubkeys, error)) return error;
    if (world().registryKey(path) == nullptr) return 2;
    // The trailing backslash stops a sibling such as "ab" from matching "a".
    const std::wstring prefix = fake::foldedRegistryPath(path) + L"\\";
    names.clear();
    for (const auto& [foldedPath, key] : world().registry) {
        if (foldedPath.compare(0, prefix.size(), prefix) != 0) continue;
        if (foldedPath.find(L'\\', prefix.size()) != std::wstring::npos) continue;
        names.push_back(key.path.substr(prefix.size()));
    }
    return 0;
}

uint32_t deleteRegistryTree(const std::wstring& path) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::DeleteRegistryTree, error)) return error;
    // The key is matched exactly and its descendants by "key\" as a prefix, so siblings such as
    // "ab" survive. A path that does not exist still returns 0.
    const std::wstring key = fake::foldedRegistryPath(path), below = key + L"\\";
    for (auto it = world().registry.begin(); it != world().registry.end();) {
        bool inside = it->first == key || it->first.compare(0, below.size(), below) == 0;
        it = inside ? world().registry.erase(it) : std::next(it);
    }
    return 0;
}

}  // namespace platform
