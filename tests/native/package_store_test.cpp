/*
 * Tests initUpgradeInfo on one folder in the fake world. The choice considers each *.dfu entry:
 * its name must give a version, its DFU suffix must check out (length, signature, CRC, vendor,
 * product), it must not be held open for writing, and neither its access rules nor its owner may
 * let a non-administrator change it. The newest such package by creation time is chosen, and older
 * usable packages are deleted. Packages that fail a check are recorded as errors and never
 * deleted. The chosen file stays open for reading in packageFile until the UpdateDevice record is
 * replaced or destroyed. choose() returns 1 when a package is chosen and -1 when none is.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "dfu_package.h"
#include "engine/update_device.h"
#include "eventlog/event_log.h"
#include "packages/dfu_suffix.h"
#include "test_support.h"

namespace {

// The one folder searched; expected records print paths with this prefix.
const std::wstring kDir = L"C:\\Svc\\";
const std::wstring kUser = L"S-1-5-21-1-2-3-1001";  // a standard user

// What a package file holds, whether a copy of it is still being written, and
// whether anyone but administrators may change it.
enum class Kind {
    // Good: a full suffix for the expected vendor and product.
    Good,
    NoSuffix,          // never had one
    CutShort,          // a copy interrupted and closed: its end is missing
    Empty,             // created, nothing written
    TooShort,          // fewer bytes than a suffix
    DamagedSignature,  // "UFD" no longer reads so
    AppendedByte,      // a byte written after the suffix
    BadCrc,
    OtherVendor,
    OtherProduct,
    // Good bytes, but another opener still holds the file for writing.
    HeldForWriting,
    // Good bytes, but the Users group may write to the file.
    UsersMayWrite,
    // Good bytes, but its owner is the non-administrator kUser.
    UserOwned
};

// The bytes of a package of this kind.
std::string contentOf(Kind kind) {
    // Longer than a suffix, so the truncated kinds still leave bytes.
    const std::string body = "firmware image, longer than a suffix";
    SuffixFields fields;
    // A nonzero crcFlip gives a suffix whose CRC doesn't match, which is reported with kCrc.
    if (kind == Kind::BadCrc) fields.crcFlip = 0x100;
    // An id other than the one expected; only the mismatch matters here.
    if (kind == Kind::OtherVendor) fields.vendor = 0x0483;
    if (kind == Kind::OtherProduct) fields.product = 0xDF11;
    std::string whole = withDfuSuffix(body, fields);
    switch (kind) {
        case Kind::NoSuffix:
            return body;
        case Kind::CutShort:
            // Dropping the last 5 bytes breaks the suffix; this is reported as having no suffix,
            // not as too short.
            return whole.substr(0, whole.size() - 5);
        case Kind::Empty:
            return "";
        case Kind::TooShort:
            // One byte fewer than kDfuSuffixSize, reported as too short.
            return whole.substr(0, kDfuSuffixSize - 1);
        case Kind::DamagedSignature:
            // In a DFU suffix, the three signature bytes come just before the one-byte length and
            // the four CRC bytes.
            whole[whole.size() - 7] = 'X';  // "UXD"
            return whole;
        case Kind::AppendedByte:
            // A byte after the suffix means the file's last bytes no longer read as a suffix.
            return whole + "\n";
        default:
            return whole;
    }
}

struct Package {
    const wchar_t* name;
    uint64_t created;
    Kind kind = Kind::Good;
};

void addPackage(const Package& package) {
    std::wstring path = kDir + package.name;
    fake::world().addPackage(path, package.created, contentOf(package.kind));
    // Only this kind is held open for writing. The flag is set after addPackage, so every other
    // kind is added unheld.
    fake::world().files[path].heldForWriting = package.kind == Kind::HeldForWriting;
    // Grants write access to that group, which the records name as Users.
    if (package.kind == Kind::UsersMayWrite) fake::world().setWritableBy(path, L"S-1-5-32-545");
    if (package.kind == Kind::UserOwned) fake::world().owners[path] = kUser;
}

class PackageStoreTest : public FakeWorldTest {
protected:
    void TearDown() override {
        // Releases the chosen package so the fixture's teardown sees no handle of this test still
        // open.
        device.packageFile.reset();  // the run is over
        FakeWorldTest::TearDown();
    }
    // Scans kDir and returns 1 when a package is chosen, -1 when none is.
    int32_t choose() { return device.initUpgradeInfo(kDir); }
    bool exists(const std::wstring& name) const { return world().files.count(kDir + name) != 0; }
    static bool isOpen(const std::wstring& name) {
        for (const auto& [id, path] : world().openFiles) {
            if (path == kDir + name) return true;
        }
        return false;
    }

    UpdateDevice device;
};

TEST_F(PackageStoreTest, SinglePackageIsChosenAndKept) {
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.4.2.dfu", 100);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-1.4.2.dfu");
    EXPECT_EQ(device.targetVersion, L"1.4.2");
    EXPECT_TRUE(world().deleted.empty());
}

TEST_F(PackageStoreTest, NewestByCreationTimeWinsWhateverTheNamesSay) {
    // Alphabetical order and versions point the other way.
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-9.0.dfu", 400);
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 300);
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-5.0.dfu", 100);
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-0.5.dfu", 900);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-0.5.dfu");
    EXPECT_EQ(device.targetVersion, L"0.5");
    // The three older usable packages are deleted, leaving only the chosen one.
    EXPECT_EQ(world().deleted, (Texts{L"C:\\Svc\\orvo-vantorz48-5.0.dfu", L"C:\\Svc\\orvo-vantorz48-1.0.dfu",
                                      L"C:\\Svc\\orvo-vantorz48-9.0.dfu"}));
    EXPECT_EQ(world().files.size(), 1u);
}

TEST_F(PackageStoreTest, ReadOnlyPackagesAreUsableAndAnOlderOneStays) {
    // Opening for reading needs no write access: the newest read-only package
    // is chosen; an older one cannot be deleted and is met again next time.
    for (const auto& [name, created] :
         {std::pair(L"orvo-vantorz48-3.0.dfu", 900), {L"orvo-vantorz48-2.0.dfu", 100}}) {
        addGoodPackage(kDir + name, created);
        // Read-only files can still be opened for reading, but the older one's delete fails.
        world().files[kDir + name].readOnly = true;
    }
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-3.0.dfu");
    EXPECT_TRUE(exists(L"orvo-vantorz48-2.0.dfu"));
    // A second choice meets the same two files. The records hold only the two version lines, so
    // the failed delete writes no record.
    EXPECT_EQ(choose(), 1);
    EXPECT_TRUE(exists(L"orvo-vantorz48-2.0.dfu"));
    EXPECT_EQ(texts(), (Texts{L"get targetVersion is 3.0!", L"get targetVersion is 3.0!"}));
}

TEST_F(PackageStoreTest, NewestWithoutVersionIsPassedOverAndTheOlderChosen) {
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 100);
    // Newest, but its name gives no version: it is recorded as an error and stays in place.
    addGoodPackage(L"C:\\Svc\\firmware.dfu", 200);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-1.0.dfu");
    EXPECT_TRUE(exists(L"firmware.dfu"));
    EXPECT_TRUE(world().deleted.empty());
    EXPECT_EQ(texts(), (Texts{L"Failed to get version from DFU file: C:\\Svc\\firmware.dfu",
                              L"get targetVersion is 1.0!"}));
    ASSERT_EQ(world().records.size(), 2u);
    EXPECT_EQ(world().records[0].type, code(EventType::Error));
}

TEST_F(PackageStoreTest, NoPackageLeavesEverythingAsItWas) {
    // A folder with no *.dfu entry: -1, with nothing recorded and nothing deleted.
    world().addFile(L"C:\\Svc\\readme.txt", 100);
    EXPECT_EQ(choose(), -1);
    EXPECT_EQ(device.firmwareFile, L"");
    EXPECT_TRUE(world().records.empty());
    EXPECT_TRUE(world().deleted.empty());
}

TEST_F(PackageStoreTest, OnlyFilesEndingInDfuTakePart) {
    // The search also returns these; none is a package, none may be deleted,
    // and none is worth a record.
    world().addDirectory(L"C:\\Svc\\old.dfu");
    world().addFile(L"C:\\Svc\\firmware.dfu_old", 900);
    world().addFile(L"C:\\Svc\\c.dfux", 800);
    // Matched through their short 8.3 names, as the system matches them.
    world().files[L"C:\\Svc\\firmware.dfu_old"].shortName = L"FIRMWA~1.DFU";
    world().files[L"C:\\Svc\\c.dfux"].shortName = L"C~1.DFU";
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 100);
    // Any case counts as a package, but the version pattern wants ".dfu".
    world().addFile(L"C:\\Svc\\orvo-vantorz48-2.0.DFU", 200);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-1.0.dfu");
    EXPECT_EQ(texts(), (Texts{L"Failed to get version from DFU file: C:\\Svc\\orvo-vantorz48-2.0.DFU",
                              L"get targetVersion is 1.0!"}));
    EXPECT_TRUE(world().deleted.empty());
    // Directory, two odd files and two packages: nothing was deleted.
    EXPECT_EQ(world().files.size(), 5u);

    world().files.erase(L"C:\\Svc\\orvo-vantorz48-2.0.DFU");
    world().files.erase(L"C:\\Svc\\orvo-vantorz48-1.0.dfu");
    // A new record releases the package held by the first choice and clears firmwareFile.
    device = UpdateDevice();
    EXPECT_EQ(choose(), -1);  // a directory alone is no package
    EXPECT_EQ(device.firmwareFile, L"");
}

// The search the choice starts from, as the system runs it: its pattern
// matched without regard to case, against long and short names, in the one
// folder only.
TEST_F(PackageStoreTest, TheSearchMatchesItsPatternAsTheSystemDoes) {
    addGoodPackage(L"C:\\Svc\\a.dfu", 1);
    world().addFile(L"C:\\Svc\\B.DFU", 1);
    world().addFile(L"C:\\Svc\\c.dfu.bak", 1);
    world().addFile(L"C:\\Svc\\long-name.dfu_old", 1);
    world().files[L"C:\\Svc\\long-name.dfu_old"].shortName = L"LONG-N~1.DFU";
    addGoodPackage(L"C:\\Svc\\sub\\d.dfu", 1);
    addGoodPackage(L"C:\\Other\\e.dfu", 1);
    platform::UniqueFind search;
    platform::FindData entry;
    Texts names;
    // findFirstFile returns 0 on success and an error code otherwise.
    ASSERT_EQ(platform::findFirstFile(L"C:\\Svc\\*.dfu", search, entry), 0u);
    do {
        names.push_back(entry.name);
    } while (platform::findNextFile(search.get(), entry) == 0);
    std::sort(names.begin(), names.end());
    // Sorted by code point, "B.DFU" comes before "a.dfu". c.dfu.bak has no short name that
    // matches, and the sub and Other folders are not searched.
    EXPECT_EQ(names, (Texts{L"B.DFU", L"a.dfu", L"long-name.dfu_old"}));
    search.reset();
    // A pattern that matches nothing gives a nonzero error.
    EXPECT_NE(platform::findFirstFile(L"C:\\Svc\\*.dll", search, entry), 0u);
}

TEST_F(PackageStoreTest, EqualTimesChooseOneAndDeleteTheOther) {
    // Both at 500: either may be chosen, so the test only asserts that the survivor is the chosen
    // one. Everything else, including 0.1, is deleted.
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-1.0.dfu", 500);
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-2.0.dfu", 500);
    addGoodPackage(L"C:\\Svc\\orvo-vantorz48-0.1.dfu", 100);
    EXPECT_EQ(choose(), 1);
    EXPECT_EQ(world().files.size(), 1u);
    EXPECT_TRUE(exists(device.firmwareFile));
}

// ---- Unusable packages ---------------------------------------------------------

struct ChoiceCase {
    const char* what;
    std::vector<Package> packages;
    // Also sets the expected firmwareFile, and whether packageFile holds a file.
    const wchar_t* chosen;  // null: none usable
    Texts deleted;          // names
    // Expected in the order written. expand swaps the bar for kDir.
    Texts records;          // texts, the folder written as "|"
};

Texts expand(const Texts& texts) {
    Texts full;
    for (std::wstring text : texts) {
        // Only the first bar is replaced.
        std::size_t bar = text.find(L'|');
        if (bar != std::wstring::npos) text.replace(bar, 1, kDir);
        full.push_back(text);
    }
    return full;
}

// Each reason's record ends in the folder and the package's name.
const std::wstring kCrc = L"package passed over, DFU suffix CRC does not match: |";
const std::wstring kVendor = L"package passed over, DFU suffix is for another vendor: |";
const std::wstring kProduct = L"package passed over, DFU suffix is for another product: |";
const std::wstring kInUse = L"package passed over, in use by another program: |";
const std::wstring kNoSuffix = L"package passed over, it has no DFU suffix: |";
const std::wstring kTooShort = L"package passed over, it is too short to hold a DFU suffix: |";

TEST_F(PackageStoreTest, UnusablePackagesAreNeitherChosenNorDeleted) {
    // Each case lists packages with creation times and kinds, then the expected chosen name, the
    // names deleted and the records in order.
    const ChoiceCase cases[] = {
        {"the newest has a bad CRC: the next one is chosen, the oldest deleted",
         {{L"orvo-vantorz48-1.0.dfu", 100},
          {L"orvo-vantorz48-2.0.dfu", 200},
          {L"orvo-vantorz48-3.0.dfu", 300, Kind::BadCrc}},
         L"orvo-vantorz48-2.0.dfu",
         {L"orvo-vantorz48-1.0.dfu"},
         {kCrc + L"orvo-vantorz48-3.0.dfu", L"get targetVersion is 2.0!"}},
        {"the newest is for another vendor's device",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::OtherVendor}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kVendor + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"the newest is for another product",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::OtherProduct}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kProduct + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"the newest is still being copied (held open for writing); its copier would let it be deleted",
         {{L"orvo-vantorz48-1.0.dfu", 100},
          {L"orvo-vantorz48-2.0.dfu", 50},
          {L"orvo-vantorz48-3.0.dfu", 300, Kind::HeldForWriting}},
         L"orvo-vantorz48-1.0.dfu",
         {L"orvo-vantorz48-2.0.dfu"},
         {kInUse + L"orvo-vantorz48-3.0.dfu", L"get targetVersion is 1.0!"}},
        {"unusable packages older than the chosen one stay",
         {{L"orvo-vantorz48-1.0.dfu", 100, Kind::BadCrc},
          {L"orvo-vantorz48-1.5.dfu", 150, Kind::HeldForWriting},
          {L"orvo-vantorz48-2.0.dfu", 200}},
         L"orvo-vantorz48-2.0.dfu",
         {},
         {kCrc + L"orvo-vantorz48-1.0.dfu", kInUse + L"orvo-vantorz48-1.5.dfu", L"get targetVersion is 2.0!"}},
        {"none is usable: nothing is chosen or deleted",
         {{L"orvo-vantorz48-1.0.dfu", 100, Kind::BadCrc},
          {L"orvo-vantorz48-2.0.dfu", 200, Kind::OtherVendor},
          {L"orvo-vantorz48-3.0.dfu", 300, Kind::HeldForWriting},
          {L"firmware.dfu", 400}},
         nullptr,
         {},
         {L"Failed to get version from DFU file: |firmware.dfu", kCrc + L"orvo-vantorz48-1.0.dfu",
          kVendor + L"orvo-vantorz48-2.0.dfu", kInUse + L"orvo-vantorz48-3.0.dfu"}},
        {"the newest may be changed by every user: never opened, chosen or deleted",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::UsersMayWrite}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {L"refused: Users may change |orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"an older package a standard user owns stays",
         {{L"orvo-vantorz48-1.0.dfu", 100, Kind::UserOwned}, {L"orvo-vantorz48-2.0.dfu", 200}},
         L"orvo-vantorz48-2.0.dfu",
         {},
         {L"refused: owner " + kUser + L" may change |orvo-vantorz48-1.0.dfu", L"get targetVersion is 2.0!"}},
        {"packages without a suffix are never chosen: the one with a suffix is, however old",
         {{L"orvo-vantorz48-1.0.dfu", 100},
          {L"orvo-vantorz48-2.0.dfu", 200, Kind::NoSuffix},
          {L"orvo-vantorz48-3.0.dfu", 300, Kind::NoSuffix}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kNoSuffix + L"orvo-vantorz48-2.0.dfu", kNoSuffix + L"orvo-vantorz48-3.0.dfu",
          L"get targetVersion is 1.0!"}},
        {"the newest was cut short and closed: the older one is chosen and kept",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::CutShort}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kNoSuffix + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"the newest is empty",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::Empty}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kTooShort + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"the newest holds fewer bytes than a suffix",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::TooShort}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kTooShort + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"the newest's suffix signature is damaged",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::DamagedSignature}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kNoSuffix + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"the newest has a byte appended after its suffix",
         {{L"orvo-vantorz48-1.0.dfu", 100}, {L"orvo-vantorz48-2.0.dfu", 200, Kind::AppendedByte}},
         L"orvo-vantorz48-1.0.dfu",
         {},
         {kNoSuffix + L"orvo-vantorz48-2.0.dfu", L"get targetVersion is 1.0!"}},
        {"without a package that proves itself whole nothing is chosen or deleted",
         {{L"orvo-vantorz48-1.0.dfu", 100, Kind::NoSuffix},
          {L"orvo-vantorz48-2.0.dfu", 200, Kind::Empty},
          {L"orvo-vantorz48-3.0.dfu", 300, Kind::CutShort}},
         nullptr,
         {},
         {kNoSuffix + L"orvo-vantorz48-1.0.dfu", kTooShort + L"orvo-vantorz48-2.0.dfu",
          kNoSuffix + L"orvo-vantorz48-3.0.dfu"}},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        // A clean world and a new record for each case, so no package or handle carries over.
        device = UpdateDevice();
        for (const Package& package : c.packages) addPackage(package);

        EXPECT_EQ(choose(), c.chosen ? 1 : -1);
        EXPECT_EQ(device.firmwareFile, c.chosen ? c.chosen : L"");
        // packageFile holds a file exactly when a package was chosen.
        EXPECT_EQ(static_cast<bool>(device.packageFile), c.chosen != nullptr);
        if (c.chosen == nullptr) {
            // With nothing chosen, no version is taken from any package.
            EXPECT_EQ(device.targetVersion, L"");
        }
        EXPECT_EQ(texts(), expand(c.records));
        // Every record other than the chosen version's line must be an error.
        for (const fake::Record& record : world().records) {
            if (record.text.rfind(L"get targetVersion", 0) != 0) {
                EXPECT_EQ(record.type, code(EventType::Error));
            }
        }
        Texts deleted;
        // Deleted paths lose the kDir prefix, so they can be compared with the names.
        for (const std::wstring& path : world().deleted) deleted.push_back(path.substr(kDir.size()));
        EXPECT_EQ(deleted, c.deleted);
        for (const Package& package : c.packages) {
            // Every package not listed as deleted must still exist.
            bool gone = std::find(c.deleted.begin(), c.deleted.end(), package.name) != c.deleted.end();
            EXPECT_EQ(exists(package.name), !gone) << testing::PrintToString(std::wstring(package.name));
        }
        // With the chosen package released no handle may remain, so checks close everything they
        // open.
        device.packageFile.reset();
        EXPECT_EQ(openHandlesNow(), 0u);
    }
}

TEST_F(PackageStoreTest, EachStepOfTheChecksThatFailsPassesThePackageOver) {
    // The newest package is the first the search returns, so the first call of
    // each kind is its own. A time it could not read never makes it look old.
    const struct {
        // The platform call whose first use fails.
        fake::Call call;
        // Error 32 gives the in-use record; error 5 on open gives the generic record with its
        // code.
        uint32_t error;
        std::wstring record;
    } failures[] = {
        {fake::Call::OpenFile, 5,
         L"package passed over, it cannot be opened: |orvo-vantorz48-1.0.dfu, error code is 5"},
        {fake::Call::OpenFile, 32, kInUse + L"orvo-vantorz48-1.0.dfu"},
        {fake::Call::GetCreationTime, 5,
         L"package passed over, its creation time cannot be read: |orvo-vantorz48-1.0.dfu"},
        {fake::Call::GetFileSize, 5, L"package passed over, it cannot be read: |orvo-vantorz48-1.0.dfu"},
        {fake::Call::ReadFileAt, 5, L"package passed over, it cannot be read: |orvo-vantorz48-1.0.dfu"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(testing::PrintToString(failure.record));
        world().reset();
        device = UpdateDevice();
        // 1.0 is the newest at 300, so every first failing call hits it. The choice falls to 2.0,
        // and 3.0 is deleted.
        addPackage({L"orvo-vantorz48-1.0.dfu", 300});
        addPackage({L"orvo-vantorz48-2.0.dfu", 200});
        addPackage({L"orvo-vantorz48-3.0.dfu", 100});
        // Only the first call of that kind fails, with this error.
        world().failOnce(failure.call, failure.error);

        EXPECT_EQ(choose(), 1);
        EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-2.0.dfu");
        EXPECT_EQ(texts(), expand({failure.record, L"get targetVersion is 2.0!"}));
        EXPECT_EQ(world().deleted, Texts{kDir + L"orvo-vantorz48-3.0.dfu"});
        // The newer package that failed a check is kept, not deleted.
        EXPECT_TRUE(exists(L"orvo-vantorz48-1.0.dfu"));
        device.packageFile.reset();
        EXPECT_EQ(openHandlesNow(), 0u);
    }
}

TEST_F(PackageStoreTest, TheChosenPackageStaysOpenForReadingOnlyUntilTheRecordGoes) {
    addPackage({L"orvo-vantorz48-1.0.dfu", 100});
    addPackage({L"orvo-vantorz48-2.0.dfu", 200});
    ASSERT_EQ(choose(), 1);
    // Only the chosen package is open: the older one was closed to be deleted.
    EXPECT_EQ(openHandlesNow(), 1u);
    EXPECT_TRUE(isOpen(L"orvo-vantorz48-2.0.dfu"));
    // The delete is refused while the package is held.
    EXPECT_NE(platform::deleteFile(kDir + L"orvo-vantorz48-2.0.dfu"), 0u);

    // A second listing pass of the same run (a newer package arrived
    // meanwhile): the new choice replaces the held one, and the one held
    // before is closed in time to be deleted as older.
    addPackage({L"orvo-vantorz48-3.0.dfu", 300});
    // 3.0 at 300 is now the newest.
    ASSERT_EQ(choose(), 1);
    EXPECT_EQ(device.firmwareFile, L"orvo-vantorz48-3.0.dfu");
    // 2.0, held until now, must be closed before this choice deletes it as older.
    EXPECT_EQ(world().deleted, (Texts{kDir + L"orvo-vantorz48-1.0.dfu", kDir + L"orvo-vantorz48-2.0.dfu"}));
    EXPECT_EQ(openHandlesNow(), 1u);
    EXPECT_TRUE(isOpen(L"orvo-vantorz48-3.0.dfu"));

    // Replacing the record releases 3.0, so the delete that follows succeeds.
    device = UpdateDevice();
    EXPECT_EQ(openHandlesNow(), 0u);
    EXPECT_EQ(platform::deleteFile(kDir + L"orvo-vantorz48-3.0.dfu"), 0u);
}

}  // namespace
