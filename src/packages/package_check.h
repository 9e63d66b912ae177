// The checks a package passes before it may be chosen, or deleted as older
// than the chosen one. Everything is read through one handle that shares
// reading only, kept by the caller: the bytes checked are the bytes flashed.
#pragma once

#include <cstdint>
#include <string>

#include "packages/dfu_suffix.h"
#include "platform/platform.h"

// One package the search found.
struct PackageCandidate {
    std::wstring name;            // as the search returned it
    std::wstring path;            // the folder, a backslash, the name
    platform::UniqueHandle file;  // open once the checks got that far
    uint64_t created = 0;         // valid once the checks passed
};

// Why a package cannot be used: the text of its error record, whose %s is the
// package's full path and whose %d (after the %s) is `code`. Empty when the
// package can be used.
struct Unusable {
    const wchar_t* record = nullptr;
    int32_t code = 0;
    explicit operator bool() const { return record != nullptr; }
};

// Runs every check on the candidate in order and says why the first that
// failed makes it unusable. Opens `file` and reads `created` on the way; the
// handle stays open on success. A further check goes at the end of this one
// function.
Unusable checkPackage(PackageCandidate& candidate);

// Reads an open file's suffix and, when it has one, its CRC in one pass with
// a fixed-size buffer. False (and `verdict` unchanged) when it cannot be read.
bool readSuffixVerdict(platform::Handle file, SuffixVerdict& verdict);
