// The checks a package passes before it may be chosen, or deleted as older
// than the chosen one. Everything is read through one handle that shares
// reading only, kept by the caller: the bytes checked are the bytes flashed.
#pragma once

#include "packages/layer.h"

#include <cstdint>
#include <functional>
#include <string>

#include "packages/dfu_suffix.h"
#include "platform/platform.h"

// A package's size and the CRC of its DFU suffix (which covers every byte
// before it), as one read of the file gives them.
struct PackageBytes {
    uint64_t size = 0;
    uint32_t crc = 0;
};

// One package the search found.
struct PackageCandidate {
    std::wstring name;            // as the search returned it
    std::wstring path;            // the folder, a backslash, the name
    platform::UniqueHandle file;  // open once the checks got that far
    uint64_t created = 0;         // valid once the checks passed
    // The version its name carries, as the checks read it (still in the ANSI
    // code page): the choice takes it from here rather than reading it again.
    std::string version;
    // Its size and the CRC its DFU suffix carries, valid once the checks
    // passed: with its name, what tells this package from any other.
    PackageBytes bytes;
};

// A check of a candidate's path that the packages cannot make on their own
// (who may change a file is the folder rule's to say): the whole text of the
// error record that passes the package over, or empty when it may be used.
using PathCheck = std::function<std::wstring(const std::wstring& path)>;

// Why a package cannot be used: the whole text of its error record, which
// names the package's full path. Empty when the package can be used.
struct Unusable {
    std::wstring record;
    explicit operator bool() const { return !record.empty(); }
};

// Runs every check on the candidate in order and says why the first that
// failed makes it unusable: its name's version (kept in `candidate.version`),
// `pathCheck` on its path, then (through the one handle, opened on the way
// and kept open on success) its creation time and its DFU suffix.
Unusable checkPackage(PackageCandidate& candidate, const PathCheck& pathCheck);

// Reads an open file's suffix and, when it has one, its CRC in one pass with
// a fixed-size buffer. False (and `verdict` unchanged) when it cannot be read.
// `bytes`, when given, receives the file's size and, for a good suffix, its CRC.
bool readSuffixVerdict(platform::Handle file, SuffixVerdict& verdict, PackageBytes* bytes = nullptr);
