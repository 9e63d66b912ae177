// The executable's own resources as Windows reads them: its message table gives
// every record's text back unchanged, and its version resource carries the
// build's one version number.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/owners.h"
#include "win_test_support.h"

namespace {

using platform::win32::UniqueModule;

const std::wstring kExecutable = wintest::programFolder() + SERVICE_FILE;

TEST(Resources, EveryMessageIdFormatsToTheRecordItself) {
    // Loaded as Event Viewer loads a message file: data only, never run.
    UniqueModule exe(::LoadLibraryExW(kExecutable.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    DWORD error = ::GetLastError();
    ASSERT_TRUE(exe) << wintest::toUtf8(kExecutable) << ": error " << error;
    // Inserts are never read again as formats, so %-signs in them stay.
    const std::wstring inserts[] = {
        L"service start install.",
        L"doCmd updev.mode 1 cmdline is \"C:\\Program Files\\Orvo\\Z48 Update\\dfu-util.exe\" -l, sleep 3000",
        L"100% done %1 %s %%",
    };
    // The first and last IDs of each source's range, block edges, the last ID.
    for (DWORD id : {1u, 21u, 255u, 256u, 257u, 4096u, 65280u, 65534u, 65535u}) {
        for (const std::wstring& insert : inserts) {
            DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(insert.c_str())};
            wchar_t buffer[512] = {};
            DWORD length =
                ::FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, exe.get(), id, 0,
                                 buffer, 512, reinterpret_cast<va_list*>(arguments));
            ASSERT_NE(length, 0u) << "ID " << id << ": error " << ::GetLastError();
            EXPECT_EQ(std::wstring(buffer, length), insert) << "ID " << id;
        }
    }
}

std::wstring versionString(const std::vector<BYTE>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"<none>";
    return static_cast<const wchar_t*>(value);
}

TEST(Resources, VersionResourceCarriesTheBuildVersion) {
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(kExecutable.c_str(), &ignored);
    ASSERT_NE(size, 0u) << ::GetLastError();
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(kExecutable.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, (VERSION_MAJOR << 16) | VERSION_MINOR);
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(VERSION_PATCH << 16));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    EXPECT_EQ(versionString(block, L"FileVersion"), std::wstring(VERSION_TEXT) + L".0");
    EXPECT_EQ(versionString(block, L"ProductVersion"), VERSION_TEXT);
    EXPECT_EQ(versionString(block, L"CompanyName"), L"Orvo");
    EXPECT_EQ(versionString(block, L"ProductName"), L"Orvo Z48 Update");
    EXPECT_EQ(versionString(block, L"FileDescription"), L"Orvo Z48 Windows Update Service");
}

}  // namespace
