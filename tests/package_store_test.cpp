/*
 * Tests how initUpgradeInfo picks a firmware package in a fake tool directory. Only files whose
 * names end in ".dfu", in any case, are considered, and the newest by creation time becomes
 * firmwareFile. Each other writable package is deleted, while a read-only one stays and can never
 * be chosen. The version is then read from the chosen name: the call returns 1 on success, or -1
 * with an Error record when the version cannot be read.
 */
#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "test_support.h"

namespace {

class PackageStoreTest : public FakeWorldTest {
protected:
    void SetUp() override {
        FakeWorldTest::SetUp();
        toolDir = L"C:\\Svc\\";
    }
    int32_t choose() { return device.initUpgradeInfo(toolDir); }
    // Looks in the fake world's file map, using the same directory that choose() passes.
    bool exists(const std::wstring& name) const { return world().files.count(L"C:\\Svc\\" + name) != 0; }

    UpdateDevice device;
};

TEST_F(PackageStoreTest, SinglePackageIsChosenAndKept) {
    world().addFile(L"C:\\Svc\\orvo-vantorz48-1.4.2.dfu", 100);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-1.4.2.dfu");
    EXPECT_EQ(device.targetVersion, L"1.4.2");
    EXPECT_TRUE(world().deleted.empty());
}

TEST_F(PackageStoreTest, NewestByCreationTimeWinsWhateverTheNamesSay) {
    // Alphabetical order and versions point the other way.
    world().addFile(L"C:\\Svc\\orvo-vantorz48-9.0.dfu", 400);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 300);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-5.0.dfu", 100);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-0.5.dfu", 900);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-0.5.dfu");
    EXPECT_EQ(device.targetVersion, L"0.5");
    // 0.5, created at 900, wins. The rest are deleted oldest first, at 100, 300 and 400, so only
    // one file remains.
    EXPECT_EQ(world().deleted, (Texts{L"C:\\Svc\\orvo-vantorz48-5.0.dfu", L"C:\\Svc\\orvo-vantorz48-1.0.dfu",
                                      L"C:\\Svc\\orvo-vantorz48-9.0.dfu"}));
    EXPECT_EQ(world().files.size(), 1u);
}

TEST_F(PackageStoreTest, ReadOnlyPackageCountsAsOldestAndStays) {
    // Created at 900, this file would be the newest if it were writable, yet 2.0 at 100 is chosen
    // and this one is not deleted.
    world().addFile(L"C:\\Svc\\orvo-vantorz48-3.0.dfu", 900, /*readOnly=*/true);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-2.0.dfu", 100);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-2.0.dfu");
    EXPECT_TRUE(exists(L"orvo-vantorz48-3.0.dfu"));
    EXPECT_EQ(choose(), 1);  // met again on the next call
    EXPECT_TRUE(exists(L"orvo-vantorz48-3.0.dfu"));
}

TEST_F(PackageStoreTest, NewestWithoutVersionStillDeletesTheOlder) {
    world().addFile(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 100);
    world().addFile(L"C:\\Svc\\firmware.dfu", 200);
    // firmwareFile is set and the older package is deleted before the version read fails.
    EXPECT_EQ(choose(), -1);
    EXPECT_EQ(device.firmwareFile, L"firmware.dfu");
    EXPECT_FALSE(exists(L"orvo-vantorz48-1.0.dfu"));
    EXPECT_EQ(texts(), Texts{L"Failed to get version from DFU file: C:\\Svc\\firmware.dfu"});
    EXPECT_EQ(world().records[0].type, code(EventType::Error));
}

TEST_F(PackageStoreTest, NoPackageLeavesEverythingAsItWas) {
    world().addFile(L"C:\\Svc\\readme.txt", 100);
    device.firmwareFile = L"";
    // With no package at all, firmwareFile stays as it was, nothing is logged and nothing is
    // deleted.
    EXPECT_EQ(choose(), -1);
    EXPECT_EQ(device.firmwareFile, L"");
    EXPECT_TRUE(world().records.empty());
    EXPECT_TRUE(world().deleted.empty());
}

TEST_F(PackageStoreTest, OnlyFilesEndingInDfuTakePart) {
    // The search also returns these; none is a package, none may be deleted.
    world().addDirectory(L"C:\\Svc\\old.dfu");
    world().addFile(L"C:\\Svc\\firmware.dfu_old", 900);
    world().addFile(L"C:\\Svc\\c.dfux", 800);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 100);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-2.0.DFU", 200);  // any case counts
    // The 2.0 file, at 200, beats 1.0, at 100. The version pattern needs a lowercase "dfu", so the
    // call still returns -1.
    EXPECT_EQ(choose(), -1);  // the capital extension does not match the version pattern
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-2.0.DFU");
    EXPECT_EQ(world().deleted, Texts{L"C:\\Svc\\orvo-vantorz48-1.0.dfu"});
    EXPECT_TRUE(exists(L"firmware.dfu_old"));
    EXPECT_TRUE(exists(L"c.dfux"));
    EXPECT_TRUE(exists(L"old.dfu"));

    world().files.erase(L"C:\\Svc\\orvo-vantorz48-2.0.DFU");
    // 1.0 was deleted by the first call, so only the directory is left. firmwareFile keeps the
    // earlier name.
    EXPECT_EQ(choose(), -1);  // a directory alone is no package
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-2.0.DFU");
}

TEST_F(PackageStoreTest, EqualTimesChooseOneAndDeleteTheOther) {
    world().addFile(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 500);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-2.0.dfu", 500);
    world().addFile(L"C:\\Svc\\orvo-vantorz48-0.1.dfu", 100);
    // Which file at 500 survives is not fixed by the test, only that exactly one does.
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(world().files.size(), 1u);
    EXPECT_TRUE(exists(device.firmwareFile));
}

}  // namespace
