/*
 * Describes the machine for the lab's report and tells whether the runner is elevated. The
 * description joins values of the HKLM CurrentVersion key and leaves out any that are missing. The
 * Wine version is added when wintest reports one.
 */
#include "system_description.h"

#include <windows.h>

#include <cstring>
#include <initializer_list>

#include "win_test_support.h"

namespace lab {

namespace {

const wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// A value of the version key; empty when it is missing (Wine has no
// DisplayVersion or UBR).
std::string value(const wchar_t* name) {
    // size is in bytes. A REG_DWORD lands in the buffer's first four bytes and memcpy takes it
    // out. A missing value, or one too long for 256 characters, gives "".
    wchar_t text[256] = {};
    DWORD number = 0;
    DWORD type = 0;
    DWORD size = sizeof text;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, kCurrentVersion, name, RRF_RT_REG_SZ | RRF_RT_REG_DWORD, &type, text,
                       &size) != ERROR_SUCCESS) {
        return "";
    }
    if (type == REG_SZ) return wintest::toUtf8(text);
    std::memcpy(&number, text, sizeof number);
    return std::to_string(number);
}

std::string joined(std::initializer_list<std::string> parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts) {
        // Empty parts add no separator: a missing UBR gives "build 1234", not "build 1234.".
        if (!part.empty()) text += (text.empty() ? "" : separator) + part;
    }
    return text;
}

}  // namespace

std::string systemDescription() {
    std::string description = "Windows: " + joined({value(L"ProductName"), value(L"DisplayVersion")}, " ") +
                              ", build " + joined({value(L"CurrentBuildNumber"), value(L"UBR")}, ".");
    std::string wine = wintest::wineVersion();
    return wine.empty() ? description : description + " (under Wine " + wine + ")";
}

bool runsElevated() {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    // A null token checks the calling thread's effective token. Both calls must succeed and member
    // be set for true.
    return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           ::CheckTokenMembership(nullptr, sid, &member) && member;
}

}  // namespace lab
