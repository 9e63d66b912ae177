// The real file-security and account steps: security descriptors turned into
// owners and entries (from SDDL strings and from entries laid out by hand); the
// security of real paths, where they resolve, and who counts as an
// administrator.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/security_descriptor.h"
#include "rule_descriptors.h"
#include "system_skips.h"
#include "trust/folder_rule.h"
#include "trust/installation_check.h"
#include "win_test_support.h"

namespace {

// ---- Descriptors made in memory ------------------------------------------------

using platform::win32::UniqueLocal;

// The security an SDDL string describes, as the service reads it.
platform::Security fromSddl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        << GetLastError();
    UniqueLocal owner(descriptor);
    platform::Security security;
    EXPECT_EQ(platform::win32::describeSecurity(descriptor, security), 0u);
    return security;
}

// The security of a descriptor owned by Administrators with `acl` as its DACL
// (null: a NULL DACL), as the service reads it.
platform::Security withDacl(PACL acl) {
    SECURITY_DESCRIPTOR descriptor;
    EXPECT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    PSID admins = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-544", &admins));
    UniqueLocal owner(admins);
    EXPECT_TRUE(SetSecurityDescriptorOwner(&descriptor, admins, FALSE));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE));
    platform::Security security;
    EXPECT_EQ(platform::win32::describeSecurity(&descriptor, security), 0u);
    return security;
}

std::wstring whoMayChange(const platform::Security& security) {
    TrustedAccounts trusted{true, {}};
    return whoMayChange(security, rights::kWriteType, trusted);
}

TEST(SecurityDescriptor, InheritedEntriesApplyAndInheritOnlyEntriesDoNot) {
    // Users' inherited entry applies to the object; Everyone's is only for children.
    platform::Security security = fromSddl(L"O:BAD:(A;OICIIO;FA;;;WD)(A;ID;0x1301bf;;;BU)");
    ASSERT_EQ(security.dacl.entries.size(), 2u);
    EXPECT_TRUE(security.dacl.entries[0].inheritOnly);
    EXPECT_FALSE(security.dacl.entries[1].inheritOnly);
    EXPECT_EQ(security.dacl.entries[1].mask, 0x1301BFu);
    EXPECT_EQ(whoMayChange(security), L"Users");
    EXPECT_EQ(whoMayChange(fromSddl(L"O:BAD:(A;OICIIO;FA;;;WD)(A;OICIID;FA;;;SY)")), L"");
}

TEST(SecurityDescriptor, DescriptorsAsWindowsWritesThemAreJudgedAsAdministratorsExpect) {
    // The rows the native tests read with their own reader, read by the system's.
    for (const rule_descriptors::Row& row : rule_descriptors::kRows) {
        TrustedAccounts trusted{true, {L"S-1-5-21-1-2-3-500"}};
        uint32_t rightsAsked =
            row.as == rule_descriptors::kAnyWrite ? rights::kWriteType : rights::kReplaceFolder;
        EXPECT_EQ(whoMayChange(fromSddl(row.sddl), rightsAsked, trusted), row.who) << row.what;
    }
}

TEST(SecurityDescriptor, NoDaclOrANullDaclGrantsEveryoneAndAnEmptyOneNobody) {
    platform::Security absent = fromSddl(L"O:BA");
    EXPECT_FALSE(absent.dacl.present);
    EXPECT_EQ(whoMayChange(absent), L"Everyone");

    // A NULL DACL, present but without a list (Wine's SDDL reader makes an empty
    // list of "NO_ACCESS_CONTROL", so it is set by hand).
    platform::Security null = withDacl(nullptr);
    EXPECT_FALSE(null.dacl.present);
    EXPECT_EQ(null.owner, L"S-1-5-32-544");
    EXPECT_EQ(whoMayChange(null), L"Everyone");

    platform::Security empty = fromSddl(L"O:BAD:");
    EXPECT_TRUE(empty.dacl.present);
    EXPECT_TRUE(empty.dacl.entries.empty());
    EXPECT_EQ(whoMayChange(empty), L"");
}

TEST(SecurityDescriptor, DenyEntriesAreReadAsDenialsAndOtherTypesAsTheyAre) {
    platform::Security deny = fromSddl(L"O:BAD:(D;;FA;;;WD)(A;;FA;;;SY)");
    ASSERT_EQ(deny.dacl.entries.size(), 2u);
    EXPECT_EQ(deny.dacl.entries[0].type, 1);
    EXPECT_EQ(deny.dacl.entries[0].sid, L"S-1-1-0");
    EXPECT_EQ(deny.dacl.entries[1].type, 0);
    EXPECT_EQ(whoMayChange(deny), L"");
    // An audit entry has no place in a DACL: refused.
    EXPECT_EQ(whoMayChange(fromSddl(L"O:BAD:(AU;SA;FA;;;WD)")), L"an entry of type 2");
}

TEST(SecurityDescriptor, TheOwnerIsRead) {
    platform::Security user = fromSddl(L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)");
    EXPECT_EQ(user.owner, L"S-1-5-21-1-2-3-1001");
    EXPECT_EQ(whoMayChange(user), L"owner S-1-5-21-1-2-3-1001");
    EXPECT_EQ(fromSddl(L"O:SYD:(A;;FA;;;SY)").owner, L"S-1-5-18");
    platform::Security none = fromSddl(L"D:(A;;FA;;;SY)");
    EXPECT_EQ(none.owner, L"");
    EXPECT_EQ(whoMayChange(none), L"owner");
}

// Entries of the types Wine's SDDL reader does not take, laid out byte by byte
// as the system stores them: header, mask, then the type's own fields.
class RawEntries {
public:
    RawEntries() : acl_(4096) {
        EXPECT_TRUE(InitializeAcl(acl(), static_cast<DWORD>(acl_.size()), ACL_REVISION_DS));
    }

    // `fields` follow the mask; `trailing` (a callback's data) follows the SIDs.
    void add(BYTE type, uint32_t mask, const std::vector<BYTE>& fields, const std::vector<const wchar_t*>& sids,
             size_t trailing = 0) {
        std::vector<BYTE> ace(8);
        ace[0] = type;
        std::memcpy(&ace[4], &mask, 4);
        ace.insert(ace.end(), fields.begin(), fields.end());
        for (const wchar_t* text : sids) {
            PSID sid = nullptr;
            ASSERT_TRUE(ConvertStringSidToSidW(text, &sid));
            UniqueLocal owner(sid);
            const BYTE* bytes = static_cast<const BYTE*>(sid);
            ace.insert(ace.end(), bytes, bytes + GetLengthSid(sid));
        }
        ace.resize(ace.size() + trailing, 0xAB);
        ace.resize((ace.size() + 3) / 4 * 4);
        WORD size = static_cast<WORD>(ace.size());
        std::memcpy(&ace[2], &size, 2);
        ASSERT_TRUE(AddAce(acl(), ACL_REVISION_DS, MAXDWORD, ace.data(), size)) << GetLastError();
    }

    platform::Security read() { return withDacl(acl()); }

private:
    PACL acl() { return reinterpret_cast<PACL>(acl_.data()); }
    std::vector<BYTE> acl_;
};

// Object flags and the GUIDs they announce.
std::vector<BYTE> objectFields(uint32_t flags) {
    std::vector<BYTE> fields(4);
    std::memcpy(fields.data(), &flags, 4);
    int guids = ((flags & 1) != 0) + ((flags & 2) != 0);
    fields.resize(4 + 16 * guids, 0x5A);
    return fields;
}

TEST(SecurityDescriptor, ObjectCallbackAndCompoundEntriesAreReadWithTheirTrustees) {
    RawEntries entries;
    entries.add(5, 0x40000, objectFields(1), {L"S-1-1-0"});                    // allowed object, one GUID
    entries.add(9, 0x10000, {}, {L"S-1-5-11"}, 12);                            // allowed callback with data
    entries.add(11, 0x80000, objectFields(3), {L"S-1-5-32-545"}, 8);           // allowed callback object
    entries.add(4, 0x2, {1, 0, 0, 0}, {L"S-1-5-18", L"S-1-5-21-1-2-3-1001"});  // compound: server, client
    entries.add(6, 0x1F01FF, objectFields(0), {L"S-1-1-0"});                   // denied object
    platform::Security security = entries.read();
    ASSERT_EQ(security.dacl.entries.size(), 5u);
    const platform::AccessEntry* e = security.dacl.entries.data();
    EXPECT_EQ(e[0].type, 5);
    EXPECT_EQ(e[0].mask, 0x40000u);
    EXPECT_EQ(e[0].sid, L"S-1-1-0");
    EXPECT_EQ(e[1].type, 9);
    EXPECT_EQ(e[1].sid, L"S-1-5-11");
    EXPECT_EQ(e[2].type, 11);
    EXPECT_EQ(e[2].sid, L"S-1-5-32-545");
    EXPECT_EQ(e[3].type, 4);
    EXPECT_EQ(e[3].sid, L"S-1-5-18");
    EXPECT_EQ(e[3].clientSid, L"S-1-5-21-1-2-3-1001");
    EXPECT_EQ(e[4].type, 6);
    EXPECT_EQ(e[4].sid, L"S-1-1-0");
    EXPECT_EQ(whoMayChange(security), L"Everyone");

    // Each kind on its own grants its trustee.
    struct Case {
        BYTE type;
        std::vector<BYTE> fields;
        std::vector<const wchar_t*> sids;
        const wchar_t* who;
    };
    const Case cases[] = {
        {9, {}, {L"S-1-5-11"}, L"Authenticated Users"},
        {11, objectFields(2), {L"S-1-5-32-545"}, L"Users"},
        {4, {1, 0, 0, 0}, {L"S-1-5-18", L"S-1-5-21-1-2-3-1001"}, L"S-1-5-21-1-2-3-1001"},
        {6, objectFields(1), {L"S-1-1-0"}, L""},
    };
    for (const Case& c : cases) {
        RawEntries one;
        one.add(c.type, 0x1F01FF, c.fields, c.sids, 4);
        EXPECT_EQ(whoMayChange(one.read()), c.who) << static_cast<int>(c.type);
    }
}

// ---- Real paths ------------------------------------------------------------------

TEST(PathSecurity, AFreshFolderAndFileAreReadAndAMissingPathIsReportedMissing) {
    wintest::TempDir dir;
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"dfu-util.exe", "x"));
    std::wstring folder = dir.path().substr(0, dir.path().size() - 1);
    TrustedAccounts trusted;  // read from the system, as a run reads it
    for (const std::wstring& path : {folder, dir / L"dfu-util.exe"}) {
        platform::Security security;
        ASSERT_EQ(platform::readSecurity(path, security), 0u) << testing::PrintToString(path);
        EXPECT_EQ(security.owner.rfind(L"S-1-", 0), 0u) << testing::PrintToString(security.owner);
        EXPECT_TRUE(security.dacl.present);
        ASSERT_FALSE(security.dacl.entries.empty());
        for (const platform::AccessEntry& entry : security.dacl.entries) {
            EXPECT_EQ(entry.sid.rfind(L"S-1-", 0), 0u) << testing::PrintToString(entry.sid);
        }
        // The temporary folder is the user's own (under Wine: mode 755, and the
        // user an administrator).
        EXPECT_EQ(whoMayChange(security, rights::kWriteType, trusted), L"") << testing::PrintToString(path);
    }
    platform::Security security;
    uint32_t missingFile = platform::readSecurity(dir / L"missing.exe", security);
    EXPECT_TRUE(missingFile == ERROR_FILE_NOT_FOUND || missingFile == ERROR_PATH_NOT_FOUND) << missingFile;
    uint32_t missingFolder = platform::readSecurity(dir / L"missing\\dfu-util.exe", security);
    EXPECT_TRUE(missingFolder == ERROR_FILE_NOT_FOUND || missingFolder == ERROR_PATH_NOT_FOUND)
        << missingFolder;
}

TEST(PathSecurity, APlainFileOrFolderIsNoReparsePoint) {
    wintest::TempDir dir;
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"dfu-util.exe", "x"));
    for (const std::wstring& path : {dir.path(), dir / L"dfu-util.exe"}) {
        platform::Security security;
        ASSERT_EQ(platform::readSecurity(path, security), 0u);
        EXPECT_FALSE(security.reparsePoint) << wintest::toUtf8(path);
        EXPECT_EQ(security.reparseTag, 0u) << wintest::toUtf8(path);
    }
}

// A link is read as itself, with its tag: the path is opened without
// following it. Followed, the target's security would be read and the link
// pass for a plain file.
TEST(PathSecurity, ALinkIsReadAsItselfWithItsTag) {
    // Wine 8 makes no junction (FSCTL_SET_REPARSE_POINT fails with 50) and no
    // symbolic link (CreateSymbolicLinkW succeeds without making one).
    WINTEST_WINDOWS_ONLY("Wine makes no reparse point; the native tests judge the tags");
    wintest::TempDir dir;
    ASSERT_TRUE(CreateDirectoryW((dir / L"target").c_str(), nullptr));
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"target\\dfu-util.exe", "x"));
    const std::wstring junction = dir / L"junction";
    ASSERT_EQ(wintest::makeJunction(junction, dir / L"target"), 0u);
    platform::Security security;
    ASSERT_EQ(platform::readSecurity(junction, security), 0u);
    EXPECT_TRUE(security.reparsePoint);
    EXPECT_EQ(security.reparseTag, static_cast<uint32_t>(IO_REPARSE_TAG_MOUNT_POINT));
    // Below a junction, the files are reached through it as usual.
    ASSERT_EQ(platform::readSecurity(junction + L"\\dfu-util.exe", security), 0u);
    EXPECT_FALSE(security.reparsePoint);

    // A file's symbolic link: made by an administrator, or by anyone in
    // Developer Mode.
    const std::wstring link = dir / L"dfu-util.exe";
    if (CreateSymbolicLinkW(link.c_str(), (dir / L"target\\dfu-util.exe").c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        ASSERT_EQ(platform::readSecurity(link, security), 0u);
        EXPECT_EQ(security.reparseTag, static_cast<uint32_t>(IO_REPARSE_TAG_SYMLINK));
        TrustedAccounts trusted;
        std::optional<Refusal> refusal = refusalOf(link, trusted);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text(), L"refused: " + link + L" is a link");
        DeleteFileW(link.c_str());
    } else {
        std::printf("no symbolic link made (error %lu): run elevated to check one\n", GetLastError());
    }
    RemoveDirectoryW(junction.c_str());
}

// A file compressed by compact /exe (WOF) is the file itself: whether the
// filter shows its tag or hides it, it passes the rule.
TEST(PathSecurity, ACompressedFilePassesTheRule) {
    WINTEST_WINDOWS_ONLY("Wine has no WOF compression");
    wintest::TempDir dir;
    const std::wstring file = dir / L"orvo-vantorz48-1.2.0.dfu";
    ASSERT_TRUE(wintest::writeFileBytes(file, std::string(64 * 1024, 'z')));
    wintest::Captured compact = wintest::runCaptured(L"compact.exe /c /exe:xpress4k \"" + file + L"\"");
    if (!compact.started || compact.exitCode != 0) {
        GTEST_SKIP() << "compact /exe did not compress the file: " << compact.output;
    }
    platform::Security security;
    ASSERT_EQ(platform::readSecurity(file, security), 0u);
    std::printf("a file compressed by compact /exe reads with tag 0x%08X\n", security.reparseTag);
    EXPECT_TRUE(security.reparseTag == 0 || security.reparseTag == 0x80000017u)
        << std::hex << security.reparseTag;
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = refusalOf(file, trusted);
    EXPECT_FALSE(refusal) << wintest::toUtf8(refusal ? refusal->text() : L"");
}

// A file of Windows Server's Data Deduplication is a reparse point (tag
// 0x80000013) whose data the volume keeps: judged by its kind, never refused
// as a link or an unknown reparse point. No test can make such a volume; the
// lab names a file on one.
TEST(PathSecurity, ADeduplicatedFileIsJudgedAsItself) {
    WINTEST_WINDOWS_ONLY("Wine has no Data Deduplication");
    wchar_t named[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"Z48_LAB_DEDUP_FILE", named, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH) {
        GTEST_SKIP() << "no deduplicated file named: on Windows Server with a deduplicated volume, set "
                        "Z48_LAB_DEDUP_FILE to a file on it that the optimization job has processed";
    }
    const std::wstring file(named, length);
    platform::Security security;
    ASSERT_EQ(platform::readSecurity(file, security), 0u) << wintest::toUtf8(file);
    std::printf("%s reads with tag 0x%08X\n", wintest::toUtf8(file).c_str(), security.reparseTag);
    EXPECT_EQ(security.reparseTag, 0x80000013u)
        << "not deduplicated yet: run Start-DedupJob -Type Optimization";
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = refusalOf(file, trusted);
    if (refusal) {
        // Its permissions are the volume's business; only its kind is under test.
        EXPECT_NE(refusal->kind, Refusal::Link) << wintest::toUtf8(refusal->text());
        EXPECT_NE(refusal->kind, Refusal::ReparsePoint) << wintest::toUtf8(refusal->text());
    }
}

TEST(PathSecurity, DrivesAreTypedAndAccountsNamed) {
    wintest::TempDir dir;
    EXPECT_EQ(platform::driveType(dir.path().substr(0, 3)), platform::kDriveFixed)
        << wintest::toUtf8(dir.path());
    EXPECT_NE(platform::driveType(L"\\\\no-such-server-z48\\share\\"), platform::kDriveFixed);
    // The owner of the user's own folder has a name.
    platform::Security security;
    ASSERT_EQ(platform::readSecurity(dir.path(), security), 0u);
    std::wstring name;
    EXPECT_EQ(platform::lookupAccountSid(security.owner, name), 0u) << wintest::toUtf8(security.owner);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(platform::lookupAccountSid(L"S-1-5-21-9-9-9-1111", name),
              static_cast<uint32_t>(ERROR_NONE_MAPPED));
    EXPECT_EQ(accountName(L"S-1-5-21-9-9-9-1111"), L"S-1-5-21-9-9-9-1111");
}

TEST(PathSecurity, AFolderPastTheLengthLimitIsReadAndResolved) {
    wintest::TempDir dir;
    std::wstring folder = dir.path() + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
    ASSERT_GE(folder.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder.substr(0, folder.rfind(L'\\'))).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    platform::Security security;
    EXPECT_EQ(platform::readSecurity(folder, security), 0u);
    EXPECT_FALSE(security.dacl.entries.empty());
    std::wstring resolved;
    uint32_t error = platform::getFinalPathName(folder, resolved);
    if (wintest::underWine()) {
        // Wine 8 resolves no path of MAX_PATH characters or more, whatever the
        // buffer: such a folder is refused there, as what cannot be read is.
        EXPECT_EQ(error, static_cast<uint32_t>(ERROR_MORE_DATA));
    } else {
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(resolved, L"\\\\?\\" + folder);
    }
    RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
}

TEST(PathSecurity, FoldersResolveThroughLinks) {
    wintest::TempDir dir;
    std::wstring folder = dir.path().substr(0, dir.path().size() - 1), resolved;
    ASSERT_EQ(platform::getFinalPathName(folder, resolved), 0u);
    EXPECT_EQ(resolved, L"\\\\?\\" + folder);
    EXPECT_NE(platform::getFinalPathName(dir / L"missing", resolved), 0u);
    if (wintest::underWine()) {
        // The prefix's Desktop is a Unix link to the user's home.
        wchar_t profile[MAX_PATH];
        ASSERT_GT(GetEnvironmentVariableW(L"USERPROFILE", profile, MAX_PATH), 0u);
        ASSERT_EQ(platform::getFinalPathName(std::wstring(profile) + L"\\Desktop", resolved), 0u);
        EXPECT_EQ(resolved.rfind(L"\\\\?\\Z:\\", 0), 0u) << wintest::toUtf8(resolved);
    }
}

// A volume without a drive letter (nor a folder it is mounted on) has no path
// a drive letter starts: it resolves to its GUID path, and a folder there is
// refused as on no local fixed drive, not as unreadable.
TEST(PathSecurity, AVolumeWithoutADriveLetterResolvesToItsGuidPath) {
    WINTEST_WINDOWS_ONLY("Wine has no volume without a drive letter");
    wchar_t volume[MAX_PATH];
    HANDLE search = FindFirstVolumeW(volume, MAX_PATH);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << GetLastError();
    std::wstring checked;
    do {
        wchar_t names[MAX_PATH] = {};
        DWORD length = 0;
        if (!GetVolumePathNamesForVolumeNameW(volume, names, MAX_PATH, &length) || names[0] != L'\0') continue;
        std::wstring resolved;
        if (platform::getFinalPathName(volume, resolved) != 0) continue;  // not mounted, or not open to us
        checked = volume;
        EXPECT_EQ(resolved.rfind(L"\\\\?\\Volume{", 0), 0u) << wintest::toUtf8(resolved);
        std::wstring entryPath;
        std::optional<Refusal> refusal = entryPathOf(checked, entryPath);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->text(), L"refused: " + resolved + L" is not on a local fixed drive");
        break;
    } while (FindNextVolumeW(search, volume, MAX_PATH));
    FindVolumeClose(search);
    if (checked.empty())
        GTEST_SKIP() << "no volume without a drive letter could be opened: give one no letter "
                        "(diskmgmt.msc) to check it";
}

TEST(PathSecurity, LibrariesAreListedAndAFolderThatCannotBeSearchedSaysSo) {
    wintest::TempDir dir;
    for (const wchar_t* name : {L"libusb-1.0.dll", L"HELPER.DLL", L"notes.txt"}) {
        ASSERT_TRUE(wintest::writeFileBytes(dir / name, "x"));
    }
    std::vector<platform::FindData> found;
    ASSERT_EQ(platform::findFiles(dir / L"*.dll", found), 0u);
    std::vector<std::wstring> names;
    for (const platform::FindData& entry : found) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"HELPER.DLL", L"libusb-1.0.dll"}));
    EXPECT_EQ(platform::findFiles(dir / L"*.sys", found), 0u);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(platform::findFiles(dir / L"missing\\*.dll", found), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
}

TEST(Administrators, TheUserOwningItsFilesIsAMember) {
    std::vector<std::wstring> bySid, byName;
    ASSERT_EQ(platform::localGroupMembers(L"S-1-5-32-544", 0, bySid), 0u);
    ASSERT_EQ(platform::localGroupMembers(L"S-1-5-32-544", 3, byName), 0u);
    // Wine lists the members only by name; Windows both ways.
    ASSERT_FALSE(byName.empty());
    for (const std::wstring& name : byName) {
        std::wstring sid;
        EXPECT_EQ(platform::lookupAccountName(name, sid), 0u) << wintest::toUtf8(name);
        EXPECT_EQ(sid.rfind(L"S-1-5-", 0), 0u) << wintest::toUtf8(sid);
    }
    std::wstring sid;
    EXPECT_EQ(platform::lookupAccountName(L"no-such-account-z48", sid),
              static_cast<uint32_t>(ERROR_NONE_MAPPED));
    EXPECT_NE(platform::localGroupMembers(L"S-1-5-32-544", 1, bySid), 0u);

    wintest::TempDir dir;
    platform::Security security;
    ASSERT_EQ(platform::readSecurity(dir.path(), security), 0u);
    TrustedAccounts trusted;
    EXPECT_TRUE(trusted.trusts(security.owner)) << wintest::toUtf8(security.owner);
}

TEST(Installation, AFolderBelowTheSystemsTemporaryFolderIsRefusedUnderWine) {
    WINTEST_WINE_ONLY("the Unix /tmp, reached through Z:, is Wine's");
    // Wine reads /tmp (mode 1777) as Everyone 0x1301ff: anyone could replace what it holds.
    std::wstring folder = L"Z:\\tmp\\z48-rule-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = installationRefusal(folder + L"\\svc.exe", trusted);
    RemoveDirectoryW(folder.c_str());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text(), L"refused: Everyone may change Z:\\tmp");
}

TEST(Installation, AnInstallationInTheUsersOwnFoldersPasses) {
    wintest::TempDir dir;
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"svc.exe"));
    ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / L"dfu-util.exe"));
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"libusb-1.0.dll", "x"));
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = installationRefusal(dir / L"svc.exe", trusted);
    EXPECT_FALSE(refusal) << wintest::toUtf8(refusal ? refusal->text() : L"");
}

}  // namespace
