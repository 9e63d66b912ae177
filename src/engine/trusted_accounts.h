// The accounts the folder rule trusts to change what the service runs as
// LocalSystem: SYSTEM, Administrators, TrustedInstaller, and the members of
// the local Administrators group.
#pragma once

#include <string>
#include <vector>

struct TrustedAccounts {
    // The group's members as string SIDs, read the first time an account
    // outside the three above is asked about (most paths never need them).
    bool membersRead = false;
    std::vector<std::wstring> members;

    // True for SYSTEM, Administrators, TrustedInstaller and a member of the
    // local Administrators group. A member that could not be looked up is
    // not trusted.
    bool trusts(const std::wstring& sid);
    // Reads the members: as SIDs first; only when that gives none (as under
    // Wine), by name, each name looked up.
    void readMembers();
};
