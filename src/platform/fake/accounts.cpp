// The fake world's local Administrators group and account names.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace {

// Returned by both account lookups below when the world's map has no entry for the name or SID;
// the output is then left untouched.
constexpr uint32_t kErrorNoSuchMember = 1332;
constexpr uint32_t kErrorInvalidLevel = 124;
constexpr uint32_t kGroupNotFound = 2220;

}  // namespace

namespace platform {

// Only the built-in Administrators group SID is known here. Level 0 gives the members' SIDs and
// level 3 their names, each copied over `members` to replace what it held; an injected failure is
// checked before the SID or the level.
uint32_t localGroupMembers(const wchar_t* groupSid, uint32_t level, std::vector<std::wstring>& members) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::LocalGroupMembers, error)) return error;
    if (std::wstring(groupSid) != L"S-1-5-32-544") return kGroupNotFound;
    if (level != 0 && level != 3) return kErrorInvalidLevel;
    members = level == 0 ? w.administratorSids : w.administratorNames;
    return 0;
}

uint32_t lookupAccountName(const std::wstring& name, std::wstring& sid) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::LookupAccountName, error)) return error;
    auto found = w.accountSids.find(name);
    if (found == w.accountSids.end()) return kErrorNoSuchMember;
    sid = found->second;
    return 0;
}

// The reverse of lookupAccountName, but over its own map, accountNames, so a test must fill both
// maps for a round trip.
uint32_t lookupAccountSid(const std::wstring& sid, std::wstring& name) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (w.shouldFail(Call::LookupAccountSid, error)) return error;
    auto found = w.accountNames.find(sid);
    if (found == w.accountNames.end()) return kErrorNoSuchMember;
    name = found->second;
    return 0;
}

}  // namespace platform
