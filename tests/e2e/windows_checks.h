// What the Windows-only scenarios read back as an administrator would: texts
// without regard to case, registry values and a key's DACL, an executable's
// file version; and a device's record written by hand.
#pragma once

#include <windows.h>

#include <string>

namespace e2etest {

// `text` in lower case, for paths the file system reads without regard to case.
std::wstring lower(std::wstring text);

// A REG_SZ value below HKEY_LOCAL_MACHINE, or "(missing)".
std::wstring registryText(const std::wstring& key, const wchar_t* name);
// A REG_DWORD value below HKEY_LOCAL_MACHINE, or 0xFFFFFFFF.
DWORD registryNumber(const std::wstring& key, const wchar_t* name);
// The key's DACL in SDDL, or what kept it from being read.
std::wstring daclOf(const std::wstring& path);
// The entries of a DACL in SDDL.
std::size_t entryCount(const std::wstring& dacl);

// A device's record as the service leaves one (Serial, LastResult 6), written
// by hand. False on failure (GetLastError has no part in it).
bool writeDeviceRecord(const std::wstring& key, const std::wstring& serial);

// The file version of an executable ("1.0.0"), or what kept it from being read.
std::string fileVersion(const std::wstring& path);

}  // namespace e2etest
