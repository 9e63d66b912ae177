// An event source's key under the Application log in the real registry:
// written with its two values, read back, and deleted.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/platform.h"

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

}  // namespace
