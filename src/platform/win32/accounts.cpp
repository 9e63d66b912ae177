// Local group members and account names: who counts as an administrator.
#include <windows.h>
#include <lm.h>
#include <sddl.h>

#include "platform/platform.h"
#include "platform/win32/security_descriptor.h"

namespace platform {

using win32::sidText;
using win32::UniqueLocal;
using win32::UniqueNetBuffer;

namespace {

// The group's name in the system's language ("Administrators", "Administratoren").
uint32_t groupName(const wchar_t* groupSid, std::wstring& name) {
    // The owner LocalFrees the converted SID on every return below, the lookup's failure included.
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(groupSid, &sid)) return ::GetLastError();
    UniqueLocal owner(sid);
    // A name longer than these fixed buffers makes the lookup fail, and that error is returned.
    wchar_t account[256], domain[256];
    DWORD accountSize = 256, domainSize = 256;
    SID_NAME_USE use;
    if (!::LookupAccountSidW(nullptr, sid, account, &accountSize, domain, &domainSize, &use)) {
        return ::GetLastError();
    }
    // Only the account part is kept: the bare group name is what NetLocalGroupGetMembers below is
    // given.
    name = account;
    return 0;
}

}  // namespace

uint32_t localGroupMembers(const wchar_t* groupSid, uint32_t level, std::vector<std::wstring>& members) {
    // Only levels 0 (SIDs) and 3 (domain\name) are accepted, because the loop below reads the
    // buffer as one of those two record types.
    if (level != 0 && level != 3) return ERROR_INVALID_LEVEL;
    std::wstring name;
    if (uint32_t error = groupName(groupSid, name)) return error;
    // Cleared only once the group name has resolved, so a failed lookup leaves the list untouched;
    // a failure while paging leaves it partly filled.
    members.clear();
    DWORD_PTR resume = 0;
    NET_API_STATUS status;
    do {
        BYTE* buffer = nullptr;
        DWORD read = 0, total = 0;
        // resume keeps the position between calls; ERROR_MORE_DATA means more entries remain, and
        // the loop calls again.
        status = ::NetLocalGroupGetMembers(nullptr, name.c_str(), level, &buffer, MAX_PREFERRED_LENGTH, &read,
                                           &total, &resume);
        // The owner frees each page at the end of its pass, including the pass that returns an
        // error.
        UniqueNetBuffer owner(buffer);
        if (status != NERR_Success && status != ERROR_MORE_DATA) return status;
        for (DWORD i = 0; i < read; ++i) {
            if (level == 0) {
                members.push_back(sidText(reinterpret_cast<LOCALGROUP_MEMBERS_INFO_0*>(buffer)[i].lgrmi0_sid));
            } else {
                members.push_back(reinterpret_cast<LOCALGROUP_MEMBERS_INFO_3*>(buffer)[i].lgrmi3_domainandname);
            }
        }
    } while (status == ERROR_MORE_DATA);
    return 0;
}

uint32_t lookupAccountName(const std::wstring& name, std::wstring& sid) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof buffer;
    wchar_t domain[256];
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (!::LookupAccountNameW(nullptr, name.c_str(), buffer, &sidSize, domain, &domainSize, &use)) {
        return ::GetLastError();
    }
    sid = sidText(buffer);
    // An empty text counts as ERROR_INVALID_SID, so 0 is returned only together with a SID.
    return sid.empty() ? ERROR_INVALID_SID : 0;
}

uint32_t lookupAccountSid(const std::wstring& sidString, std::wstring& name) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(sidString.c_str(), &sid)) return ::GetLastError();
    UniqueLocal owner(sid);
    // Two attempts: 256 characters each, then the sizes that the failed call reported.
    std::wstring account(256, L'\0'), domain(256, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD accountSize = static_cast<DWORD>(account.size()), domainSize = static_cast<DWORD>(domain.size());
        SID_NAME_USE use;
        if (::LookupAccountSidW(nullptr, sid, account.data(), &accountSize, domain.data(), &domainSize, &use)) {
            account.resize(accountSize);
            domain.resize(domainSize);
            name = domain;
            // Domain "BUILTIN" and account "Administrators" give "BUILTIN\Administrators"; an
            // empty domain leaves the bare account name.
            if (!name.empty()) name += L'\\';
            name += account;
            return 0;
        }
        DWORD error = ::GetLastError();
        // The sizes asked for include the terminator.
        if (error != ERROR_INSUFFICIENT_BUFFER) return error;
        account.assign(accountSize, L'\0');
        domain.assign(domainSize, L'\0');
    }
    return ERROR_INSUFFICIENT_BUFFER;
}

}  // namespace platform
