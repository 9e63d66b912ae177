// The MSI's removal of the devices' records as a transaction: a copy kept
// aside before the removal, put back by a rollback, dropped by the commit; and
// every step that fails, with what it leaves behind.
#include <map>
#include <string>
#include <vector>

#include "setup/records_backup.h"
#include "test_support.h"

namespace {

using fake::Call;
using Value = fake::RegistryKey::Value;

// The registry as text, key by key (with the security a key was given) and
// value by value (with its type), so a whole state compares at once.
using Snapshot = std::map<std::wstring, std::wstring>;

Snapshot snapshot() {
    Snapshot state;
    for (const auto& [folded, key] : fake::world().registry) {
        state[key.path] = L"sddl=" + key.sddl;
        for (const auto& [name, value] : key.values) {
            std::wstring data = value.isNumber ? std::to_wstring(value.number) : value.text;
            for (const std::wstring& text : value.texts) data += L"|" + text;
            state[key.path + L"\\@" + name] = std::to_wstring(value.otherType) + L":" + data;
        }
    }
    return state;
}

// The part of a snapshot at `key` and below.
Snapshot below(const Snapshot& state, const std::wstring& key) {
    Snapshot part;
    for (const auto& [path, data] : state) {
        if (path == key || path.compare(0, key.size() + 1, key + L"\\") == 0) part[path] = data;
    }
    return part;
}

class RecordsBackupTest : public FakeWorldTest {
protected:
    // The service's records as it leaves them, a second tree and a value
    // among the product's values (as records the service adds would be), and
    // the folder the MSI remembers, which the removal never touches.
    const std::wstring toolKey = std::wstring(kProductKey) + L"\\Tool";
    const RemovedRecords records{{{kDevicesKey, kDevicesKeySecurity}, {toolKey.c_str(), L"D:P(A;CI;KA;;;SY)"}},
                                 kProductKey,
                                 {L"LastRunUtc", L"Missing"}};
    void SetUp() override {
        FakeWorldTest::SetUp();
        world().createRegistryKey(kDevicesKey).sddl = kDevicesKeySecurity;
        world().createRegistryKey(toolKey).sddl = L"D:P(A;CI;KA;;;SY)";
        world().setRegistryValue(toolKey, L"Running", Value{L"4242 132854688000000000"});
        const std::wstring device = std::wstring(kDevicesKey) + L"\\SER1";
        world().setRegistryValue(device, L"Firmware", Value{L"1.2.0"});
        world().setRegistryValue(device, L"LastResult", Value{L"", 6, true});
        world().setRegistryValue(device, L"Names", Value{L"", 0, false, 7, {L"a", L"b"}});
        world().setRegistryValue(device, L"Raw", Value{L"", 0, false, 3});  // REG_BINARY, kept as is
        world().createRegistryKey(device + L"\\Empty");
        world().setRegistryValue(kProductKey, L"LastRunUtc", Value{L"2026-12-14T20:18:54Z"});
        world().setRegistryValue(kProductKey, L"InstallFolder", Value{L"C:\\Svc\\"});
        before = snapshot();
    }
    Snapshot before;
    bool recordsAsBefore() {
        Snapshot now = snapshot();
        return below(now, kDevicesKey) == below(before, kDevicesKey) &&
               below(now, toolKey) == below(before, toolKey) &&
               now[std::wstring(kProductKey) + L"\\@LastRunUtc"] ==
                   before[std::wstring(kProductKey) + L"\\@LastRunUtc"];
    }
    bool recordsGone() {
        return world().registryKey(kDevicesKey) == nullptr && world().registryKey(toolKey) == nullptr &&
               world().registryValue(kProductKey, L"LastRunUtc") == nullptr;
    }
    bool copyKept() { return world().registryKey(kRecordsBackupKey) != nullptr; }
};

TEST_F(RecordsBackupTest, RemovedWithACopyRolledBackAsTheyWereOrCommittedWithNothingLeft) {
    EXPECT_FALSE(removeRecordsKeepingCopy(true, records));
    EXPECT_TRUE(recordsGone());
    EXPECT_TRUE(copyKept());
    EXPECT_NE(world().registryValue(kProductKey, L"InstallFolder"), nullptr)
        << "the MSI's own value is its business";

    // Rolled back: every key, value and type as it was, the devices' key
    // protected as the service keeps it, and no copy left.
    EXPECT_FALSE(restoreRecordsFromCopy(records));
    EXPECT_EQ(snapshot(), before);

    // Removed again, and committed once the installer has removed its own
    // value: the copy goes, and so do the keys it alone kept.
    EXPECT_FALSE(removeRecordsKeepingCopy(true, records));
    world().registryKey(kProductKey)->values.erase(L"InstallFolder");
    EXPECT_FALSE(dropRecordsCopy());
    EXPECT_EQ(world().registryKey(kProductKey), nullptr);
    EXPECT_EQ(world().registryKey(L"SOFTWARE\\Orvo"), nullptr);
    EXPECT_NE(world().registryKey(L"SOFTWARE"), nullptr) << "never a key above the maker's";
}

TEST_F(RecordsBackupTest, WithNothingToRemoveNoCopyIsMadeAndARollbackChangesNothing) {
    world().registry.clear();
    world().setRegistryValue(kProductKey, L"InstallFolder", Value{L"C:\\Svc\\"});
    before = snapshot();
    EXPECT_FALSE(removeRecordsKeepingCopy(true, records));
    EXPECT_FALSE(copyKept());
    EXPECT_FALSE(restoreRecordsFromCopy(records));
    EXPECT_EQ(snapshot(), before);
    // A commit leaves a key that still holds something.
    EXPECT_FALSE(dropRecordsCopy());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(RecordsBackupTest, WithRollbackDisabledTheRecordsGoWithoutACopy) {
    EXPECT_FALSE(removeRecordsKeepingCopy(false, records));
    EXPECT_TRUE(recordsGone());
    EXPECT_FALSE(copyKept());
}

// A copy that cannot be made whole leaves the records in place and no part of
// a copy; one made whole is kept when the removal itself fails, for the
// rollback (or the commit) to settle.
TEST_F(RecordsBackupTest, EachStepOfTheRemovalThatFails) {
    struct Case {
        Call call;
        int skip;
        const wchar_t* step;
        bool removed;  // the devices' tree is gone
        bool copy;
    };
    const Case cases[] = {
        {Call::DeleteRegistryTree, 0, L"delete an earlier copy", false, false},
        {Call::CopyRegistryTree, 0, L"copy the records", false, false},
        {Call::CopyRegistryTree, 1, L"copy the records", false, false},
        {Call::CopyRegistryValues, 0, L"copy the product's values", false, false},
        {Call::DeleteRegistryTree, 1, L"remove the records", false, true},
        {Call::DeleteRegistryValues, 0, L"remove the records", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " skip " << c.skip);
        SetUp();
        world().failOnce(c.call, 5, c.skip);
        BackupStep failed = removeRecordsKeepingCopy(true, records);
        ASSERT_TRUE(failed);
        EXPECT_EQ(std::wstring(failed.step), c.step);
        EXPECT_EQ(failed.error, 5u);
        EXPECT_EQ(world().registryKey(kDevicesKey) == nullptr, c.removed);
        EXPECT_EQ(copyKept(), c.copy);
        // Whatever failed, a rollback leaves the records as they were.
        EXPECT_FALSE(restoreRecordsFromCopy(records));
        EXPECT_TRUE(recordsAsBefore());
        EXPECT_FALSE(copyKept());
    }
}

// A rollback that cannot put the copy back whole keeps it: nothing is lost,
// and a second try finishes the work.
TEST_F(RecordsBackupTest, EachStepOfTheRollbackThatFails) {
    struct Case {
        Call call;
        const wchar_t* step;
        bool restored;
    };
    const Case cases[] = {
        {Call::ListRegistrySubkeys, L"read the copy", false},
        {Call::CreateProtectedKey, L"make the records' key", false},
        {Call::CopyRegistryTree, L"copy the records back", false},
        {Call::CopyRegistryValues, L"copy the product's values back", false},
        {Call::DeleteRegistryTree, L"delete the copy", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step);
        SetUp();
        ASSERT_FALSE(removeRecordsKeepingCopy(true, records));
        world().failOnce(c.call, 5);
        BackupStep failed = restoreRecordsFromCopy(records);
        ASSERT_TRUE(failed);
        EXPECT_EQ(std::wstring(failed.step), c.step);
        EXPECT_EQ(recordsAsBefore(), c.restored);
        EXPECT_TRUE(copyKept());
        EXPECT_FALSE(restoreRecordsFromCopy(records));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(RecordsBackupTest, EachStepOfTheCommitThatFails) {
    struct Case {
        Call call;
        const wchar_t* step;
        bool copy;
    };
    const Case cases[] = {
        {Call::DeleteRegistryTree, L"delete the copy", true},
        {Call::DeleteEmptyRegistryKey, L"delete the empty product key", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step);
        SetUp();
        ASSERT_FALSE(removeRecordsKeepingCopy(true, records));
        world().registryKey(kProductKey)->values.clear();
        world().failOnce(c.call, 5);
        BackupStep failed = dropRecordsCopy();
        ASSERT_TRUE(failed);
        EXPECT_EQ(std::wstring(failed.step), c.step);
        EXPECT_EQ(copyKept(), c.copy);
        EXPECT_TRUE(recordsGone());
    }
}

TEST_F(RecordsBackupTest, TheProductsOwnDescriptionTakesTheDevicesTreeWithItsSecurity) {
    const RemovedRecords described = removedRecords();
    ASSERT_FALSE(described.trees.empty());
    EXPECT_EQ(std::wstring(described.trees[0].key), kDevicesKey);
    EXPECT_EQ(std::wstring(described.trees[0].security), kDevicesKeySecurity);
    EXPECT_EQ(std::wstring(described.valuesKey), kProductKey);
    // The last run's answer goes with the records; the folder the MSI keeps is its own to remove.
    std::vector<std::wstring> values(described.values.begin(), described.values.end());
    EXPECT_EQ(values,
              (std::vector<std::wstring>{kLastRunUtcValue, kLastRunResultValue, kLastRunResultTextValue}));
    // The copy lies below the product's key, never in what is removed.
    EXPECT_EQ(std::wstring(kRecordsBackupKey).rfind(std::wstring(kProductKey) + L"\\", 0), 0u);
    EXPECT_NE(std::wstring(kRecordsBackupKey).rfind(std::wstring(kDevicesKey) + L"\\", 0), 0u);
}

}  // namespace
