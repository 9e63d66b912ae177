/*
 * Decides whether a SID may change what the service runs. Three fixed SIDs are compared first, and
 * only on a miss are the local Administrators group's members read, once per object. Read failures
 * wait in `problems` until reportProblems logs them and clears them.
 */
#include "trust/trusted_accounts.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

const wchar_t kAdministrators[] = L"S-1-5-32-544";
const wchar_t* const kAlwaysTrusted[] = {
    L"S-1-5-18",  // SYSTEM
    kAdministrators,
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",  // TrustedInstaller
};

}  // namespace

bool TrustedAccounts::trusts(const std::wstring& sid) {
    for (const wchar_t* trusted : kAlwaysTrusted) {
        if (sid == trusted) return true;
    }
    // readMembers sets membersRead before anything can fail, so a failed read is not retried.
    // Later calls answer from whatever members were gathered.
    if (!membersRead) readMembers();
    return std::find(members.begin(), members.end(), sid) != members.end();
}

void TrustedAccounts::readMembers() {
    membersRead = true;
    members.clear();
    // A read that fails or gives no SIDs falls back to names. A name that cannot be looked up is
    // skipped, so that account stays untrusted.
    if (platform::localGroupMembers(kAdministrators, 0, members) == 0 && !members.empty()) return;
    members.clear();
    std::vector<std::wstring> names;
    wchar_t text[kEventTextSize];
    if (uint32_t error = platform::localGroupMembers(kAdministrators, 3, names)) {
        formatEventText(text, L"error code %d reading the members of the Administrators group",
                        {static_cast<int32_t>(error)});
        problems.push_back(text);
        return;
    }
    for (const std::wstring& name : names) {
        std::wstring sid;
        if (uint32_t error = platform::lookupAccountName(name, sid)) {
            formatEventText(text, L"error code %d looking up %s, a member of the Administrators group",
                            {static_cast<int32_t>(error), name});
            problems.push_back(text);
            continue;
        }
        members.push_back(sid);
    }
}

void TrustedAccounts::reportProblems(EventSource& log) {
    for (const std::wstring& problem : problems) reportEvent(log, EventType::Error, L"%s", {problem});
    // Clearing keeps a later report through the same object from repeating these texts.
    problems.clear();
}
