// Only administrators may change what the service runs as LocalSystem: the
// rule on one owner and DACL, who counts as an administrator, the folders
// above the install folder, and where the rule runs (install, every run).
#include <algorithm>
#include <optional>

#include "listing_fixture.h"
#include "names/service_codes.h"
#include "rule_descriptors.h"
#include "sddl_reader.h"
#include "service/command_line.h"
#include "service/install.h"
#include "trust/existing_install.h"
#include "trust/folder_rule.h"
#include "trust/installation_check.h"
#include "trust/path_chain.h"

namespace {

using platform::AccessEntry;
using platform::Dacl;
using platform::Security;

// Standard Windows file-access masks. kModify keeps the delete right but has neither write-DAC nor
// write-owner, and it still counts as a change right wherever delete does.
constexpr uint32_t kFullControl = 0x1F01FF;
constexpr uint32_t kModify = 0x1301BF;
constexpr uint32_t kReadAndExecute = 0x1200A9;
// Well-known SIDs shown by name in refusals. The SIDs under S-1-5-21-1-2-3 below are ordinary
// accounts, shown by name only when a lookup finds one.
const wchar_t kSystem[] = L"S-1-5-18";
const wchar_t kAdmins[] = L"S-1-5-32-544";
const wchar_t kTrustedInstaller[] = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const wchar_t kAdminMember[] = L"S-1-5-21-1-2-3-500";
const wchar_t kUser[] = L"S-1-5-21-1-2-3-1001";
const wchar_t kDomainUsers[] = L"S-1-5-21-1-2-3-513";
const wchar_t kEveryone[] = L"S-1-1-0";
const wchar_t kAuthenticatedUsers[] = L"S-1-5-11";
const wchar_t kUsers[] = L"S-1-5-32-545";
const wchar_t kCreatorOwner[] = L"S-1-3-0";

// Builds an entry of the given ACE type, which is 0 (allow) unless a case passes another, that is
// not inherit-only. The last field is a second SID, used only by the compound entries.
AccessEntry allow(const wchar_t* sid, uint32_t mask, uint8_t type = 0) { return {type, false, mask, sid, {}}; }
// An allow entry marked inherit-only, which applies only to what the folder will hold. The cases
// expect it never to count, even with Modify on the root.
AccessEntry inheritOnly(const wchar_t* sid, uint32_t mask) { return {0, true, mask, sid, {}}; }

// What a default install leaves: SYSTEM and Administrators full control, Users read and run.
std::vector<AccessEntry> adminsOnly() {
    return {allow(kSystem, kFullControl), allow(kAdmins, kFullControl), allow(kUsers, kReadAndExecute)};
}

// Each case appends entries to the administrators-only baseline, so only the extra entry or the
// owner can make the answer non-empty.
TEST(FolderRule, TheOwnerAndTheEntriesThatApplyDecide) {
    struct Case {
        const char* what;
        const wchar_t* owner;
        std::vector<AccessEntry> extra;  // after the administrators-only entries
        const wchar_t* who;              // "": nobody outside the trusted accounts may change it
    };
    // A type 4 entry whose main SID is SYSTEM but whose second SID is kUser. The expected answer
    // is kUser, so the second SID is judged, not SYSTEM.
    AccessEntry compound{4, false, kFullControl, kSystem, kUser};
    const Case cases[] = {
        {"administrators only", kAdmins, {}, L""},
        // Any account outside the trusted ones, by name where it has one.
        {"a user", kAdmins, {allow(kUser, kFullControl)}, kUser},
        {"Domain Users", kAdmins, {allow(kDomainUsers, kModify)}, kDomainUsers},
        {"local accounts", kAdmins, {allow(L"S-1-5-113", kFullControl)}, L"Local account"},
        {"app packages", kAdmins, {allow(L"S-1-15-2-1", 0x2)}, L"ALL APPLICATION PACKAGES"},
        // OWNER RIGHTS grants the owner, who is trusted here.
        {"OWNER RIGHTS", kAdmins, {allow(L"S-1-3-4", 0x40000)}, L""},
        {"Everyone, mode 777 under Wine", kAdmins, {allow(kEveryone, 0x1301FF)}, L"Everyone"},
        // Every kind of allow entry grants.
        {"Everyone, callback entry", kAdmins, {allow(kEveryone, 0x10000, 9)}, L"Everyone"},
        {"Everyone, object entry", kAdmins, {allow(kEveryone, 0x40000, 5)}, L"Everyone"},
        {"Everyone, callback object entry", kAdmins, {allow(kEveryone, 0x80000, 11)}, L"Everyone"},
        {"a compound entry naming a user", kAdmins, {compound}, kUser},
        // Deny entries only take rights away.
        {"deny entries",
         kAdmins,
         {allow(kEveryone, kFullControl, 1), allow(kEveryone, kFullControl, 6),
          allow(kEveryone, kFullControl, 10), allow(kEveryone, kFullControl, 12)},
         L""},
        // Any other kind of entry in a DACL cannot be judged (audit entries and
        // labels belong in the SACL, which is never read).
        {"an audit entry's type in the DACL",
         kAdmins,
         {allow(kAdmins, kReadAndExecute, 2)},
         L"an entry of type 2"},
        {"a label's type in the DACL", kAdmins, {allow(L"S-1-16-4096", 0x1, 17)}, L"an entry of type 17"},
        // Read and execute (mode 755 under Wine) changes nothing.
        {"Everyone reads", kAdmins, {allow(kEveryone, kReadAndExecute)}, L""},
        {"Users read attributes and extended attributes",
         kAdmins,
         {allow(kUsers, 0x80 | 0x100000 | 0x20000 | 0x8 | 0x1)},
         L""},
        // An entry that only applies to what the folder will hold.
        {"CREATOR OWNER inherit-only", kAdmins, {inheritOnly(kCreatorOwner, 0x10000000)}, L""},
        // Creator placeholders on the object itself: no account holds them.
        {"CREATOR OWNER on the object", kAdmins, {allow(kCreatorOwner, 0x10000000)}, L""},
        {"CREATOR GROUP on the object", kAdmins, {allow(L"S-1-3-1", kFullControl)}, L""},
        {"a compound entry naming CREATOR OWNER",
         kAdmins,
         {{4, false, kFullControl, kSystem, kCreatorOwner}},
         L""},
        // The creator placeholders end at S-1-3-3; OWNER RIGHTS (S-1-3-4) is
        // the owner; what follows is no account the rule knows.
        {"S-1-3-5", kAdmins, {allow(L"S-1-3-5", kFullControl)}, L"S-1-3-5"},
        // The owner may always rewrite the DACL.
        {"an untrusted owner", kUser, {}, L"owner S-1-5-21-1-2-3-1001"},
        {"Users as owner", kUsers, {}, L"owner Users"},
        {"no owner", L"", {}, L"owner"},
        {"SYSTEM as owner", kSystem, {}, L""},
        {"TrustedInstaller as owner", kTrustedInstaller, {}, L""},
        {"an administrator as owner with full control", kAdminMember, {allow(kAdminMember, kFullControl)}, L""},
    };
    for (const Case& c : cases) {
        // kAdminMember is the one member given here, which is why the last case, an administrator
        // owning the object with full control, passes.
        TrustedAccounts trusted{true, {kAdminMember}};
        // Dacl{true, ...} is a DACL that is present, holding the baseline entries; the false form,
        // which stands for no DACL at all, is tested separately.
        Security security{c.owner, Dacl{true, adminsOnly()}};
        for (const AccessEntry& entry : c.extra) security.dacl.entries.push_back(entry);
        // An empty string means only trusted accounts may change the object. Otherwise the answer
        // names one account, by its well-known name or by SID, or as "owner ..." when the owner is
        // not trusted.
        EXPECT_EQ(whoMayChange(security, rights::kWriteType, trusted), c.who) << c.what;
    }
}

TEST(FolderRule, DescriptorsAsWindowsWritesThemAreJudgedAsAdministratorsExpect) {
    // Each row pairs a security descriptor written as SDDL with the expected answer. kAnyWrite
    // rows ask for every write-type right; the others ask only for the rights that would let a
    // folder be replaced.
    for (const rule_descriptors::Row& row : rule_descriptors::kRows) {
        TrustedAccounts trusted{true, {kAdminMember}};
        uint32_t rightsAsked =
            row.as == rule_descriptors::kAnyWrite ? rights::kWriteType : rights::kReplaceFolder;
        EXPECT_EQ(whoMayChange(sddl::read(row.sddl), rightsAsked, trusted), row.who) << row.what;
    }
}

class AccountNamesTest : public FakeWorldTest {};

TEST_F(AccountNamesTest, AnAccountIsShownByNameAndSidOrBySidWhenItCannotBeLookedUp) {
    // The SIDs that a name lookup resolves; any SID not listed here has no name.
    world().accountNames = {{kUser, L"VM\\bob"}, {kDomainUsers, L"CORP\\Domain Users"}};
    // No administrator members, so only the accounts trusted without membership pass, and every
    // other name in the answers comes from the lookup.
    TrustedAccounts trusted{true, {}};
    struct Case {
        const char* what;
        Security security;
        const wchar_t* who;
    };
    const Case cases[] = {
        {"a user's entry", Security{kAdmins, Dacl{true, {allow(kUser, kModify)}}},
         L"VM\\bob (S-1-5-21-1-2-3-1001)"},
        {"a domain group's entry", Security{kAdmins, Dacl{true, {allow(kDomainUsers, 0x2)}}},
         L"CORP\\Domain Users (S-1-5-21-1-2-3-513)"},
        {"a user as owner", Security{kUser, Dacl{true, {}}}, L"owner VM\\bob (S-1-5-21-1-2-3-1001)"},
        {"no name", Security{kAdmins, Dacl{true, {allow(L"S-1-5-21-9-9-9-1111", 0x2)}}},
         L"S-1-5-21-9-9-9-1111"},
        // A well-known name needs no lookup.
        {"Everyone", Security{kAdmins, Dacl{true, {allow(kEveryone, 0x2)}}}, L"Everyone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whoMayChange(c.security, rights::kWriteType, trusted), c.who) << c.what;
    // A failed name lookup (error 1789) leaves the owner shown by SID alone. The refusal is still
    // given; it is not skipped or changed.
    world().failOnce(fake::Call::LookupAccountSid, 1789);
    EXPECT_EQ(whoMayChange(Security{kUser, Dacl{true, {}}}, rights::kWriteType, trusted),
              L"owner S-1-5-21-1-2-3-1001");
}

TEST(FolderRule, EachWriteTypeRightCountsAndANullDaclGrantsEveryone) {
    TrustedAccounts trusted{true, {}};
    // Each single right counts on its own, from add-file (0x2) through write-DAC and write-owner
    // to generic-write (0x40000000) and generic-all (0x10000000).
    for (uint32_t right :
         {0x2u, 0x4u, 0x10u, 0x100u, 0x40u, 0x10000u, 0x40000u, 0x80000u, 0x40000000u, 0x10000000u}) {
        Security security{kAdmins, Dacl{true, {allow(kAuthenticatedUsers, right)}}};
        EXPECT_EQ(whoMayChange(security, rights::kWriteType, trusted), L"Authenticated Users")
            << std::hex << right;
    }
    // Dacl{false, ...} means there is no DACL at all, which grants everyone every right, so the
    // answer is "Everyone".
    EXPECT_EQ(whoMayChange(Security{kAdmins, Dacl{false, {}}}, rights::kWriteType, trusted), L"Everyone");
    // An empty DACL lets nobody in; the owner is trusted.
    EXPECT_EQ(whoMayChange(Security{kAdmins, Dacl{true, {}}}, rights::kWriteType, trusted), L"");
}

class AdministratorsTest : public FakeWorldTest {};

TEST_F(AdministratorsTest, MembersAreReadAsSidsThenByNameAndOnlyWhenNeeded) {
    struct Case {
        const char* what;
        std::vector<std::wstring> sids, names;
        int failingCall;  // of the membership calls in order: level 0, level 3, each lookup; -1: none
        bool userTrusted;
        std::size_t membershipCalls;
    };
    // The membership call counts trace as follows. By SID takes 1 call. By name takes level 0,
    // then level 3, then one lookup per name, so two names make 4. If level 0 fails, level 3 and
    // one lookup still run, making 3. If level 3 fails, the count stops at 2.
    const Case cases[] = {
        {"members as SIDs", {kUser}, {L"VM\\bob"}, -1, true, 1},
        // Wine lists none at level 0 and names them at level 3.
        {"members by name", {}, {L"VM\\alice", L"bob"}, -1, true, 4},
        {"a name that cannot be looked up", {}, {L"VM\\alice", L"ghost"}, -1, false, 4},
        {"level 0 fails", {kUser}, {L"bob"}, 0, true, 3},
        {"level 3 fails", {}, {L"bob"}, 1, false, 2},
        {"the lookup fails", {}, {L"bob"}, 2, false, 3},
    };
    for (const Case& c : cases) {
        world().reset();
        world().administratorSids = c.sids;
        world().administratorNames = c.names;
        // The name lookup knows these two names. "ghost" has no entry, so its lookup fails and it
        // adds no trusted SID.
        world().accountSids = {{L"VM\\alice", kAdminMember}, {L"bob", kUser}};
        // failCallNumber counts the membership calls from 0, in the order the case comment gives.
        if (c.failingCall >= 0) world().failCallNumber(c.failingCall);
        TrustedAccounts trusted;
        EXPECT_TRUE(trusted.trusts(kSystem)) << c.what;
        // SYSTEM is trusted without reading the group: no call has been made yet.
        EXPECT_TRUE(world().calls.empty()) << c.what << ": the group was read for SYSTEM";
        EXPECT_EQ(trusted.trusts(kUser), c.userTrusted) << c.what;
        EXPECT_FALSE(trusted.trusts(kDomainUsers)) << c.what;
        // By now two membership questions have been asked, yet the count is that of a single read,
        // so the members are read once and then kept.
        EXPECT_EQ(world().calls.size(), c.membershipCalls) << c.what << ": the group is read once";
    }
}

// An installation at C:\Tools\Z48, checked as install and every run check it.
class InstallationTest : public FakeWorldTest {
protected:
    // Gives the installation an executable and the dfu-util tool beside it. With the two folders
    // above, these make the five objects whose security is read.
    void SetUp() override {
        FakeWorldTest::SetUp();
        world().modulePath = L"C:\\Tools\\Z48\\svc.exe";
        world().addFile(L"C:\\Tools\\Z48\\dfu-util.exe", 1);
    }
    static std::wstring refusal() {
        TrustedAccounts trusted{true, {}};
        // The check starts from the executable's path, so the folder and its chain are derived
        // from it.
        std::optional<Refusal> found = installationRefusal(world().modulePath, trusted);
        return found ? found->text() : L"accepted";
    }
    // Replaces the path's DACL with the baseline plus one entry; paths not granted keep the
    // world's default security.
    static void grant(const std::wstring& path, AccessEntry entry) {
        world().dacls[path] = Dacl{true, adminsOnly()};
        world().dacls[path].entries.push_back(entry);
    }
};

// Folders above are refused only for rights that would let the install folder be replaced: delete,
// delete-child, write-DAC, write-owner and generic-all. The install folder itself is refused for
// any write-type right.
TEST_F(InstallationTest, FoldersAboveMayNotLetAnyoneElseReplaceTheInstallFolder) {
    struct Case {
        const char* what;
        const wchar_t* path;
        AccessEntry entry;
        const wchar_t* result;
    };
    const Case cases[] = {
        {"delete on the parent", L"C:\\Tools", allow(kUsers, 0x10000), L"refused: Users may change C:\\Tools"},
        {"delete child on the grandparent", L"C:\\", allow(kAuthenticatedUsers, 0x40),
         L"refused: Authenticated Users may change C:\\"},
        {"write DAC on the parent", L"C:\\Tools", allow(kUser, 0x40000),
         L"refused: S-1-5-21-1-2-3-1001 may change C:\\Tools"},
        {"write owner on the root", L"C:\\", allow(kEveryone, 0x80000), L"refused: Everyone may change C:\\"},
        {"generic all on the parent", L"C:\\Tools", allow(kUsers, 0x10000000),
         L"refused: Users may change C:\\Tools"},
        {"full control on the parent", L"C:\\Tools", allow(kEveryone, 0x1301FF),
         L"refused: Everyone may change C:\\Tools"},
        // Adding files or folders above is harmless: the root of a system drive allows it.
        {"add subfolder on the root", L"C:\\", allow(kAuthenticatedUsers, 0x4), L"accepted"},
        {"add file and write attributes on the parent", L"C:\\Tools", allow(kUsers, 0x2 | 0x100 | 0x10),
         L"accepted"},
        {"generic write on the parent", L"C:\\Tools", allow(kUsers, 0x40000000), L"accepted"},
        {"Authenticated Users Modify, inherit-only, on the root", L"C:\\",
         inheritOnly(kAuthenticatedUsers, kModify), L"accepted"},
        // The install folder itself: every write-type right counts.
        {"add file on the install folder", L"C:\\Tools\\Z48", allow(kUsers, 0x2),
         L"refused: Users may change C:\\Tools\\Z48"},
    };
    for (const Case& c : cases) {
        // Security set by the previous case is cleared, so each case has exactly one widened path.
        world().dacls.clear();
        grant(c.path, c.entry);
        EXPECT_EQ(refusal(), c.result) << c.what;
    }
}

TEST_F(InstallationTest, AnUntrustedOwnerAnywhereInTheChainIsRefused) {
    // An untrusted owner is refused on each of the five chain paths, folders and files alike, and
    // the refusal names the path it was found on.
    for (const wchar_t* path : {L"C:\\", L"C:\\Tools", L"C:\\Tools\\Z48", L"C:\\Tools\\Z48\\svc.exe",
                                L"C:\\Tools\\Z48\\dfu-util.exe"}) {
        world().owners.clear();
        world().owners[path] = kUser;
        EXPECT_EQ(refusal(), L"refused: owner S-1-5-21-1-2-3-1001 may change " + std::wstring(path));
    }
}

TEST_F(InstallationTest, TheChainIsCheckedAsTheFolderResolvesToo) {
    // A junction: C:\Tools\Z48 leads to D:\Shared\Z48, below a folder others may delete from.
    world().finalPaths[L"C:\\Tools\\Z48"] = L"\\\\?\\D:\\Shared\\Z48";
    // The folder resolves to D:\Shared\Z48, so that chain is checked too, and D:\Shared refuses
    // because Users may delete children there.
    world().addDirectory(L"D:\\Shared\\Z48");
    grant(L"D:\\Shared", allow(kUsers, 0x40));
    EXPECT_EQ(refusal(), L"refused: Users may change D:\\Shared");
    world().dacls.clear();
    EXPECT_EQ(refusal(), L"accepted");
    // Letter case alone is no other place: nothing is read twice.
    world().finalPaths[L"C:\\Tools\\Z48"] = L"\\\\?\\C:\\TOOLS\\z48";
    // The final path differs from the written one only in letter case, so the chain is read once:
    // the folder, C:\Tools, C:\, the executable and the tool make 5 security reads.
    world().calls.clear();
    EXPECT_EQ(refusal(), L"accepted");
    EXPECT_EQ(std::count(world().calls.begin(), world().calls.end(), fake::Call::ReadSecurity), 5);
    // Where it leads cannot be read: refused.
    world().failOnce(fake::Call::GetFinalPathName, 1);
    EXPECT_EQ(refusal(), L"refused: error code 1 reading the permissions of C:\\Tools\\Z48");
}

TEST_F(InstallationTest, LibrariesBesideTheToolAreChecked) {
    // Libraries beside the executable are found by their extension whatever its case, since
    // Helper.DLL is checked as well.
    world().addFile(L"C:\\Tools\\Z48\\libusb-1.0.dll", 1);
    world().addFile(L"C:\\Tools\\Z48\\Helper.DLL", 1);
    EXPECT_EQ(refusal(), L"accepted");
    grant(L"C:\\Tools\\Z48\\Helper.DLL", allow(kEveryone, 0x1301FF));
    EXPECT_EQ(refusal(), L"refused: Everyone may change C:\\Tools\\Z48\\Helper.DLL");
    // A failed listing of the libraries refuses, naming the search pattern as the path that could
    // not be read.
    world().failOnce(fake::Call::FindFiles, 5);
    EXPECT_EQ(refusal(), L"refused: error code 5 reading the permissions of C:\\Tools\\Z48\\*.dll");
}

TEST_F(InstallationTest, TheExecutableTheToolALibraryAndAPackageThatAreLinksAreRefused) {
    world().addFile(L"C:\\Tools\\Z48\\libusb-1.0.dll", 1);
    world().addFile(L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu", 1);
    struct Case {
        const wchar_t* path;
        bool package;  // judged on its own, as a package candidate is
    };
    const Case cases[] = {
        {L"C:\\Tools\\Z48\\svc.exe", false},
        {L"C:\\Tools\\Z48\\dfu-util.exe", false},
        {L"C:\\Tools\\Z48\\libusb-1.0.dll", false},
        {L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu", true},
    };
    for (const Case& c : cases) {
        // The link itself is administrators' own: where it leads is what others may change.
        world().reparsePoints = {c.path};
        TrustedAccounts trusted{true, {}};
        std::optional<Refusal> found =
            c.package ? refusalOf(c.path, trusted) : installationRefusal(world().modulePath, trusted);
        ASSERT_TRUE(found) << testing::PrintToString(c.path);
        EXPECT_EQ(found->text(), L"refused: " + std::wstring(c.path) + L" is a link");
    }
    world().reparsePoints.clear();
    // With no links, the same installation is accepted, so each refusal above came only from the
    // link.
    EXPECT_EQ(refusal(), L"accepted");
}

// Reparse points are judged by kind: a deduplicated or compressed file is the
// file itself, stored by the system; whatever leads elsewhere is refused.
TEST_F(InstallationTest, ReparsePointsAreJudgedByKind) {
    world().addFile(L"C:\\Tools\\Z48\\libusb-1.0.dll", 1);
    world().addFile(L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu", 1);
    struct Case {
        const char* what;
        uint32_t tag;
        const wchar_t* refused;  // after "refused: PATH"; null: accepted
    };
    const Case cases[] = {
        {"deduplicated (Data Deduplication)", 0x80000013, nullptr},
        {"compressed by Compact OS or compact /exe (WOF)", 0x80000017, nullptr},
        {"a symbolic link", 0xA000000C, L" is a link"},
        {"a junction or mount point", 0xA0000003, L" is a link"},
        {"a WSL link", 0xA000001D, L" is a link"},
        {"an app execution alias", 0x8000001B, L" is a reparse point (an app execution alias, tag 0x8000001B)"},
        {"a cloud placeholder", 0x9000001A, L" is a reparse point (a cloud file placeholder, tag 0x9000001A)"},
        {"a cloud placeholder of another provider", 0x9000601A,
         L" is a reparse point (a cloud file placeholder, tag 0x9000601A)"},
        {"a tag not known here", 0x80000099, L" is a reparse point (tag 0x80000099)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const wchar_t* path :
             {L"C:\\Tools\\Z48\\svc.exe", L"C:\\Tools\\Z48\\dfu-util.exe", L"C:\\Tools\\Z48\\libusb-1.0.dll",
              L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu"}) {
            // One path is tagged at a time, so the expected text names exactly that path.
            world().reparseTags = {{path, c.tag}};
            TrustedAccounts trusted{true, {}};
            // Paths ending in .dfu are the package candidates and go through refusalOf.
            const bool package = std::wstring(path).find(L".dfu") != std::wstring::npos;
            std::optional<Refusal> found =
                package ? refusalOf(path, trusted) : installationRefusal(world().modulePath, trusted);
            EXPECT_EQ(found ? found->text() : L"accepted",
                      c.refused != nullptr ? L"refused: " + std::wstring(path) + c.refused : L"accepted")
                << testing::PrintToString(path);
        }
    }
    // A folder of the chain is judged as itself, whatever its kind.
    world().reparseTags = {{L"C:\\Tools", 0x80000099}};
    EXPECT_EQ(refusal(), L"accepted");
}

TEST_F(InstallationTest, AJunctionOnTheWrittenChainIsJudgedAsItself) {
    // A user made C:\Tools a junction to an administrators' folder: it
    // resolves to a chain that passes, but the user may re-point it.
    world().reparsePoints = {L"C:\\Tools"};
    // C:\Tools is a link owned by kUser. Its target chain would pass, but the link itself is
    // judged, and its owner refuses.
    world().owners[L"C:\\Tools"] = kUser;
    world().finalPaths[L"C:\\Tools\\Z48"] = L"\\\\?\\C:\\Admins\\Z48";
    world().addDirectory(L"C:\\Admins\\Z48");
    EXPECT_EQ(refusal(), L"refused: owner S-1-5-21-1-2-3-1001 may change C:\\Tools");
    // An administrators' junction is passed through: the folder may be reached through a link.
    world().owners.clear();
    EXPECT_EQ(refusal(), L"accepted");
    // A link on the install folder, owned by administrators, passes as well.
    world().reparsePoints = {L"C:\\Tools\\Z48"};
    EXPECT_EQ(refusal(), L"accepted");
}

TEST_F(InstallationTest, OnlyALocalFixedDriveHoldsAnInstallation) {
    struct Case {
        const char* what;
        const wchar_t* executable;
        const wchar_t* resolvesTo;  // the folder's final path; null: itself
        std::map<std::wstring, uint32_t> drives;
        const wchar_t* result;
    };
    const Case cases[] = {
        {"a share",
         L"\\\\server\\share\\Z48\\svc.exe",
         nullptr,
         {{L"\\\\server\\share\\", 4}},
         L"refused: \\\\server\\share\\Z48 is not on a local fixed drive"},
        {"a mapped drive",
         L"M:\\Z48\\svc.exe",
         L"\\\\?\\UNC\\server\\share\\Z48",
         {{L"M:\\", 4}, {L"\\\\server\\share\\", 4}},
         L"refused: \\\\server\\share\\Z48 is not on a local fixed drive"},
        {"a removable drive",
         L"E:\\Z48\\svc.exe",
         nullptr,
         {{L"E:\\", 2}},
         L"refused: E:\\Z48 is not on a local fixed drive"},
        {"a RAM disk",
         L"R:\\Z48\\svc.exe",
         nullptr,
         {{L"R:\\", 6}},
         L"refused: R:\\Z48 is not on a local fixed drive"},
        {"a volume without a drive letter",
         L"C:\\Mounted\\Z48\\svc.exe",
         L"\\\\?\\Volume{1}\\Z48",
         {},
         L"refused: \\\\?\\Volume{1}\\Z48 is not on a local fixed drive"},
        {"a fixed drive", L"D:\\Z48\\svc.exe", nullptr, {{L"D:\\", 3}}, L"accepted"},
    };
    for (const Case& c : cases) {
        world().reset();
        world().modulePath = c.executable;
        world().driveTypes = c.drives;
        // The folder is the executable's path without its file name.
        std::wstring folder = folderOf(c.executable);
        // Each drive root gets the baseline DACL, so only the drive type decides.
        for (const auto& [root, type] : c.drives) world().dacls[root] = Dacl{true, adminsOnly()};
        if (c.resolvesTo != nullptr) {
            // The resolved path is registered as a directory in its plain form, and the refusal
            // names that resolved folder. For example, M:\Z48 is refused as \\server\share\Z48.
            world().finalPaths[folder] = c.resolvesTo;
            world().addDirectory(plainPath(c.resolvesTo));
        }
        EXPECT_EQ(refusal(), c.result) << c.what;
    }
    // A type that cannot be read is no fixed drive.
    world().reset();
    world().modulePath = L"C:\\Tools\\Z48\\svc.exe";
    // With the drive type unreadable, the folder is refused as not being on a local fixed drive.
    world().failOnce(fake::Call::DriveType);
    EXPECT_EQ(refusal(), L"refused: C:\\Tools\\Z48 is not on a local fixed drive");
}

TEST_F(InstallationTest, ALongPathLosesItsMiddleAndKeepsTheFilesName) {
    // A 304-character folder, so with \dfu-util.exe the path alone exceeds the 255-character text
    // limit.
    const std::wstring folder = L"C:\\" + std::wstring(150, L'a') + L"\\" + std::wstring(150, L'b');
    world().modulePath = folder + L"\\svc.exe";
    world().addFile(folder + L"\\dfu-util.exe", 1);
    grant(folder + L"\\dfu-util.exe", allow(kEveryone, 0x2));
    std::wstring text = refusal();
    EXPECT_EQ(text.size(), 255u);
    EXPECT_EQ(text, L"refused: Everyone may change C:\\" + std::wstring(108, L'a') + L"..." +
                        std::wstring(99, L'b') + L"\\dfu-util.exe");
    world().reparsePoints = {folder + L"\\dfu-util.exe"};
    text = refusal();
    EXPECT_EQ(text.size(), 255u);
    // The link text is cut to 255 the same way, and its last 23 characters keep the file name and
    // " is a link".
    EXPECT_EQ(text.substr(text.size() - 23), L"\\dfu-util.exe is a link");
    // A path that fits is shown whole, to the last character.
    EXPECT_EQ(shortenedPath(L"C:\\a\\b.exe", 10), L"C:\\a\\b.exe");
    // 13 characters into 10: the first character is kept, then "...", then the last 6 characters,
    // so the file name survives.
    EXPECT_EQ(shortenedPath(L"C:\\aaaa\\b.exe", 10), L"C...\\b.exe");
    // When even the file name does not fit, its front is cut: "..." followed by the last 7
    // characters.
    EXPECT_EQ(shortenedPath(L"C:\\aaaa\\bbbbbbbbbb.exe", 10), L"...bbb.exe");
}

TEST_F(InstallationTest, PermissionsThatCannotBeReadAreRefusedAndOnlyAMissingToolIsSkipped) {
    struct Case {
        // A read that fails after skip successes: skip 2 fails C:\, and skip 4 fails the tool.
        int skip;  // reads that succeed first: the folder, C:\Tools, C:\, the executable, the tool
        uint32_t error;
        const wchar_t* result;
    };
    const Case cases[] = {
        {0, 5, L"refused: error code 5 reading the permissions of C:\\Tools\\Z48"},
        // The folders and the executable exist while it runs: "missing" means the check could not see them.
        {0, 3, L"refused: error code 3 reading the permissions of C:\\Tools\\Z48"},
        {2, 2, L"refused: error code 2 reading the permissions of C:\\"},
        {3, 2, L"refused: error code 2 reading the permissions of C:\\Tools\\Z48\\svc.exe"},
        {4, 5, L"refused: error code 5 reading the permissions of C:\\Tools\\Z48\\dfu-util.exe"},
        {4, 2, L"accepted"},
        {4, 3, L"accepted"},
    };
    for (const Case& c : cases) {
        world().failOnce(fake::Call::ReadSecurity, c.error, c.skip);
        EXPECT_EQ(refusal(), c.result) << c.skip << " " << c.error;
        // Drops a failure the check never reached, so it cannot fire in the next case.
        world().pendingFailures.clear();
    }
}

TEST(PathChain, FoldersUpToTheRootInThePlainForm) {
    // Folders are listed from the given one up to the root. A share's root is the server and share
    // with a trailing separator.
    EXPECT_EQ(foldersUpToRoot(L"C:\\Program Files\\Orvo\\Z48 Update"),
              (Texts{L"C:\\Program Files\\Orvo\\Z48 Update", L"C:\\Program Files\\Orvo", L"C:\\Program Files",
                     L"C:\\"}));
    EXPECT_EQ(foldersUpToRoot(L"C:\\"), Texts{L"C:\\"});
    EXPECT_EQ(foldersUpToRoot(L"\\\\server\\share\\Z48"),
              (Texts{L"\\\\server\\share\\Z48", L"\\\\server\\share\\"}));
    EXPECT_EQ(folderOf(L"C:\\svc.exe"), L"C:\\");
    // A bare file name has no folder, so the result is empty.
    EXPECT_EQ(folderOf(L"svc.exe"), L"");
    EXPECT_EQ(plainPath(L"\\\\?\\C:\\Z48"), L"C:\\Z48");
    EXPECT_EQ(plainPath(L"\\\\?\\UNC\\server\\share\\Z48"), L"\\\\server\\share\\Z48");
    EXPECT_EQ(plainPath(L"\\\\?\\Volume{1}\\Z48"), L"\\\\?\\Volume{1}\\Z48");
}

TEST_F(InstallationTest, OnePathIsJudgedOnItsOwn) {
    addGoodPackage(L"C:\\Tools\\Z48\\orvo-vantorz48-1.2.0.dfu", 1);
    addGoodPackage(L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu", 1);
    grant(L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu", allow(kEveryone, 0x100));  // attributes decide the order
    TrustedAccounts trusted;
    // The 1.2.0 package, with its default security, gives no refusal.
    EXPECT_FALSE(refusalOf(L"C:\\Tools\\Z48\\orvo-vantorz48-1.2.0.dfu", trusted));
    std::optional<Refusal> open = refusalOf(L"C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu", trusted);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), L"refused: Everyone may change C:\\Tools\\Z48\\orvo-vantorz48-1.3.0.dfu");
    std::optional<Refusal> missing = refusalOf(L"C:\\Tools\\Z48\\gone.dfu", trusted);
    ASSERT_TRUE(missing);
    // Unlike the tool, a package that is not there is refused, with error 2.
    EXPECT_EQ(missing->text(), L"refused: error code 2 reading the permissions of C:\\Tools\\Z48\\gone.dfu");
}

class FolderRuleTest : public ListingTest {
protected:
    // Builds the expected refusal text for one account and one path.
    static std::wstring refused(const wchar_t* who, const std::wstring& path) {
        return L"refused: " + std::wstring(who) + L" may change " + path;
    }
    // Lists with the newer package beside 1.2.0 refused: its refusal follows
    // the first record, and 1.2.0 is chosen.
    void expectNewerPackageRefused(const std::wstring& refusal) {
        // The run records its entry first, so the refusal is the second record and the choice of
        // 1.2.0 the third.
        toolPrints({kRuntimeOlder});
        EXPECT_EQ(device.initDfuDevList(), DeviceListed);
        Texts records = texts();
        ASSERT_GE(records.size(), 3u);
        EXPECT_EQ(records[1], refusal);
        EXPECT_EQ(records[2], L"get targetVersion is 1.2.0!");
    }
};

// Install refuses for each path in turn: the folder, the root, the executable, the tool or a
// library.
TEST_F(FolderRuleTest, InstallRefusesAndMakesNoEntry) {
    struct Case {
        std::wstring path;
        const wchar_t* sid;
        const wchar_t* who;
    };
    const Case cases[] = {
        {L"C:\\Svc", kAuthenticatedUsers, L"Authenticated Users"},
        {L"C:\\", kEveryone, L"Everyone"},
        {L"C:\\Svc\\svc.exe", kUsers, L"Users"},
        {L"C:\\Svc\\dfu-util.exe", kUser, kUser},
        {L"C:\\Svc\\libusb-1.0.dll", kEveryone, L"Everyone"},
    };
    for (const Case& c : cases) {
        world().reset();
        world().addFile(L"C:\\Svc\\libusb-1.0.dll", 1);
        world().setWritableBy(c.path, c.sid);
        // serviceProcessMain takes the argument vector as char**, hence the cast of these
        // literals.
        const char* args[] = {"svc.exe", "install"};
        // A refused install returns -1.
        EXPECT_EQ(serviceProcessMain(2, const_cast<char**>(args)), -1) << c.path;
        // The install writes four records, the third being the refusal; nothing is registered: no
        // service and no event-source key.
        EXPECT_EQ(texts(), (Texts{L"service start install.", L"GetModuleFileName return: C:\\Svc\\svc.exe",
                                  refused(c.who, c.path), L"service install failed."}));
        ASSERT_EQ(world().records.size(), 4u);
        EXPECT_EQ(world().records[2].type, code(EventType::Error));
        EXPECT_TRUE(world().services.empty());
        EXPECT_TRUE(world().eventSourceKeys.empty());
    }
}

// Install and a later run both refuse the tool when it is a link.
TEST_F(FolderRuleTest, InstallAndARunRefuseALinkToTheTool) {
    world().addFile(L"C:\\Svc\\dfu-util.exe", 1);
    world().reparsePoints = {L"C:\\Svc\\dfu-util.exe"};
    const wchar_t* refusalText = L"refused: C:\\Svc\\dfu-util.exe is a link";
    const char* args[] = {"svc.exe", "install"};
    EXPECT_EQ(serviceProcessMain(2, const_cast<char**>(args)), -1);
    EXPECT_EQ(texts(), (Texts{L"service start install.", L"GetModuleFileName return: C:\\Svc\\svc.exe",
                              refusalText, L"service install failed."}));
    EXPECT_TRUE(world().services.empty());
    // Clears the install's records so the run's single record is compared alone.
    world().records.clear();
    toolPrints({kRuntimeOlder});
    // The run stops before listing devices and starts no command.
    EXPECT_EQ(device.initDfuDevList(), Unavailable);
    EXPECT_EQ(texts(), Texts{refusalText});
    EXPECT_TRUE(world().commands.empty());
}

TEST_F(FolderRuleTest, APackageThatIsALinkIsPassedOver) {
    world().addFile(L"C:\\Svc\\orvo-vantorz48-1.3.0.dfu", 200);
    world().reparsePoints = {L"C:\\Svc\\orvo-vantorz48-1.3.0.dfu"};
    // The 1.3.0 link is refused and passed over in favour of 1.2.0, and nothing is deleted.
    expectNewerPackageRefused(L"refused: C:\\Svc\\orvo-vantorz48-1.3.0.dfu is a link");
    EXPECT_TRUE(world().deleted.empty());
}

TEST_F(FolderRuleTest, AFailedReadOfTheAdministratorsGroupHasItsOwnRecordBeforeTheRefusal) {
    // The administrator's own folder, made without elevation: owned by that account.
    world().owners[L"C:\\Svc"] = L"S-1-5-21-0-0-0-1000";
    world().accountSids = {{L"root", L"S-1-5-21-0-0-0-1000"}};
    world().administratorNames = {L"root", L"ghost"};
    // Skip 1 lets level 0 succeed with no members, and level 3 then fails with 1722. The error is
    // recorded first; the owner, whose membership is unknown, is then refused.
    world().failOnce(fake::Call::LocalGroupMembers, 1722, 1);  // level 0 reads none; level 3 fails
    toolPrints({kRuntimeOlder});
    EXPECT_EQ(device.initDfuDevList(), Unavailable);
    EXPECT_EQ(texts(), (Texts{L"error code 1722 reading the members of the Administrators group",
                              L"refused: owner S-1-5-21-0-0-0-1000 may change C:\\Svc"}));
    ASSERT_EQ(world().records.size(), 2u);
    EXPECT_EQ(world().records[0].type, code(EventType::Error));
    // A member whose name cannot be looked up is named too; the others are trusted.
    world().reset();
    world().modulePath = L"C:\\Svc\\svc.exe";
    world().owners[L"C:\\Svc"] = L"S-1-5-21-0-0-0-1001";
    world().accountSids = {{L"root", L"S-1-5-21-0-0-0-1000"}};
    // The "ghost" lookup fails with 1332 and is named in its own record. "root" is trusted, but
    // the owner is a different account, so it is refused.
    world().administratorNames = {L"root", L"ghost"};
    toolPrints({kRuntimeOlder});
    UpdateDevice run;
    EXPECT_EQ(run.initDfuDevList(), Unavailable);
    EXPECT_EQ(texts(), (Texts{L"error code 1332 looking up ghost, a member of the Administrators group",
                              L"refused: owner S-1-5-21-0-0-0-1001 may change C:\\Svc"}));
}

// The service starts at boot as LocalSystem, in a session of its own: the
// entry names the executable where it resolves, never by a drive letter of
// the installing session (subst, net use) or a short name.
TEST_F(FolderRuleTest, InstallNamesTheExecutableWhereItResolves) {
    struct Case {
        const char* what;
        const wchar_t* modulePath;
        std::wstring entryPath;  // empty: refused
        std::wstring record;     // after "GetModuleFileName return: ..."
    };
    const std::wstring real = L"C:\\Real\\Z48\\svc.exe";
    const Case cases[] = {
        {"a drive letter of this session (subst S: C:\\Real)", L"S:\\Z48\\svc.exe", real,
         L"the service entry names the executable as it resolves: " + real},
        {"a short name", L"C:\\REAL~1\\Z48\\svc.exe", real,
         L"the service entry names the executable as it resolves: " + real},
        {"a plain path", L"C:\\Real\\Z48\\svc.exe", real, L"CreateService success."},
        {"an executable that resolves to a volume without a drive letter", L"C:\\Real\\Z48\\svc.exe", L"",
         L"refused: \\\\?\\Volume{2}\\Z48\\svc.exe is not on a local fixed drive"},
        {"an executable whose final path cannot be read", L"C:\\Real\\Z48\\svc.exe", L"",
         L"refused: error code 5 reading the permissions of C:\\Real\\Z48\\svc.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        world().modulePath = c.modulePath;
        world().addFile(real, 1);
        world().addFile(L"C:\\Real\\Z48\\dfu-util.exe", 1);
        // S: maps to C:\Real only in this session; the service must not name it.
        world().sessionDrives[L"S:"] = L"C:\\Real";
        // The short-name path resolves to the real one, which is written into the entry in its
        // place.
        world().finalPaths[L"C:\\REAL~1\\Z48\\svc.exe"] = L"\\\\?\\" + real;
        // This case resolves the executable to a volume without a drive letter, which is refused.
        if (c.record.find(L"Volume{2}") != std::wstring::npos)
            world().finalPaths[real] = L"\\\\?\\Volume{2}\\Z48\\svc.exe";
        if (c.record.find(L"error code 5") != std::wstring::npos)
            world().failOnce(fake::Call::GetFinalPathName, 5,
                             1);  // the folder's resolves, not the executable's
        // installService returns 0 when the entry is made and 3 when it is refused.
        EXPECT_EQ(installService(), c.entryPath.empty() ? 3 : 0);
        Texts records = texts();
        ASSERT_GE(records.size(), 2u);
        // The first record keeps the module path exactly as it was obtained.
        EXPECT_EQ(records[0], L"GetModuleFileName return: " + std::wstring(c.modulePath)) << "kept as it is";
        EXPECT_EQ(records[1], c.record);
        if (c.entryPath.empty()) {
            EXPECT_TRUE(world().services.empty());
            EXPECT_TRUE(world().eventSourceKeys.empty());
            continue;
        }
        ASSERT_EQ(world().services.count(kServiceName), 1u);
        // The entry names the resolved path in quotes, and both event sources name it unquoted as
        // their message file.
        EXPECT_EQ(world().services[kServiceName].binaryPath, L"\"" + c.entryPath + L"\"");
        for (const auto& [source, key] : world().eventSourceKeys) EXPECT_EQ(key.messageFile, c.entryPath);
        EXPECT_EQ(world().eventSourceKeys.size(), 2u);
    }
}

TEST_F(FolderRuleTest, ARunReadsTheAdministratorsGroupOnce) {
    // The folder is an administrator's own; a package beside it is another
    // account's: both checks ask the group, which the run reads once.
    world().administratorSids = {L"S-1-5-21-0-0-0-1000"};
    world().owners[L"C:\\Svc"] = L"S-1-5-21-0-0-0-1000";
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.3.0.dfu", 200);
    world().owners[L"C:\\Svc\\orvo-vantorz48-1.3.0.dfu"] = L"S-1-5-21-0-0-0-1001";
    expectNewerPackageRefused(
        L"refused: owner S-1-5-21-0-0-0-1001 may change C:\\Svc\\orvo-vantorz48-1.3.0.dfu");
    // Two checks ask about the group during one run, yet the group is read only once.
    EXPECT_EQ(std::count(world().calls.begin(), world().calls.end(), fake::Call::LocalGroupMembers), 1);
}

TEST_F(FolderRuleTest, InstallAcceptsAnAdministratorsFolderWithoutATool) {
    // The Wine user: the owner, with full control, and a member of Administrators by name only.
    world().administratorNames = {L"root"};
    world().accountSids = {{L"root", L"S-1-5-21-0-0-0-1000"}};
    for (const wchar_t* path : {L"C:\\", L"C:\\Svc", L"C:\\Svc\\svc.exe"}) {
        world().owners[path] = L"S-1-5-21-0-0-0-1000";
        world().setWritableBy(path, L"S-1-5-21-0-0-0-1000");
    }
    // No tool exists beside the executable; it is skipped, and the install succeeds.
    EXPECT_EQ(installService(), 0);
    EXPECT_EQ(world().services.count(kServiceName), 1u);
    EXPECT_EQ(texts(), (Texts{L"GetModuleFileName return: C:\\Svc\\svc.exe", L"CreateService success."}));
}

TEST_F(FolderRuleTest, ARefusedRunOpensNoPackageDeletesNothingAndStartsNoTool) {
    // The refusal comes once from the folder and once from a library beside the tool.
    for (const wchar_t* path : {L"C:\\Svc", L"C:\\Svc\\libusb-1.0.dll"}) {
        world().reset();
        addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.1.0.dfu", 50);
        addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu", 100);
        world().addFile(L"C:\\Svc\\libusb-1.0.dll", 1);
        world().setWritableBy(path, kEveryone);
        toolPrints({kRuntimeOlder});
        UpdateDevice run;
        EXPECT_EQ(run.initDfuDevList(), Unavailable);
        // The refusal is the run's only record.
        EXPECT_EQ(texts(), Texts{refused(L"Everyone", path)});
        ASSERT_EQ(world().records.size(), 1u);
        EXPECT_EQ(world().records[0].source, L"Z48UpgradeProcess");
        EXPECT_EQ(world().records[0].type, code(EventType::Error));
        // A refused run never searches for packages or opens one.
        for (fake::Call call : world().calls) {
            EXPECT_NE(call, fake::Call::FindFirstFile);
            EXPECT_NE(call, fake::Call::OpenFile);
        }
        EXPECT_TRUE(world().deleted.empty());
        EXPECT_TRUE(world().commands.empty());
        // Besides nothing deleted and no command run, the run makes no pause either.
        EXPECT_TRUE(world().pauses.empty());
    }
}

TEST_F(FolderRuleTest, AnAcceptedRunListsAsBefore) {
    toolPrints({kRuntimeOlder});
    EXPECT_EQ(device.initDfuDevList(), DeviceListed);
    ASSERT_FALSE(texts().empty());
    EXPECT_EQ(texts().front(), L"enter initDfuDevList");
    // An accepted run starts the tool once, quoted, to list devices.
    EXPECT_EQ(world().commands, Texts{L"\"C:\\Svc\\dfu-util.exe\" -l"});
}

}  // namespace

// The MSI's check before an upgrade: the installed service's folder under the
// rule, and an entry that cannot be read refuses as well (the upgrade would
// otherwise replace a service it knows nothing of).
TEST_F(FolderRuleTest, AnUpgradeGoesOnOnlyOverAnInstallThatPassesOrNone) {
    struct Case {
        const char* name;
        bool installed;
        bool openToEveryone;
        std::optional<fake::Call> failing;
        std::optional<std::wstring> refusal;
    };
    const Case cases[] = {
        {"none installed", false, false, std::nullopt, std::nullopt},
        {"installed in a folder only administrators change", true, false, std::nullopt, std::nullopt},
        {"installed in a folder Everyone may change", true, true, std::nullopt,
         L"refused: Everyone may change C:\\Svc"},
        {"the SCM cannot be opened", true, false, fake::Call::OpenSCManager,
         L"refused: error code 5 reading the installed service"},
        {"the entry cannot be opened", true, false, fake::Call::OpenService,
         L"refused: error code 5 reading the installed service"},
        {"the entry's configuration cannot be read", true, false, fake::Call::QueryServiceConfig,
         L"refused: error code 5 reading the installed service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        // The running program is elsewhere, so only the installed entry's path can lead to C:\Svc.
        world().modulePath = L"C:\\Elsewhere\\setup.exe";
        world().addFile(L"C:\\Svc\\svc.exe", 1);
        if (c.installed) world().services[kServiceName].binaryPath = L"\"C:\\Svc\\svc.exe\"";
        if (c.openToEveryone) world().setWritableBy(L"C:\\Svc", L"S-1-1-0");
        // failOnce without an error code fails with 5, as the expected texts show.
        if (c.failing) world().failOnce(*c.failing);
        TrustedAccounts trusted;
        // No refusal when nothing is installed or the installed folder passes. Any failed read of
        // the entry refuses, so an unknown service is never replaced.
        EXPECT_EQ(existingInstallRefusal(kServiceName, trusted), c.refusal);
    }
}

// What the MSI reads to keep an upgrade in the installed service's folder: the
// entry's executable without its quotes, nothing when none is installed, and
// the call that failed when the entry cannot be read.
TEST_F(FolderRuleTest, TheInstalledExecutableIsReadWithoutQuotes) {
    struct Case {
        const char* name;
        const wchar_t* binaryPath;  // null: none installed
        std::optional<fake::Call> failing;
        uint32_t error;
        std::wstring executable;
        const wchar_t* failedCall;
    };
    const Case cases[] = {
        {"none installed", nullptr, std::nullopt, 0, L"", nullptr},
        {"quoted", L"\"C:\\Program Files\\Svc\\svc.exe\"", std::nullopt, 0, L"C:\\Program Files\\Svc\\svc.exe",
         nullptr},
        {"unquoted", L"C:\\Svc\\svc.exe", std::nullopt, 0, L"C:\\Svc\\svc.exe", nullptr},
        {"the SCM cannot be opened", L"\"C:\\Svc\\svc.exe\"", fake::Call::OpenSCManager, 5, L"",
         L"OpenSCManagerW"},
        {"the entry cannot be opened", L"\"C:\\Svc\\svc.exe\"", fake::Call::OpenService, 5, L"",
         L"OpenServiceW"},
        {"the configuration cannot be read", L"\"C:\\Svc\\svc.exe\"", fake::Call::QueryServiceConfig, 5, L"",
         L"QueryServiceConfigW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world().reset();
        if (c.binaryPath != nullptr) world().services[kServiceName].binaryPath = c.binaryPath;
        if (c.failing) world().failOnce(*c.failing);
        // The output starts non-empty to show that it is overwritten even when nothing is
        // installed or a call fails.
        std::wstring executable = L"left over";
        ReadFailure failure;
        // The return value is the error code, 0 on success or when no service is installed;
        // failure.call names the service API that failed.
        EXPECT_EQ(installedExecutable(kServiceName, executable, &failure), c.error);
        EXPECT_EQ(executable, c.executable);
        if (c.failedCall != nullptr) {
            ASSERT_NE(failure.call, nullptr);
            EXPECT_EQ(std::wstring(failure.call), c.failedCall);
        } else {
            EXPECT_EQ(failure.call, nullptr);
        }
    }
}
