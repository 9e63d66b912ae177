// The form every file call of the Win32 side hands the system.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/long_path.h"
#include "win_test_support.h"

namespace {

TEST(LongPath, DrivePathsAndShareNamesTakeThePrefixOthersStayAsTheyAre) {
    const std::wstring deep = L"C:\\" + std::wstring(300, L'a') + L"\\dfu-util.exe";
    const struct {
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {L"C:\\Svc\\dfu-util.exe", L"\\\\?\\C:\\Svc\\dfu-util.exe"},
        {L"C:\\Svc\\", L"\\\\?\\C:\\Svc\\"},
        {L"C:\\Svc\\*.dll", L"\\\\?\\C:\\Svc\\*.dll"},
        {deep, L"\\\\?\\" + deep},
        // Normalized as the system normalizes a path without the prefix.
        {L"C:/Svc/old/../dfu-util.exe", L"\\\\?\\C:\\Svc\\dfu-util.exe"},
        {L"C:\\Svc\\.\\dfu-util.exe", L"\\\\?\\C:\\Svc\\dfu-util.exe"},
        {L"\\\\server\\share\\Svc\\a.dfu", L"\\\\?\\UNC\\server\\share\\Svc\\a.dfu"},
        // Already in that form, a device, relative or no path at all.
        {L"\\\\?\\C:\\Svc", L"\\\\?\\C:\\Svc"},
        {L"\\\\?\\UNC\\server\\share\\Svc", L"\\\\?\\UNC\\server\\share\\Svc"},
        {L"\\\\.\\pipe\\z48", L"\\\\.\\pipe\\z48"},
        {L"dfu-util.exe", L"dfu-util.exe"},
        {L"Svc\\dfu-util.exe", L"Svc\\dfu-util.exe"},
        {L"C:dfu-util.exe", L"C:dfu-util.exe"},
        {L"\\Svc\\dfu-util.exe", L"\\Svc\\dfu-util.exe"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::win32::longPath(c.path), c.expected) << wintest::toUtf8(c.path);
    }
}

}  // namespace
