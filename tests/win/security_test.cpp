// The real registry and file-security steps: an event source's key written,
// read back and deleted; the DACLs of a folder, a file and a missing path.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "engine/folder_rule.h"
#include "platform/platform.h"
#include "win_test_support.h"

namespace {

const wchar_t kSource[] = L"Z48PlatformTestSource";
const wchar_t kKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Z48PlatformTestSource";

TEST(EventSourceKey, IsWrittenWithItsTwoValuesAndDeletedOnce) {
    platform::deleteEventSourceKey(kSource);  // whatever an earlier run left
    const std::wstring file = L"C:\\Program Files\\Orvo\\Z48 Update\\OrvoZ48WindowsUpdateService.exe";
    ASSERT_EQ(platform::writeEventSourceKey(kSource, file, 7), 0u);
    // Written again (a second install): the same values, no error.
    ASSERT_EQ(platform::writeEventSourceKey(kSource, file, 7), 0u);

    wchar_t text[MAX_PATH] = {};
    DWORD type = 0, size = sizeof text;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"EventMessageFile", RRF_RT_ANY | RRF_NOEXPAND, &type,
                           text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_EQ(std::wstring(text), file);
    DWORD types = 0;
    size = sizeof types;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"TypesSupported", RRF_RT_ANY, &type, &types, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(types, 7u);

    EXPECT_EQ(platform::deleteEventSourceKey(kSource), 0u);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::deleteEventSourceKey(kSource), 0u);  // already gone
}

TEST(Dacl, AFreshFolderAndFileAreReadAndAMissingPathIsReportedMissing) {
    wintest::TempDir dir;
    ASSERT_TRUE(wintest::writeFileBytes(dir / L"dfu-util.exe", "x"));
    std::wstring folder = dir.path().substr(0, dir.path().size() - 1);
    for (const std::wstring& path : {folder, dir / L"dfu-util.exe"}) {
        platform::Dacl dacl;
        ASSERT_EQ(platform::readDacl(path, dacl), 0u) << testing::PrintToString(path);
        EXPECT_TRUE(dacl.present);
        ASSERT_FALSE(dacl.entries.empty());
        for (const platform::AccessEntry& entry : dacl.entries) {
            EXPECT_EQ(entry.sid.rfind(L"S-1-", 0), 0u) << testing::PrintToString(entry.sid);
        }
        // The temporary folder is not one any user may change (under Wine: mode 755).
        EXPECT_EQ(broadGroupThatMayChange(dacl), nullptr) << testing::PrintToString(path);
    }
    platform::Dacl dacl;
    uint32_t missingFile = platform::readDacl(dir / L"missing.exe", dacl);
    EXPECT_TRUE(missingFile == ERROR_FILE_NOT_FOUND || missingFile == ERROR_PATH_NOT_FOUND) << missingFile;
    uint32_t missingFolder = platform::readDacl(dir / L"missing\\dfu-util.exe", dacl);
    EXPECT_TRUE(missingFolder == ERROR_FILE_NOT_FOUND || missingFolder == ERROR_PATH_NOT_FOUND)
        << missingFolder;
}

TEST(Dacl, AFolderPastTheLengthLimitIsRead) {
    wintest::TempDir dir;
    std::wstring folder = dir.path() + std::wstring(120, L'd') + L"\\" + std::wstring(120, L'e');
    ASSERT_GE(folder.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder.substr(0, folder.rfind(L'\\'))).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr));
    platform::Dacl dacl;
    EXPECT_EQ(platform::readDacl(folder, dacl), 0u);
    EXPECT_FALSE(dacl.entries.empty());
    RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
}

}  // namespace
