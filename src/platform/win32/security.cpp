// The DACL of a file or folder, read as a list of plain entries so the rule
// about who may change the service's files stays in the portable core.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/platform.h"

namespace platform {

namespace {

void freeLocal(void* block) { ::LocalFree(block); }
using UniqueLocal = UniqueResource<void*, freeLocal>;

std::wstring sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    UniqueLocal owner(text);
    return text;
}

// A path as long as MAX_PATH or longer is handed over in its "\\?\" form, which
// has no length limit: the service's own folder may be that deep.
std::wstring withoutLengthLimit(const std::wstring& path) {
    if (path.size() < MAX_PATH || path.rfind(L"\\\\?\\", 0) == 0) return path;
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

}  // namespace

uint32_t readDacl(const std::wstring& path, Dacl& dacl) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD status =
        ::GetNamedSecurityInfoW(withoutLengthLimit(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &acl, nullptr, &descriptor);
    if (status != ERROR_SUCCESS) return status;
    UniqueLocal owner(descriptor);  // `acl` points into it
    dacl = Dacl{};
    if (acl == nullptr) {
        dacl.present = false;
        return 0;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace)) return ::GetLastError();
        const ACE_HEADER* header = static_cast<const ACE_HEADER*>(ace);
        AccessEntry entry;
        entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            const ACCESS_ALLOWED_ACE* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            entry.allowed = true;
            entry.mask = allowed->Mask;
            entry.sid = sidText(const_cast<DWORD*>(&allowed->SidStart));
        }
        dacl.entries.push_back(entry);
    }
    return 0;
}

}  // namespace platform
