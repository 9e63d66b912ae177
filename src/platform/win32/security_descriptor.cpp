#include "platform/win32/security_descriptor.h"

#include <sddl.h>

#include <cstring>

namespace platform::win32 {

std::wstring sidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return {};
    UniqueLocal owner(text);
    return text;
}

namespace {

// Where an entry of each layout keeps its trustee, counted from the entry's
// start: after the header and the mask for most; after the object flags and
// the GUIDs they announce for object entries; after the compound type for a
// compound entry (whose client's SID follows the server's).
bool isObjectType(uint8_t type) {
    switch (type) {
        case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_OBJECT_ACE_TYPE:
        case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
        case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_AUDIT_CALLBACK_OBJECT_ACE_TYPE:
        case SYSTEM_ALARM_CALLBACK_OBJECT_ACE_TYPE:
            return true;
        default:
            return false;
    }
}

constexpr uint8_t kCompoundType = 4;    // ACCESS_ALLOWED_COMPOUND_ACE_TYPE
constexpr uint8_t kLastKnownType = 21;  // SYSTEM_ACCESS_FILTER_ACE_TYPE

// The SID at `offset` of the entry, when it lies wholly inside the entry.
bool sidAt(const BYTE* ace, std::size_t aceSize, std::size_t offset, std::wstring& sid, std::size_t& end) {
    // The fixed part of a SID: revision, count, authority (8 bytes).
    if (offset + 8 > aceSize) return false;
    const BYTE* start = ace + offset;
    std::size_t length = 8 + 4 * static_cast<std::size_t>(start[1]);
    if (offset + length > aceSize || !::IsValidSid(const_cast<BYTE*>(start))) return false;
    sid = sidText(const_cast<BYTE*>(start));
    end = offset + length;
    return !sid.empty();
}

bool readEntry(const BYTE* ace, AccessEntry& entry) {
    const ACE_HEADER* header = reinterpret_cast<const ACE_HEADER*>(ace);
    std::size_t size = header->AceSize;
    entry.type = header->AceType;
    entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
    if (size < 8) return false;
    std::memcpy(&entry.mask, ace + 4, sizeof entry.mask);
    // A type this side does not know keeps no trustee: the rule refuses it anyway.
    if (entry.type > kLastKnownType) return true;
    std::size_t offset = 8, end = 0;
    if (isObjectType(entry.type)) {
        if (size < 12) return false;
        DWORD flags;
        std::memcpy(&flags, ace + 8, sizeof flags);
        offset = 12;
        if (flags & ACE_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
        if (flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) offset += sizeof(GUID);
    } else if (entry.type == kCompoundType) {
        offset = 12;  // after the compound type and a reserved word
    }
    if (!sidAt(ace, size, offset, entry.sid, end)) return false;
    if (entry.type == kCompoundType && !sidAt(ace, size, end, entry.clientSid, end)) return false;
    return true;
}

}  // namespace

uint32_t describeSecurity(PSECURITY_DESCRIPTOR descriptor, Security& security) {
    security = Security{};
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) return ::GetLastError();
    if (owner != nullptr) security.owner = sidText(owner);

    BOOL present = FALSE;
    PACL acl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) return ::GetLastError();
    // No DACL at all and a NULL DACL alike let everyone do everything.
    if (!present || acl == nullptr) {
        security.dacl.present = false;
        return 0;
    }
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(acl, i, &ace)) return ::GetLastError();
        AccessEntry entry;
        if (!readEntry(static_cast<const BYTE*>(ace), entry)) return ERROR_INVALID_ACL;
        security.dacl.entries.push_back(entry);
    }
    return 0;
}

}  // namespace platform::win32
