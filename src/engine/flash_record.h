// The last package a download reported done into a device, kept in the
// device's record in the registry: the next listing of the device tells
// whether it took the package, and a package it did not take is never written
// into it again, across restarts, until another package is chosen.
#pragma once

#include "engine/layer.h"

#include <cstdint>
#include <string>

// FlashCheck: what the device's next listing in run-time mode made of it.
constexpr wchar_t kFlashPending[] = L"pending";  // not listed running since
constexpr wchar_t kFlashTaken[] = L"taken";
constexpr wchar_t kFlashNotTaken[] = L"not taken";

struct FlashRecord {
    std::wstring package;  // FlashedPackage: the package's identity (packageIdentity)
    std::wstring version;  // FlashedVersion: the version it promised
    std::wstring check;    // FlashCheck; empty: the device was never written
    // FlashedTimes: downloads of that package reported done while the device
    // never ran it between them.
    uint32_t times = 0;
};

// Reads the values of the record of the device `serial`; a record without
// them reads as empty. 0, or the system's error code.
uint32_t readFlashRecord(const std::wstring& serial, FlashRecord& flash);
// Writes them all. 0, or the system's error code.
uint32_t writeFlashRecord(const std::wstring& serial, const FlashRecord& flash);
// Writes FlashCheck alone. 0, or the system's error code.
uint32_t writeFlashCheck(const std::wstring& serial, const wchar_t* check);

// After a download of `package` (its identity) reported done into `serial`:
// the version it promises, and the check pending until the device is listed
// running. The count goes on while the device keeps coming back without
// running that package. A record that cannot be written costs one warning.
void rememberFlash(const std::wstring& serial, const std::wstring& package, const std::wstring& version);
