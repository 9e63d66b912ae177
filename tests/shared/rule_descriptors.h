// Descriptors as SDDL strings with how the folder rule judges them, read by
// the native tests (through their own small SDDL reader) and by the Windows
// tests (through the system's): the same rows in both tiers show that the
// native reader reads them as the system does.
#pragma once

#include <cstdint>

namespace rule_descriptors {

constexpr uint32_t kAnyWrite = 0;   // judged as the install folder (every write-type right)
constexpr uint32_t kReplacing = 1;  // judged as a folder above it (what replaces what it holds)

struct Row {
    const char* what;
    const wchar_t* sddl;
    uint32_t as;         // kAnyWrite or kReplacing
    const wchar_t* who;  // "": nobody outside the trusted accounts may change it
};

// S-1-5-21-1-2-3-500 is a member of the Administrators group in these rows;
// S-1-5-21-1-2-3-1001 is not.
inline const Row kRows[] = {
    // Windows' own descriptors (Windows 10 and 11), judged as before.
    {"C:\\ above the install folder",
     L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
     L"D:(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;0xe0010000;;;AU)(A;;0x4;;;AU)",
     kReplacing, L""},
    {"C:\\Program Files above the install folder",
     L"O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"
     L"D:(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
     L"(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
     L"(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
     L"(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;S-1-15-2-1)(A;OICIIO;GXGR;;;S-1-15-2-1)"
     L"(A;;0x1200a9;;;S-1-15-2-2)(A;OICIIO;GXGR;;;S-1-15-2-2)",
     kReplacing, L""},
    {"C:\\ProgramData above the install folder",
     L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x100116;;;BU)",
     kReplacing, L""},
    // Users may add files and folders to it: no install folder.
    {"C:\\ProgramData as the install folder",
     L"O:SYD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x100116;;;BU)",
     kAnyWrite, L"Users"},
    // Creator placeholders on the object itself grant no account anything
    // (icacls /grant "CREATOR OWNER":(OI)(CI)F makes such an entry).
    {"CREATOR OWNER, effective and inherited", L"O:BAD:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;CO)",
     kAnyWrite, L""},
    {"CREATOR GROUP, effective", L"O:BAD:(A;;FA;;;SY)(A;;FA;;;CG)", kAnyWrite, L""},
    {"CREATOR OWNER SERVER and CREATOR GROUP SERVER, effective", L"O:BAD:(A;;FA;;;S-1-3-2)(A;;FA;;;S-1-3-3)",
     kAnyWrite, L""},
    // OWNER RIGHTS grants the owner: judged as the owner.
    {"OWNER RIGHTS, owned by Administrators", L"O:BAD:(A;;FA;;;SY)(A;;FA;;;S-1-3-4)", kAnyWrite, L""},
    {"OWNER RIGHTS, owned by an administrator", L"O:S-1-5-21-1-2-3-500D:(A;;FA;;;S-1-3-4)", kAnyWrite, L""},
    {"OWNER RIGHTS, owned by a user", L"O:S-1-5-21-1-2-3-1001D:(A;;0x40000;;;S-1-3-4)", kAnyWrite,
     L"owner S-1-5-21-1-2-3-1001"},
    // Other accounts still count.
    {"Authenticated Users may modify", L"O:BAD:(A;OICI;FA;;;BA)(A;OICIID;0x1301bf;;;AU)", kAnyWrite,
     L"Authenticated Users"},
    {"a user may delete", L"O:BAD:(A;;FA;;;BA)(A;;0x10000;;;S-1-5-21-1-2-3-1001)", kReplacing,
     L"S-1-5-21-1-2-3-1001"},
};

}  // namespace rule_descriptors
