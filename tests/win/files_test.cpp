// The real file steps of package choice and retention: the search, opening
// for reading (sharing reading only), creation times, sizes and reads through
// that handle, the DFU suffix read from a real file, and deleting, in a
// temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "dfu_package.h"
#include "packages/package_check.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace {

// The current system time as 100 ns ticks, in the same unit as getCreationTime's result.
uint64_t now() {
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// 10,000,000 ticks of 100 ns make one second.
constexpr uint64_t kSecond = 10000000;

// Each test gets its own TempDir. SetUp gives it a plain file, a read-only file and a folder, all
// named like packages.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wintest::writeFileBytes(dir / L"plain.dfu", "x"));
        ASSERT_TRUE(wintest::writeFileBytes(dir / L"locked.dfu", "x"));
        ASSERT_TRUE(SetFileAttributesW((dir / L"locked.dfu").c_str(), FILE_ATTRIBUTE_READONLY));
        ASSERT_TRUE(CreateDirectoryW((dir / L"folder.dfu").c_str(), nullptr));
    }

    wintest::TempDir dir;
};

TEST_F(Files, SearchFlagsDirectoriesAndAlsoMatchesShortNames) {
    // "notes.txt" and the bare "dfu" can never match "*.dfu"; the other two can match only through
    // an 8.3 short name.
    for (const wchar_t* name : {L"UPPER.DFU", L"c.dfux", L"firmware.dfu_old", L"notes.txt", L"dfu"}) {
        ASSERT_TRUE(wintest::writeFileBytes(dir / name, "x"));
    }
    platform::UniqueFind search;
    platform::FindData entry;
    ASSERT_EQ(platform::findFirstFile(dir / L"*.dfu", search, entry), 0u);
    ASSERT_TRUE(search);
    std::map<std::wstring, bool> found;  // name -> directory
    // A do-while, because findFirstFile already filled entry with the first match.
    do {
        // emplace returns false in .second for a name already seen.
        EXPECT_TRUE(found.emplace(entry.name, entry.directory).second) << "returned twice";
    } while (platform::findNextFile(search.get(), entry) == 0);

    // Case-insensitive, directories included, and names whose 8.3 short form
    // ends in ".DFU" match too (on Windows only where short names are made).
    std::map<std::wstring, bool> expected = {
        {L"plain.dfu", false}, {L"locked.dfu", false}, {L"folder.dfu", true}, {L"UPPER.DFU", false}};
    if (wintest::underWine()) {
        expected[L"c.dfux"] = false;
        expected[L"firmware.dfu_old"] = false;
    } else {
        // On Windows whether these match depends on short-name creation, so they are removed from
        // the result and not checked.
        found.erase(L"c.dfux");
        found.erase(L"firmware.dfu_old");
    }
    EXPECT_EQ(found, expected);
}

TEST_F(Files, SearchWithoutMatchLeavesTheOwnerEmpty) {
    for (const std::wstring& pattern : {dir / L"*.none", dir / L"missing folder\\*.dfu"}) {
        SCOPED_TRACE(wintest::toUtf8(pattern));
        platform::UniqueFind search;
        platform::FindData entry;
        // No match, in an existing folder or a missing one, returns an error and leaves the owner
        // empty.
        EXPECT_NE(platform::findFirstFile(pattern, search, entry), 0u);
        EXPECT_FALSE(search);
    }
}

TEST_F(Files, OpenForReading) {
    // Reading needs no write access: a read-only file opens too.
    const struct {
        const wchar_t* name;
        uint32_t error;
    } cases[] = {
        {L"plain.dfu", 0},
        {L"locked.dfu", 0},
        {L"folder.dfu", ERROR_ACCESS_DENIED},
        {L"missing.dfu", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        platform::UniqueHandle file;
        EXPECT_EQ(platform::openFileForReading(dir / c.name, file), c.error);
        // The owner holds a handle exactly when the open succeeded.
        EXPECT_EQ(static_cast<bool>(file), c.error == 0);
        // A failed open does not leave INVALID_HANDLE_VALUE in the owner, so an empty owner has
        // only one value.
        EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
    }
}

TEST_F(Files, OpenSharesReadingOnly) {
    platform::UniqueHandle file;
    ASSERT_EQ(platform::openFileForReading(dir / L"plain.dfu", file), 0u);
    // Another reader is let in (the DFU tool reads the package being held);
    // a writer and a deletion are not.
    platform::UniqueHandle reader(CreateFileW((dir / L"plain.dfu").c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                              nullptr));
    EXPECT_TRUE(reader);
    platform::UniqueHandle writer(CreateFileW((dir / L"plain.dfu").c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    // Read straight after CreateFileW, before any other call can change the last error. The held
    // handle does not share writing, so the writer is refused whatever it shares.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(writer);
    // openFileForReading does not share deletion, so deleting the file fails while it is held.
    EXPECT_NE(platform::deleteFile(dir / L"plain.dfu"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(Files, AFileHeldOpenForWritingCannotBeOpenedForReading) {
    // As a copier holds the file it writes, even one that shares everything.
    platform::UniqueHandle copier(CreateFileW((dir / L"plain.dfu").c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(copier);
    platform::UniqueHandle file;
    // openFileForReading refuses a file that has an existing writer, even one that shares reading,
    // writing and deletion.
    EXPECT_EQ(platform::openFileForReading(dir / L"plain.dfu", file),
              static_cast<uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(file);
    // Closing the writer's handle lets the same open succeed.
    copier.reset();
    EXPECT_EQ(platform::openFileForReading(dir / L"plain.dfu", file), 0u);
}

TEST_F(Files, CreationTimeIsReadFromTheOpenFile) {
    uint64_t created = 0;
    {
        // This handle closes at the end of the block, before the file's time is changed below; the
        // open shares reading only.
        platform::UniqueHandle file;
        ASSERT_EQ(platform::openFileForReading(dir / L"plain.dfu", file), 0u);
        ASSERT_EQ(platform::getCreationTime(file.get(), created), 0u);
    }
    // The distance is taken in whichever direction is positive, so a clock slightly ahead or
    // behind still passes; the bound is 60 seconds.
    EXPECT_LT(created > now() ? created - now() : now() - created, 60 * kSecond);

    // Wine reports the modification time as the creation time; Windows keeps
    // the creation time when the file is written later.
    const uint64_t year2001 = 126227808000000000ull;
    ASSERT_TRUE(wintest::setWriteTime(dir / L"plain.dfu", year2001));
    platform::UniqueHandle file;
    ASSERT_EQ(platform::openFileForReading(dir / L"plain.dfu", file), 0u);
    uint64_t after = 0;
    ASSERT_EQ(platform::getCreationTime(file.get(), after), 0u);
    EXPECT_EQ(after, wintest::underWine() ? year2001 : created);
}

TEST_F(Files, SizeAndBytesAreReadThroughTheSameHandle) {
    std::string content;
    // "0,1,2,…" up to at least 200,000 bytes, a sequence whose content differs by offset, so a
    // read at the wrong offset shows.
    for (int i = 0; content.size() < 200000; ++i) content += std::to_string(i) + ",";
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"big.dfu", content));
    platform::UniqueHandle file;
    ASSERT_EQ(platform::openFileForReading(dir / L"big.dfu", file), 0u);
    uint64_t size = 0;
    ASSERT_EQ(platform::getFileSize(file.get(), size), 0u);
    EXPECT_EQ(size, content.size());

    // Anywhere in the file, in any order; near the end fewer bytes, past it none.
    const struct {
        uint64_t offset;
        uint32_t asked, read;
    } reads[] = {{150000, 1000, 1000},
                 {0, 16, 16},
                 {content.size() - 10, 100, 10},
                 {content.size(), 100, 0},
                 {content.size() + 5000, 100, 0}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.offset);
        std::string buffer(r.asked, '\0');
        // Preset to a value no case expects, so each result, including 0, must come from
        // readFileAt.
        uint32_t read = 12345;
        ASSERT_EQ(platform::readFileAt(file.get(), r.offset, reinterpret_cast<uint8_t*>(buffer.data()), r.asked,
                                       read),
                  0u);
        ASSERT_EQ(read, r.read);
        // Past the end, read is 0, so both substrings are empty; offset 0 is used only to keep
        // substr in range.
        EXPECT_EQ(buffer.substr(0, read), content.substr(r.offset < content.size() ? r.offset : 0, read));
    }
    uint8_t byte;
    uint32_t read = 0;
    // A null handle returns an error.
    EXPECT_NE(platform::readFileAt(nullptr, 0, &byte, 1, read), 0u);
}

TEST_F(Files, SuffixVerdictOfARealFile) {
    const std::string body(150000, 'z');
    SuffixFields otherVendor;
    otherVendor.vendor = 0x0483;
    SuffixFields badCrc;
    badCrc.crcFlip = 2;
    const struct {
        const wchar_t* name;
        std::string content;
        SuffixVerdict verdict;
    } cases[] = {
        {L"good.dfu", withDfuSuffix(body), SuffixVerdict::Good},
        {L"crc.dfu", withDfuSuffix(body, badCrc), SuffixVerdict::BadCrc},
        {L"vendor.dfu", withDfuSuffix(body, otherVendor), SuffixVerdict::OtherVendor},
        {L"none.dfu", body, SuffixVerdict::None},
        {L"cut.dfu", withDfuSuffix(body).substr(0, body.size() + 11), SuffixVerdict::None},
        {L"empty.dfu", "", SuffixVerdict::TooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        ASSERT_TRUE(wintest::writeFileBytes(dir / c.name, c.content));
        platform::UniqueHandle file;
        ASSERT_EQ(platform::openFileForReading(dir / c.name, file), 0u);
        // Preset to Good, so every case that expects another verdict shows the value was written.
        SuffixVerdict verdict = SuffixVerdict::Good;
        // The returned bool reports whether the file could be read; the verdict is returned
        // separately.
        ASSERT_TRUE(readSuffixVerdict(file.get(), verdict));
        EXPECT_EQ(verdict, c.verdict);
    }
}

TEST_F(Files, CreationTimeOfABadHandleFails) {
    uint64_t created = 7;
    EXPECT_NE(platform::getCreationTime(nullptr, created), 0u);
    // A failed call leaves the output untouched.
    EXPECT_EQ(created, 7u);
}

TEST_F(Files, DeleteRemovesOnlyWritableClosedFiles) {
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"open.dfu", "x"));
    platform::UniqueHandle open;
    // Held by openFileForReading, which does not share deletion, so this file cannot be deleted
    // below.
    ASSERT_EQ(platform::openFileForReading(dir / L"open.dfu", open), 0u);
    const struct {
        const wchar_t* name;
        bool deleted;
        DWORD error;
    } cases[] = {
        {L"plain.dfu", true, 0},
        {L"locked.dfu", false, ERROR_ACCESS_DENIED},
        {L"folder.dfu", false, ERROR_ACCESS_DENIED},
        {L"missing.dfu", false, ERROR_FILE_NOT_FOUND},
        {L"open.dfu", false, ERROR_SHARING_VIOLATION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        bool existed = wintest::fileExists(dir / c.name);
        bool deleted = platform::deleteFile(dir / c.name) == 0;
        DWORD error = GetLastError();
        EXPECT_EQ(deleted, c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(error, c.error);
        }
        // A file exists afterwards exactly when it existed before and was not deleted; missing.dfu
        // is expected absent.
        EXPECT_EQ(wintest::fileExists(dir / c.name), existed && !c.deleted);
    }
}

}  // namespace
