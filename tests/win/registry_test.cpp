// The registry calls of the devices' records against the real registry: a key
// made with its own protected DACL (and given it again when it exists), values
// written and read back with their types (and values of any type read as
// they are), values deleted, subkeys listed, a tree deleted; a tree and values
// copied with their types and bytes, and an empty key removed.
// Each test works below a key of its own process, so parallel runs never meet.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace {

// Runs the platform registry calls under HKEY_LOCAL_MACHINE and checks what they leave with the
// raw Win32 registry API. Each result is 0 on success and 2 where a key or value is missing.
// Listing a key's subkeys returning 0 or 2 serves as the check that the key exists. The DACL
// comparisons need this SDDL exactly as the system renders a key's DACL back as text.
const wchar_t kSddl[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;BU)";

// SetUp deletes any tree left under the same process id before the test and ignores the result,
// since the key is usually absent. TearDown requires the whole tree to go.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = L"SOFTWARE\\Z48PlatformTest" + std::to_wstring(GetCurrentProcessId());
        platform::deleteRegistryTree(root_);
    }
    void TearDown() override { EXPECT_EQ(platform::deleteRegistryTree(root_), 0u); }

    // The key's DACL as SDDL.
    static std::wstring daclOf(const std::wstring& path) {
        // Any failure returns "?", which matches no expected DACL, so the comparing test fails
        // instead of crashing.
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, READ_CONTROL, &opened) != ERROR_SUCCESS)
            return L"?";
        platform::win32::UniqueRegistryKey key(opened);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
            return L"?";
        }
        // GetSecurityInfo hands back a descriptor the caller frees with LocalFree; it is held here
        // until the function returns.
        platform::win32::UniqueLocal owned(descriptor);
        wchar_t* text = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                  DACL_SECURITY_INFORMATION, &text, nullptr)) {
            return L"?";
        }
        platform::win32::UniqueLocal ownedText(text);
        // The returned wstring is built before ownedText is destroyed, so the copy is made while
        // the text is still valid.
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
    // The key is changed by hand to a different DACL, to show that createProtectedKey on an
    // existing key writes its DACL again.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, devices.c_str(), 0, WRITE_DAC, &opened), ERROR_SUCCESS);
    platform::win32::UniqueRegistryKey key(opened);
    PSECURITY_DESCRIPTOR loose = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;CI;KA;;;WD)", SDDL_REVISION_1,
                                                                     &loose, nullptr));
    platform::win32::UniqueLocal ownedLoose(loose);
    ASSERT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, loose), ERROR_SUCCESS);
    // Confirms that the loose DACL took hold, so the final check proves a rewrite and not a failed
    // change.
    ASSERT_EQ(daclOf(devices), L"D:(A;CI;KA;;;WD)");
    ASSERT_EQ(platform::createProtectedKey(devices, kSddl), 0u);
    EXPECT_EQ(daclOf(devices), kSddl);
}

TEST_F(RegistryTest, ValuesAreWrittenAndReadBackWithTheirTypes) {
    const std::wstring device = root_ + L"\\Devices\\AB_12~E74090CEC523F259";
    // The entry built with 4 and true is read back as a REG_DWORD of 4; entries of a name and a
    // text are written as text.
    ASSERT_EQ(platform::writeRegistryValues(
                  device, {{L"Serial", L"AB\\12\x01"}, {L"LastResult", {}, 4, true}, {L"TargetVersion", L""}}),
              0u);
    std::wstring text;
    EXPECT_EQ(platform::readRegistryText(device, L"Serial", text), 0u);
    // A backslash and a control character come back unchanged.
    EXPECT_EQ(text, L"AB\\12\x01");
    EXPECT_EQ(platform::readRegistryText(device, L"TargetVersion", text), 0u);
    EXPECT_EQ(text, L"");
    // RegGetValueW takes size in bytes, and on success leaves it at the bytes written.
    DWORD number = 0, size = sizeof number, type = 0;
    ASSERT_EQ(
        RegGetValueW(HKEY_LOCAL_MACHINE, device.c_str(), L"LastResult", RRF_RT_ANY, &type, &number, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(number, 4u);
    // A missing value and a missing key give the same 2.
    EXPECT_EQ(platform::readRegistryText(device, L"Missing", text), 2u);
    EXPECT_EQ(platform::readRegistryText(root_ + L"\\Devices\\Missing", L"Serial", text), 2u);
    EXPECT_EQ(platform::readRegistryText(device, L"LastResult", text), 2u);  // not text: as if missing
}

// What an administrator or a policy writes may be of any type: each is read
// with its type, and its data where the type has any the service reads.
TEST_F(RegistryTest, AValueOfAnyTypeIsReadWithItsType) {
    const std::wstring key = root_ + L"\\Policies";
    ASSERT_EQ(platform::writeRegistryValues(key, {{L"Text", L"abc"}, {L"Number", {}, 7, true}}), 0u);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &opened), ERROR_SUCCESS);
    platform::win32::UniqueRegistryKey written(opened);
    auto set = [&](const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(RegSetValueExW(written.get(), name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    };
    // The data holds "one" and "two", then an empty string, then more text. The expected list ends
    // at the empty string, so nothing after it is read.
    const wchar_t list[] = L"one\0two\0\0after the end\0";
    set(L"List", REG_MULTI_SZ, list, sizeof list);
    // No terminator at all: the two characters still come back as one string "xy".
    const wchar_t unterminated[] = {L'x', L'y'};
    set(L"Unterminated", REG_MULTI_SZ, unterminated, sizeof unterminated);
    set(L"Empty", REG_MULTI_SZ, L"\0", 2 * sizeof(wchar_t));
    // A REG_QWORD comes back as type 11 with its text, number and list left empty.
    const uint64_t wide = 1;
    set(L"Wide", REG_QWORD, &wide, sizeof wide);
    // A REG_DWORD of only two bytes is reported as kRegistryNone with number 0, not as a number.
    const uint16_t shortNumber = 1;
    set(L"Short", REG_DWORD, &shortNumber, sizeof shortNumber);
    // 5000 characters, which must come back whole as kRegistryText.
    std::wstring big(5000, L'z');
    set(L"Big", REG_SZ, big.c_str(), static_cast<DWORD>((big.size() + 1) * sizeof(wchar_t)));

    // The fields a type does not use are expected empty or zero, so each row also checks that
    // nothing leaks into the wrong field.
    struct Row {
        const wchar_t* name;
        uint32_t type;
        std::wstring text;
        uint32_t number;
        std::vector<std::wstring> texts;
    };
    const Row rows[] = {
        {L"Text", platform::kRegistryText, L"abc", 0, {}},
        {L"Number", platform::kRegistryNumber, L"", 7, {}},
        {L"List", platform::kRegistryTexts, L"", 0, {L"one", L"two"}},
        {L"Unterminated", platform::kRegistryTexts, L"", 0, {L"xy"}},
        {L"Empty", platform::kRegistryTexts, L"", 0, {}},
        {L"Wide", 11, L"", 0, {}},                        // REG_QWORD: a type with no data read
        {L"Short", platform::kRegistryNone, L"", 0, {}},  // a REG_DWORD of two bytes
        {L"Big", platform::kRegistryText, big, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::RegistryData value;
        ASSERT_EQ(platform::readRegistryValue(key, row.name, value), 0u);
        EXPECT_EQ(value.type, row.type);
        EXPECT_EQ(value.text, row.text);
        EXPECT_EQ(value.number, row.number);
        EXPECT_EQ(value.texts, row.texts);
    }
    platform::RegistryData value;
    // Missing value, then missing key: both give 2.
    EXPECT_EQ(platform::readRegistryValue(key, L"Missing", value), 2u);
    EXPECT_EQ(platform::readRegistryValue(root_ + L"\\Missing", L"Text", value), 2u);
}

TEST_F(RegistryTest, ValuesAreDeletedAndMissingOnesCountAsDeleted) {
    const std::wstring key = root_ + L"\\Z48 Update";
    ASSERT_EQ(platform::writeRegistryValues(key, {{L"A", L"1"}, {L"B", L"2"}, {L"Kept", L"3"}}), 0u);
    // "Missing" between the two names does not stop B from being deleted, and the call still gives
    // 0.
    EXPECT_EQ(platform::deleteRegistryValues(key, {L"A", L"Missing", L"B"}), 0u);
    std::wstring text;
    EXPECT_EQ(platform::readRegistryText(key, L"A", text), 2u);
    EXPECT_EQ(platform::readRegistryText(key, L"B", text), 2u);
    EXPECT_EQ(platform::readRegistryText(key, L"Kept", text), 0u);
    // Values under a key that does not exist already count as deleted.
    EXPECT_EQ(platform::deleteRegistryValues(root_ + L"\\Missing", {L"A"}), 0u);
}

TEST_F(RegistryTest, SubkeysAreListedAndATreeIsDeleted) {
    const std::wstring devices = root_ + L"\\Devices";
    std::vector<std::wstring> names;
    // The key is not yet made, so listing gives 2.
    EXPECT_EQ(platform::listRegistrySubkeys(devices, names), 2u);
    for (const wchar_t* name : {L"SIM0001", L"~CBF29CE484222325", L"SIM0002"}) {
        ASSERT_EQ(platform::writeRegistryValues(devices + L"\\" + name, {{L"Serial", name}}), 0u);
    }
    ASSERT_EQ(platform::writeRegistryValues(devices + L"\\SIM0002\\below", {{L"x", L"y"}}), 0u);
    ASSERT_EQ(platform::listRegistrySubkeys(devices, names), 0u);
    // The listing order is not relied on. After sorting, "~CBF29CE484222325" comes last because
    // '~' (0x7E) is above every capital letter.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"SIM0001", L"SIM0002", L"~CBF29CE484222325"}));

    // SIM0002 has a key of its own below it, so this shows that a tree is deleted with its nested
    // keys.
    EXPECT_EQ(platform::deleteRegistryTree(devices + L"\\SIM0002"), 0u);
    ASSERT_EQ(platform::listRegistrySubkeys(devices, names), 0u);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(platform::deleteRegistryTree(devices), 0u);
    EXPECT_EQ(platform::listRegistrySubkeys(devices, names), 2u);
    // Deleting a tree that is already gone still gives 0.
    EXPECT_EQ(platform::deleteRegistryTree(devices), 0u);        // already gone
    EXPECT_EQ(platform::listRegistrySubkeys(root_, names), 0u);  // the key above stays
    EXPECT_TRUE(names.empty());
}

// A value as stored: its type and its bytes.
std::pair<DWORD, std::vector<BYTE>> rawValue(const std::wstring& path, const wchar_t* name) {
    // The first call passes no buffer, only to learn the type and size.
    DWORD type = REG_NONE, size = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                     &size) != ERROR_SUCCESS)
        return {REG_NONE, {}};
    std::vector<BYTE> data(size);
    // RRF_NOEXPAND keeps REG_EXPAND_SZ stored as it is. Without it the call would expand "%x%" and
    // report REG_SZ, and the Path comparison would fail.
    RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size);
    // Shrinks the buffer to the byte count the second call actually wrote.
    data.resize(size);
    return {type, data};
}

// Creates the key path if it is absent and stores exactly the given bytes under the given type,
// with no conversion.
void setRaw(const std::wstring& path, const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                              nullptr),
              ERROR_SUCCESS);
    platform::win32::UniqueRegistryKey key(opened);
    ASSERT_EQ(RegSetValueExW(key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

TEST_F(RegistryTest, ATreeAndValuesAreCopiedWithTheirTypesAndBytes) {
    const std::wstring devices = root_ + L"\\Devices", copy = root_ + L"\\Copy\\Tree";
    // The texts are UTF-16 little-endian bytes, each string ending in two zero bytes. The list
    // ends with one more pair. The copy must reproduce every byte and type exactly.
    const std::vector<std::pair<const wchar_t*, std::pair<DWORD, std::vector<BYTE>>>> values = {
        {L"Text", {REG_SZ, {'a', 0, 0, 0}}},
        {L"Number", {REG_DWORD, {6, 0, 0, 0}}},
        {L"Big", {REG_QWORD, {0x89, 0x67, 0x45, 0x23, 1, 0, 0, 0}}},
        {L"Raw", {REG_BINARY, {10, 11, 12}}},
        {L"Texts", {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
        {L"Path", {REG_EXPAND_SZ, {'%', 0, 'x', 0, '%', 0, 0, 0}}},
    };
    for (const auto& [name, value] : values) setRaw(devices + L"\\SIM0001", name, value.first, value.second);
    setRaw(devices + L"\\SIM0001\\below", L"x", REG_SZ, {'y', 0, 0, 0});
    // A key with no values and no subkeys, to show that a copy keeps empty keys too.
    ASSERT_EQ(platform::createProtectedKey(devices + L"\\Empty", kSddl), 0u);

    ASSERT_EQ(platform::copyRegistryTree(devices, copy), 0u);
    for (const auto& [name, value] : values) EXPECT_EQ(rawValue(copy + L"\\SIM0001", name), value) << name;
    EXPECT_EQ(rawValue(copy + L"\\SIM0001\\below", L"x").first, DWORD{REG_SZ});
    std::vector<std::wstring> names;
    EXPECT_EQ(platform::listRegistrySubkeys(copy + L"\\Empty", names), 0u) << "an empty key is copied too";
    // A missing source tree gives 2.
    EXPECT_EQ(platform::copyRegistryTree(root_ + L"\\Missing", copy), 2u);

    // Named values of one key, any type; one missing is passed over, and
    // nothing is made for a key that has none of them.
    ASSERT_EQ(
        platform::copyRegistryValues(devices + L"\\SIM0001", root_ + L"\\Values", {L"Big", L"Missing", L"Raw"}),
        0u);
    EXPECT_EQ(rawValue(root_ + L"\\Values", L"Big"), values[2].second);
    EXPECT_EQ(rawValue(root_ + L"\\Values", L"Raw"), values[3].second);
    // Text was not among the names asked for, so it is absent from the copy.
    EXPECT_EQ(rawValue(root_ + L"\\Values", L"Text").first, DWORD{REG_NONE});
    EXPECT_EQ(platform::copyRegistryValues(devices + L"\\SIM0001", root_ + L"\\None", {L"Missing"}), 0u);
    EXPECT_EQ(platform::copyRegistryValues(root_ + L"\\Missing", root_ + L"\\None", {L"Big"}), 0u);
    // Neither copy above made the None key: one asked only for a missing value, the other named a
    // missing source key.
    EXPECT_EQ(platform::listRegistrySubkeys(root_ + L"\\None", names), 2u);
}

// deleteEmptyRegistryKey gives 0 whether it removes the key or keeps it, so each step checks by
// listing: 0 means the key is still there, 2 means it is gone.
TEST_F(RegistryTest, OnlyAnEmptyKeyIsRemoved) {
    const std::wstring key = root_ + L"\\Product";
    ASSERT_EQ(platform::writeRegistryValues(key + L"\\Below", {{L"x", L"y"}}), 0u);
    ASSERT_EQ(platform::writeRegistryValues(key, {{L"Kept", L"1"}}), 0u);
    std::vector<std::wstring> names;
    EXPECT_EQ(platform::deleteEmptyRegistryKey(key), 0u);
    EXPECT_EQ(platform::listRegistrySubkeys(key, names), 0u) << "a key with a value and a key below stays";
    ASSERT_EQ(platform::deleteRegistryTree(key + L"\\Below"), 0u);
    EXPECT_EQ(platform::deleteEmptyRegistryKey(key), 0u);
    EXPECT_EQ(platform::listRegistrySubkeys(key, names), 0u) << "a key with a value stays";
    ASSERT_EQ(platform::deleteRegistryValues(key, {L"Kept"}), 0u);
    EXPECT_EQ(platform::deleteEmptyRegistryKey(key), 0u);
    EXPECT_EQ(platform::listRegistrySubkeys(key, names), 2u) << "an empty key goes";
    // Run again after the key is gone, it still gives 0.
    EXPECT_EQ(platform::deleteEmptyRegistryKey(key), 0u) << "a missing key is no failure";
}

}  // namespace
