// The real file steps of package retention: the search, creation times,
// opening for writing and deleting, in a temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>

#include "platform/platform.h"
#include "win_test_support.h"

namespace {

uint64_t now() {
    FILETIME time;
    GetSystemTimeAsFileTime(&time);
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

constexpr uint64_t kSecond = 10000000;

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
    for (const wchar_t* name : {L"UPPER.DFU", L"c.dfux", L"firmware.dfu_old", L"notes.txt", L"dfu"}) {
        ASSERT_TRUE(wintest::writeFileBytes(dir / name, "x"));
    }
    platform::UniqueFind search;
    platform::FindData entry;
    ASSERT_TRUE(platform::findFirstFile(dir / L"*.dfu", search, entry));
    ASSERT_TRUE(search);
    std::map<std::wstring, bool> found;  // name -> directory
    do {
        EXPECT_TRUE(found.emplace(entry.name, entry.directory).second) << "returned twice";
    } while (platform::findNextFile(search.get(), entry));

    // Case-insensitive, directories included, and names whose 8.3 short form
    // ends in ".DFU" match too (on Windows only where short names are made).
    std::map<std::wstring, bool> expected = {
        {L"plain.dfu", false}, {L"locked.dfu", false}, {L"folder.dfu", true}, {L"UPPER.DFU", false}};
    if (wintest::underWine()) {
        expected[L"c.dfux"] = false;
        expected[L"firmware.dfu_old"] = false;
    } else {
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
        EXPECT_FALSE(platform::findFirstFile(pattern, search, entry));
        EXPECT_FALSE(search);
    }
}

TEST_F(Files, OpenForReadingAndWriting) {
    // Wine running as the superuser opens a read-only file for writing;
    // Windows refuses.
    const struct {
        const wchar_t* name;
        bool opens;
    } cases[] = {
        {L"plain.dfu", true},
        {L"locked.dfu", wintest::wineAsRoot()},
        {L"folder.dfu", false},
        {L"missing.dfu", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::toUtf8(c.name));
        platform::UniqueHandle file = platform::openFileReadWrite(dir / c.name);
        EXPECT_EQ(static_cast<bool>(file), c.opens);
        EXPECT_NE(file.get(), INVALID_HANDLE_VALUE);
    }
}

TEST_F(Files, OpenSharesReadingOnly) {
    platform::UniqueHandle file = platform::openFileReadWrite(dir / L"plain.dfu");
    ASSERT_TRUE(file);
    platform::win32::UniqueFile reader(CreateFileW((dir / L"plain.dfu").c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                   0, nullptr));
    EXPECT_TRUE(reader);
    platform::win32::UniqueFile writer(CreateFileW((dir / L"plain.dfu").c_str(), GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                   0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(writer);
}

TEST_F(Files, CreationTimeIsReadFromTheOpenFile) {
    uint64_t created = 0;
    {
        platform::UniqueHandle file = platform::openFileReadWrite(dir / L"plain.dfu");
        ASSERT_TRUE(file);
        ASSERT_TRUE(platform::getCreationTime(file.get(), created));
    }
    EXPECT_LT(created > now() ? created - now() : now() - created, 60 * kSecond);

    // Wine reports the modification time as the creation time; Windows keeps
    // the creation time when the file is written later.
    const uint64_t year2001 = 126227808000000000ull;
    ASSERT_TRUE(wintest::setWriteTime(dir / L"plain.dfu", year2001));
    platform::UniqueHandle file = platform::openFileReadWrite(dir / L"plain.dfu");
    ASSERT_TRUE(file);
    uint64_t after = 0;
    ASSERT_TRUE(platform::getCreationTime(file.get(), after));
    EXPECT_EQ(after, wintest::underWine() ? year2001 : created);
}

TEST_F(Files, CreationTimeOfABadHandleFails) {
    uint64_t created = 7;
    EXPECT_FALSE(platform::getCreationTime(nullptr, created));
    EXPECT_EQ(created, 7u);
}

TEST_F(Files, DeleteRemovesOnlyWritableClosedFiles) {
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"open.dfu", "x"));
    platform::UniqueHandle open = platform::openFileReadWrite(dir / L"open.dfu");
    ASSERT_TRUE(open);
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
        bool deleted = platform::deleteFile(dir / c.name);
        DWORD error = GetLastError();
        EXPECT_EQ(deleted, c.deleted);
        if (!c.deleted) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(wintest::fileExists(dir / c.name), existed && !c.deleted);
    }
}

}  // namespace
