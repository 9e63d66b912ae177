// The accounts the folder rule trusts to change what the service runs as
// LocalSystem: SYSTEM, Administrators, TrustedInstaller, and the members of
// the local Administrators group.
#pragma once

#include "trust/layer.h"

#include <string>
#include <vector>

#include "eventlog/event_log.h"

struct TrustedAccounts {
    // The group's members as string SIDs, read the first time an account
    // outside the three above is asked about (most paths never need them).
    bool membersRead = false;
    std::vector<std::wstring> members;
    // What kept a member from being known, one record text each ("error code
    // N reading the members of the Administrators group"): a refusal that
    // follows may name an administrator only because of it.
    std::vector<std::wstring> problems = {};

    // True for SYSTEM, Administrators, TrustedInstaller and a member of the
    // local Administrators group. A member that could not be looked up is
    // not trusted.
    bool trusts(const std::wstring& sid);
    // Reads the members: as SIDs first; only when that gives none (as under
    // Wine), by name, each name looked up. A failed read by name and a failed
    // lookup each leave a text in `problems`.
    void readMembers();
    // Writes each text of `problems` as an error record, then forgets them.
    void reportProblems(EventSource& log);
};
