// The registry calls of the devices' records against the real registry: a key
// made with its own protected DACL (and given it again when it exists), values
// written and read back with their types, subkeys listed, a tree deleted.
// Each test works below a key of its own process, so parallel runs never meet.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace {

const wchar_t kSddl[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = L"SOFTWARE\\Z48PlatformTest" + std::to_wstring(GetCurrentProcessId());
        platform::deleteRegistryTree(root_);
    }
    void TearDown() override { EXPECT_EQ(platform::deleteRegistryTree(root_), 0u); }

    // The key's DACL as SDDL.
    static std::wstring daclOf(const std::wstring& path) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL, &opened) != ERROR_SUCCESS)
            return L"?";
        platform::win32::UniqueRegistryKey key(opened);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
            return L"?";
        }
        platform::win32::UniqueLocal owned(descriptor);
        wchar_t* text = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                  DACL_SECURITY_INFORMATION, &text, nullptr)) {
            return L"?";
        }
        platform::win32::UniqueLocal ownedText(text);
        return text;
    }

    std::wstring root_;
};

TEST_F(RegistryTest, AProtectedKeyCarriesItsDaclAndGetsItAgain) {
    const std::wstring devices = root_ + L"\\Z48 Update\\Devices";
    ASSERT_EQ(platform::createProtectedKey(devices, kSddl), 0u);
    EXPECT_EQ(daclOf(devices), kSddl);
    // Someone changed it: the next run gives it back.
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, devices.c_str(), 0, WRITE_DAC, &opened), ERROR_SUCCESS);
    platform::win32::UniqueRegistryKey key(opened);
    PSECURITY_DESCRIPTOR loose = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;CI;KA;;;WD)", SDDL_REVISION_1,
                                                                     &loose, nullptr));
    platform::win32::UniqueLocal ownedLoose(loose);
    ASSERT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, loose), ERROR_SUCCESS);
    ASSERT_EQ(daclOf(devices), L"D:(A;CI;KA;;;WD)");
    ASSERT_EQ(platform::createProtectedKey(devices, kSddl), 0u);
    EXPECT_EQ(daclOf(devices), kSddl);
}

TEST_F(RegistryTest, ValuesAreWrittenAndReadBackWithTheirTypes) {
    const std::wstring device = root_ + L"\\Devices\\AB_12~E74090CEC523F259";
    ASSERT_EQ(platform::writeRegistryValues(
                  device, {{L"Serial", L"AB\\12\x01"}, {L"LastResult", {}, 4, true}, {L"TargetVersion", L""}}),
              0u);
    std::wstring text;
    EXPECT_EQ(platform::readRegistryText(device, L"Serial", text), 0u);
    EXPECT_EQ(text, L"AB\\12\x01");
    EXPECT_EQ(platform::readRegistryText(device, L"TargetVersion", text), 0u);
    EXPECT_EQ(text, L"");
    DWORD number = 0, size = sizeof number, type = 0;
    ASSERT_EQ(
        RegGetValueW(HKEY_LOCAL_MACHINE, device.c_str(), L"LastResult", RRF_RT_ANY, &type, &number, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(platform::readRegistryText(device, L"Missing", text), 2u);
    EXPECT_EQ(platform::readRegistryText(root_ + L"\\Devices\\Missing", L"Serial", text), 2u);
    EXPECT_NE(platform::readRegistryText(device, L"LastResult", text), 0u);  // not text
}

TEST_F(RegistryTest, SubkeysAreListedAndATreeIsDeleted) {
    const std::wstring devices = root_ + L"\\Devices";
    std::vector<std::wstring> names;
    EXPECT_EQ(platform::listRegistrySubkeys(devices, names), 2u);
    for (const wchar_t* name : {L"SIM0001", L"~CBF29CE484222325", L"SIM0002"}) {
        ASSERT_EQ(platform::writeRegistryValues(devices + L"\\" + name, {{L"Serial", name}}), 0u);
    }
    ASSERT_EQ(platform::writeRegistryValues(devices + L"\\SIM0002\\below", {{L"x", L"y"}}), 0u);
    ASSERT_EQ(platform::listRegistrySubkeys(devices, names), 0u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"SIM0001", L"SIM0002", L"~CBF29CE484222325"}));

    EXPECT_EQ(platform::deleteRegistryTree(devices + L"\\SIM0002"), 0u);
    ASSERT_EQ(platform::listRegistrySubkeys(devices, names), 0u);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(platform::deleteRegistryTree(devices), 0u);
    EXPECT_EQ(platform::listRegistrySubkeys(devices, names), 2u);
    EXPECT_EQ(platform::deleteRegistryTree(devices), 0u);        // already gone
    EXPECT_EQ(platform::listRegistrySubkeys(root_, names), 0u);  // the key above stays
    EXPECT_TRUE(names.empty());
}

}  // namespace
