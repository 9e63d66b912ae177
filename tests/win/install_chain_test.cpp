// Links on the way to the installation, as only Windows makes them: a
// junction for the executable's folder or a folder above it, and a file's
// symbolic link for the executable, the DFU tool or a library beside them.
// Each is refused as a link by the whole installation's check, whatever the
// link points to (here a folder that would pass on its own). Wine makes no
// reparse point; the native tests prove the same rule on the fake's links.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "system_skips.h"
#include "trust/installation_check.h"
#include "win_test_support.h"

namespace {

struct LinkCase {
    const char* what;
    std::wstring executable;  // relative to the test's folder
    std::wstring link;        // the path refused, relative to the test's folder
};

TEST(InstallChain, AJunctionOrAFileLinkOnTheWayIsRefusedAsALink) {
    WINTEST_WINDOWS_ONLY(
        "Wine 8 makes no junction (FSCTL_SET_REPARSE_POINT fails with 50) and no symbolic link "
        "(CreateSymbolicLinkW succeeds without making one); the native tests judge links there");
    wintest::TempDir dir(L"z48 chain");
    // The real installation, which passes on its own.
    const std::wstring real = dir / L"real\\";
    ASSERT_TRUE(CreateDirectoryW(real.c_str(), nullptr));
    for (const wchar_t* name : {L"svc.exe", L"dfu-util.exe"})
        ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", real + name));
    ASSERT_TRUE(wintest::writeFileBytes(real + L"libusb-1.0.dll", "x"));
    TrustedAccounts trusted;
    std::optional<Refusal> refusal = installationRefusal(real + L"svc.exe", trusted);
    ASSERT_FALSE(refusal) << wintest::toUtf8(refusal->text());

    // The executable's folder, and a folder above it, as junctions.
    ASSERT_EQ(wintest::makeJunction(dir / L"folder link", real), 0u);
    ASSERT_TRUE(CreateDirectoryW((dir / L"above").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((dir / L"above\\z48").c_str(), nullptr));
    for (const wchar_t* name : {L"svc.exe", L"dfu-util.exe"})
        ASSERT_TRUE(wintest::copyHelper(L"stand_in_tool.exe", dir / (std::wstring(L"above\\z48\\") + name)));
    ASSERT_EQ(wintest::makeJunction(dir / L"above link", dir / L"above"), 0u);
    // Files as symbolic links to the real ones, each in a folder of its own
    // that is otherwise the real installation. Made by an administrator (the
    // lab runs elevated) or in Developer Mode.
    for (const wchar_t* linked : {L"svc.exe", L"dfu-util.exe", L"libusb-1.0.dll"}) {
        const std::wstring folder = dir / (std::wstring(L"file link ") + linked + L"\\");
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        for (const wchar_t* name : {L"svc.exe", L"dfu-util.exe", L"libusb-1.0.dll"}) {
            if (std::wstring(name) == linked) {
                ASSERT_TRUE(CreateSymbolicLinkW((folder + name).c_str(), (real + name).c_str(),
                                                SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
                    << "no symbolic link made (error " << GetLastError() << "): run elevated";
            } else {
                ASSERT_TRUE(CopyFileW((real + name).c_str(), (folder + name).c_str(), FALSE)) << GetLastError();
            }
        }
    }

    const LinkCase cases[] = {
        {"the executable's folder a junction", L"folder link\\svc.exe", L"folder link"},
        {"a folder above it a junction", L"above link\\z48\\svc.exe", L"above link"},
        {"the executable a link", L"file link svc.exe\\svc.exe", L"file link svc.exe\\svc.exe"},
        {"the DFU tool a link", L"file link dfu-util.exe\\svc.exe", L"file link dfu-util.exe\\dfu-util.exe"},
        {"a library a link", L"file link libusb-1.0.dll\\svc.exe", L"file link libusb-1.0.dll\\libusb-1.0.dll"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        TrustedAccounts fresh;
        std::optional<Refusal> found = installationRefusal(dir / c.executable, fresh);
        ASSERT_TRUE(found) << "passed";
        EXPECT_EQ(found->kind, Refusal::Link) << wintest::toUtf8(found->text());
        EXPECT_EQ(found->text(), L"refused: " + (dir / c.link) + L" is a link");
    }
}

}  // namespace
