#include "trust/folder_rule.h"

namespace {

struct WellKnown {
    const wchar_t* sid;
    const wchar_t* name;
};

const WellKnown kWellKnown[] = {
    {L"S-1-1-0", L"Everyone"},
    {L"S-1-3-0", L"CREATOR OWNER"},
    {L"S-1-3-1", L"CREATOR GROUP"},
    {L"S-1-3-4", L"OWNER RIGHTS"},
    {L"S-1-5-2", L"NETWORK"},
    {L"S-1-5-4", L"INTERACTIVE"},
    {L"S-1-5-6", L"SERVICE"},
    {L"S-1-5-7", L"ANONYMOUS LOGON"},
    {L"S-1-5-11", L"Authenticated Users"},
    {L"S-1-5-15", L"This Organization"},
    {L"S-1-5-18", L"SYSTEM"},
    {L"S-1-5-19", L"LOCAL SERVICE"},
    {L"S-1-5-20", L"NETWORK SERVICE"},
    {L"S-1-5-32-544", L"Administrators"},
    {L"S-1-5-32-545", L"Users"},
    {L"S-1-5-32-546", L"Guests"},
    {L"S-1-5-32-547", L"Power Users"},
    {L"S-1-5-32-551", L"Backup Operators"},
    {L"S-1-5-32-555", L"Remote Desktop Users"},
    {L"S-1-5-113", L"Local account"},
    {L"S-1-5-114", L"Local account and member of Administrators group"},
    {L"S-1-15-2-1", L"ALL APPLICATION PACKAGES"},
    {L"S-1-15-2-2", L"ALL RESTRICTED APPLICATION PACKAGES"},
    {L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", L"TrustedInstaller"},
};

// Entry types that grant: allowed, allowed compound, allowed object, allowed
// callback, allowed callback object.
bool grants(uint8_t type) { return type == 0 || type == 4 || type == 5 || type == 9 || type == 11; }
// Entry types that deny: denied, denied object, denied callback, denied callback object.
bool denies(uint8_t type) { return type == 1 || type == 6 || type == 10 || type == 12; }

const wchar_t kOwnerRights[] = L"S-1-3-4";

// CREATOR OWNER, CREATOR GROUP, CREATOR OWNER SERVER, CREATOR GROUP SERVER:
// placeholders that inheritance replaces. No token holds them, so an entry
// for one on the object itself grants nobody anything.
bool isCreatorPlaceholder(const std::wstring& sid) {
    return sid == L"S-1-3-0" || sid == L"S-1-3-1" || sid == L"S-1-3-2" || sid == L"S-1-3-3";
}

// Whether the trustee `sid` of an entry holding `owner`'s object is trusted:
// OWNER RIGHTS grants the object's owner, the creator placeholders grant nobody.
bool trustee(const std::wstring& sid, const std::wstring& owner, TrustedAccounts& trusted) {
    if (isCreatorPlaceholder(sid)) return true;
    return trusted.trusts(sid == kOwnerRights ? owner : sid);
}

// The entry's untrusted trustee, or empty when every trustee it names is trusted.
std::wstring untrustedTrustee(const platform::AccessEntry& entry, const std::wstring& owner,
                              TrustedAccounts& trusted) {
    if (!trustee(entry.sid, owner, trusted)) return entry.sid;
    if (!entry.clientSid.empty() && !trustee(entry.clientSid, owner, trusted)) return entry.clientSid;
    return {};
}

}  // namespace

std::wstring accountName(const std::wstring& sid) {
    for (const WellKnown& account : kWellKnown) {
        if (sid == account.sid) return account.name;
    }
    // The SID stays beside the name: two accounts may share a name across
    // domains, and a name alone cannot be looked up in every tool.
    std::wstring name;
    if (platform::lookupAccountSid(sid, name) == 0 && !name.empty()) return name + L" (" + sid + L")";
    return sid;
}

std::wstring whoMayChange(const platform::Security& security, uint32_t rightsAsked, TrustedAccounts& trusted) {
    // An owner may always rewrite the DACL.
    if (security.owner.empty()) return L"owner";
    if (!trusted.trusts(security.owner)) return L"owner " + accountName(security.owner);
    if (!security.dacl.present) return accountName(L"S-1-1-0");
    for (const platform::AccessEntry& entry : security.dacl.entries) {
        if (denies(entry.type)) continue;
        if (!grants(entry.type)) return L"an entry of type " + std::to_wstring(entry.type);
        if (entry.inheritOnly || (entry.mask & rightsAsked) == 0) continue;
        if (entry.sid.empty())
            return L"an entry of type " + std::to_wstring(entry.type) + L" without a trustee";
        std::wstring untrusted = untrustedTrustee(entry, security.owner, trusted);
        if (!untrusted.empty()) return accountName(untrusted);
    }
    return {};
}
