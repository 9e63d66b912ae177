// The package choice under the fleet's policy: a package ApprovedFirmware does
// not list, or BlockedFirmware lists, is passed over like an unusable one
// (neither used nor deleted) with an information record naming the value and
// its digest, and the choice goes on among the others; digests are computed
// only when a list asks, and a package whose digest cannot be had is passed
// over. The policy is read at the start of every run, never kept.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dfu_package.h"
#include "digests.h"
#include "engine/update_device.h"
#include "names/registry_keys.h"
#include "test_support.h"

namespace {

using fake::Call;

const std::wstring kDir = L"C:\\Svc\\";
// The three images go through withDfuSuffix so they pass the package check, and their texts
// differ, so each has its own SHA-256 digest; those digests are what the policy lists name.
const std::string kOld = withDfuSuffix("image 1.0"), kMid = withDfuSuffix("image 2.0"),
                  kNew = withDfuSuffix("image 3.0");
// The names carry the versions 1.0, 2.0 and 3.0 that the "get targetVersion is ..." records
// report, and the cases expect the highest version still allowed to be chosen.
const std::wstring kOldName = L"orvo-vantorz48-1.0.dfu", kMidName = L"orvo-vantorz48-2.0.dfu",
                   kNewName = L"orvo-vantorz48-3.0.dfu";

// Builds a value of type kRegistryTexts, the list type the firmware policies are read as; an empty
// vector gives a value that exists but lists nothing, which
// NoPackageAllowedEndsTheRunWithoutAnError uses to approve no package.
fake::RegistryKey::Value list(std::vector<std::wstring> entries) {
    fake::RegistryKey::Value value;
    value.otherType = platform::kRegistryTexts;
    value.texts = std::move(entries);
    return value;
}

// The exact text of the information record for a package held by a policy: the value's name, the
// digest of the content and the full path under kDir. HeldPackagesArePassedOverAndTheChoiceGoesOn
// counts records by this fixed prefix, so the two must stay in step.
std::wstring held(const wchar_t* value, const std::string& content, const std::wstring& name) {
    return L"package passed over, held by policy " + std::wstring(value) + L" (SHA-256 " + sha256Text(content) +
           L"): " + kDir + name;
}

class PolicyPackagesTest : public FakeWorldTest {
protected:
    void SetUp() override {
        FakeWorldTest::SetUp();
        addPackages();
    }
    // packageFile is reset before the base TearDown so the package it holds is let go while the
    // fake world still exists; APackageWhoseDigestCannotBeHadIsNeverUsed checks openHandlesNow
    // after the same reset.
    void TearDown() override {
        device.packageFile.reset();
        FakeWorldTest::TearDown();
    }
    // Static, so the table loops can put the three packages back after each world().reset().
    static void addPackages() {
        world().addPackage(kDir + kOldName, 100, kOld);
        world().addPackage(kDir + kMidName, 200, kMid);
        world().addPackage(kDir + kNewName, 300, kNew);
    }
    static void setPolicy(const wchar_t* name, std::vector<std::wstring> entries) {
        world().setRegistryValue(kPolicyKey, name, list(std::move(entries)));
    }
    // The run's choice, with the policy read as a run reads it.
    int32_t choose() {
        // The policy is read just before the choice, so values written by setPolicy since the last
        // choose are seen by this one.
        device.policy = readFleetPolicy();
        device.policyRead = true;
        // Returns 1 when a package is chosen and -1 when none is left, which is what the cases'
        // chosen ? 1 : -1 expects.
        return device.initUpgradeInfo(kDir);
    }
    // Deleted paths come in deletion order; cutting kDir.size() characters off each leaves the
    // bare file name to compare with a case's deleted list.
    static Texts deletedNames() {
        Texts names;
        for (const std::wstring& path : world().deleted) names.push_back(path.substr(kDir.size()));
        return names;
    }

    // The table loops replace this with a fresh UpdateDevice for each case, so nothing from one
    // choice carries into the next.
    UpdateDevice device;
};

// One row of the table: policy lists the values to set (empty means none), chosen is the expected
// firmwareFile or nullopt when nothing is left, and deleted gives the names expected deleted, in
// order.
struct PolicyChoiceCase {
    const char* what;
    std::vector<std::pair<const wchar_t*, std::vector<std::wstring>>> policy;
    std::optional<std::wstring> chosen;
    Texts deleted;
    Texts records;  // the records of the choice, in order
};

TEST_F(PolicyPackagesTest, HeldPackagesArePassedOverAndTheChoiceGoesOn) {
    const std::wstring dOld = sha256Text(kOld), dMid = sha256Text(kMid), dNew = sha256Text(kNew);
    // Traced: with only dOld approved, 2.0 and 3.0 get one hold record each, oldest first, then
    // 1.0 is chosen, and nothing older is left to delete. With 3.0 both approved and blocked, 1.0
    // and 2.0 fail the approval and 3.0 the block, so choose returns -1. One malformed blocked
    // entry holds every package, even though dMid is a valid digest.
    const PolicyChoiceCase cases[] = {
        {"no policy: the newest, the others deleted",
         {},
         kNewName,
         {kOldName, kMidName},
         {L"get targetVersion is 3.0!"}},
        {"the newest blocked: the next is used, the newest kept",
         {{kBlockedFirmwareValue, {dNew}}},
         kMidName,
         {kOldName},
         {held(kBlockedFirmwareValue, kNew, kNewName), L"get targetVersion is 2.0!"}},
        {"an older one blocked: kept, not deleted as older",
         {{kBlockedFirmwareValue, {dOld}}},
         kNewName,
         {kMidName},
         {held(kBlockedFirmwareValue, kOld, kOldName), L"get targetVersion is 3.0!"}},
        {"the newest not approved: the newest approved one is used",
         {{kApprovedFirmwareValue, {dOld, dMid}}},
         kMidName,
         {kOldName},
         {held(kApprovedFirmwareValue, kNew, kNewName), L"get targetVersion is 2.0!"}},
        {"only the oldest approved: it is used, nothing deleted",
         {{kApprovedFirmwareValue, {dOld}}},
         kOldName,
         {},
         {held(kApprovedFirmwareValue, kMid, kMidName), held(kApprovedFirmwareValue, kNew, kNewName),
          L"get targetVersion is 1.0!"}},
        {"approved and blocked: blocked holds; nothing left",
         {{kApprovedFirmwareValue, {dNew}}, {kBlockedFirmwareValue, {dNew}}},
         std::nullopt,
         {},
         {held(kApprovedFirmwareValue, kOld, kOldName), held(kApprovedFirmwareValue, kMid, kMidName),
          held(kBlockedFirmwareValue, kNew, kNewName)}},
        {"a blocked entry that is no digest: every package held",
         {{kBlockedFirmwareValue, {dMid, L"newest"}}},
         std::nullopt,
         {},
         {L"policy value BlockedFirmware holds an entry that is no SHA-256 digest of 64 hexadecimal digits, "
          L"every package is blocked: newest",
          held(kBlockedFirmwareValue, kOld, kOldName), held(kBlockedFirmwareValue, kMid, kMidName),
          held(kBlockedFirmwareValue, kNew, kNewName)}},
    };
    for (const PolicyChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh world and a fresh device, and the policy values are
        // written after the reset.
        world().reset();
        addPackages();
        device = UpdateDevice();
        for (const auto& [value, entries] : c.policy) setPolicy(value, entries);

        EXPECT_EQ(choose(), c.chosen ? 1 : -1);
        EXPECT_EQ(device.firmwareFile, c.chosen.value_or(L""));
        // packagesHeld must equal the number of records that start with held()'s prefix; the
        // malformed-entry warning does not start that way, so in that case it is 3 of 4 records.
        EXPECT_EQ(device.packagesHeld, static_cast<std::size_t>(std::count_if(
                                           c.records.begin(), c.records.end(), [](const std::wstring& r) {
                                               return r.rfind(L"package passed over, held by policy ", 0) == 0;
                                           })));
        EXPECT_EQ(texts(), c.records);
        for (const fake::Record& record : world().records) {
            // A hold the administrator ordered is no error.
            EXPECT_NE(record.type, code(EventType::Error)) << testing::PrintToString(record.text);
        }
        EXPECT_EQ(deletedNames(), c.deleted);
        // Digests only when a list asks for them.
        EXPECT_EQ(world().bytesHashed > 0, !c.policy.empty());
        // Releases the chosen package before the next case resets the world.
        device.packageFile.reset();
    }
}

TEST_F(PolicyPackagesTest, AnUnusablePackageIsPassedOverBeforeThePolicyJudgesIt) {
    // Flipping one bit of byte 3 of the 3.0 package breaks its suffix CRC, so it is passed over as
    // unusable before its digest is judged; 2.0 is approved and chosen, and 1.0 is held.
    world().files[kDir + kNewName].content[3] ^= 1;  // its CRC no longer matches
    setPolicy(kApprovedFirmwareValue, {sha256Text(kMid)});
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, kMidName);
    EXPECT_EQ(texts(), (Texts{held(kApprovedFirmwareValue, kOld, kOldName),
                              L"package passed over, DFU suffix CRC does not match: " + kDir + kNewName,
                              L"get targetVersion is 2.0!"}));
    // The CRC record stays an error, unlike the hold record before it, and packagesHeld counts
    // only the hold of 1.0.
    EXPECT_EQ(world().records[1].type, code(EventType::Error));
    EXPECT_EQ(device.packagesHeld, 1u);
    EXPECT_TRUE(world().deleted.empty());
}

TEST_F(PolicyPackagesTest, APackageWhoseDigestCannotBeHadIsNeverUsed) {
    // The packages are checked oldest name first; each step's failure hits 1.0.
    for (Call call : {Call::StartSha256, Call::HashBytes, Call::FinishSha256}) {
        SCOPED_TRACE(static_cast<int>(call));
        world().reset();
        addPackages();
        device = UpdateDevice();
        setPolicy(kBlockedFirmwareValue, {sha256Text(kMid)});
        // One call of the given kind fails with 8, the number the record then shows as its error
        // code; since 1.0 is checked first, the failure lands on it.
        world().failOnce(call, 8);
        EXPECT_EQ(choose(), 1);
        // 1.0 is passed over for its digest and 2.0 is blocked, so 3.0 is chosen, and neither
        // older package is deleted.
        EXPECT_EQ(device.firmwareFile, kNewName);
        EXPECT_EQ(texts(), (Texts{L"package passed over, its SHA-256 digest cannot be computed: " + kDir +
                                      kOldName + L", error code is 8",
                                  held(kBlockedFirmwareValue, kMid, kMidName), L"get targetVersion is 3.0!"}));
        EXPECT_TRUE(world().deleted.empty());
        device.packageFile.reset();
        // No handle is left open, even when hashing stopped partway.
        EXPECT_EQ(openHandlesNow(), 0u);
    }
}

TEST_F(PolicyPackagesTest, ALongPathKeepsThePackagesNameInTheRecord) {
    // A directory of 200 'f' characters makes the hold record longer than kEventTextSize allows.
    const std::wstring dir = L"C:\\" + std::wstring(200, L'f') + L"\\";
    world().addPackage(dir + kNewName, 300, kNew);
    setPolicy(kBlockedFirmwareValue, {sha256Text(kNew)});
    device.policy = readFleetPolicy();
    EXPECT_EQ(device.initUpgradeInfo(dir), -1);
    ASSERT_EQ(world().records.size(), 1u);
    const std::wstring& record = world().records[0].text;
    // The record is cut to kEventTextSize - 1 characters with "..." inside it, yet it still ends
    // with a backslash and the package name, so the part cut out lies before the name.
    EXPECT_EQ(record.size(), kEventTextSize - 1);
    EXPECT_NE(record.find(L"..."), std::wstring::npos);
    EXPECT_EQ(record.substr(record.size() - kNewName.size() - 1), L"\\" + kNewName);
}

// Whole listing passes: the policy is read by each run as it stands, once.
class PolicyRunTest : public PolicyPackagesTest {};

TEST_F(PolicyRunTest, EveryRunReadsThePolicyAfreshAndOnce) {
    setPolicy(kBlockedFirmwareValue, {sha256Text(kNew)});
    // 3.0 is blocked, so 2.0 becomes the target even though no device is listed.
    EXPECT_EQ(device.initDfuDevList(), Unavailable);  // no device listed
    EXPECT_EQ(device.targetVersion, L"2.0");
    EXPECT_EQ(device.doUpgrade(), Unavailable);  // lists once more, in the same run
    // Four reads cover both initDfuDevList and doUpgrade in the same run; after the next run the
    // total is 8, the same four again.
    EXPECT_EQ(std::count(world().calls.begin(), world().calls.end(), Call::ReadRegistryValue), 4);
    device.packageFile.reset();

    // The administrator lifts the block: the next run uses the newest.
    ASSERT_EQ(platform::deleteRegistryValues(kPolicyKey, {kBlockedFirmwareValue}), 0u);
    device = UpdateDevice();
    world().records.clear();
    // 3.0 is still on disk because a held package is not deleted, so with the block gone the new
    // run picks it.
    EXPECT_EQ(device.initDfuDevList(), Unavailable);
    EXPECT_EQ(device.targetVersion, L"3.0");
    // Index 1 because the first record of a run is its entry line, as the next test shows; no hold
    // record comes between.
    EXPECT_EQ(world().recordTexts()[1], L"get targetVersion is 3.0!");
    EXPECT_EQ(std::count(world().calls.begin(), world().calls.end(), Call::ReadRegistryValue), 8);
}

TEST_F(PolicyRunTest, NoPackageAllowedEndsTheRunWithoutAnError) {
    // An empty ApprovedFirmware list approves nothing, so all three are held; the run ends with
    // NoPackage, with information records only, no tool command and nothing deleted.
    setPolicy(kApprovedFirmwareValue, {});
    EXPECT_EQ(device.initDfuDevList(), NoPackage);
    EXPECT_EQ(texts(),
              (Texts{L"enter initDfuDevList",
                     L"policy value ApprovedFirmware holds no valid digest: no package is approved",
                     held(kApprovedFirmwareValue, kOld, kOldName), held(kApprovedFirmwareValue, kMid, kMidName),
                     held(kApprovedFirmwareValue, kNew, kNewName),
                     L"no package the fleet policy allows: the run ends"}));
    for (const fake::Record& record : world().records) EXPECT_NE(record.type, code(EventType::Error));
    EXPECT_TRUE(world().commands.empty());
    EXPECT_TRUE(world().deleted.empty());

    // Without any package at all it is the usual error.
    world().reset();
    device = UpdateDevice();
    setPolicy(kApprovedFirmwareValue, {});
    world().records.clear();
    EXPECT_EQ(device.initDfuDevList(), NoPackage);
    ASSERT_FALSE(world().records.empty());
    EXPECT_EQ(world().records.back().text, L"initUpgradeInfo failed");
    EXPECT_EQ(world().records.back().type, code(EventType::Error));
}

}  // namespace
