// The checks a package passes before it may be chosen, or deleted as older
// than the chosen one. Everything is read through one handle that shares
// reading only, kept by the caller: the bytes checked are the bytes flashed.
// The SHA-256 digest a fleet policy judges packages by is computed in the
// same read, and only when asked for.
#pragma once

#include "packages/layer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "eventlog/event_log.h"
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
    // The SHA-256 of the whole file, when the checks were asked for it and
    // passed.
    std::optional<platform::Sha256Digest> digest;
};

// A check of a candidate's path that the packages cannot make on their own
// (who may change a file is the folder rule's to say): the whole text of the
// error record that passes the package over, or empty when it may be used.
using PathCheck = std::function<std::wstring(const std::wstring& path)>;

// Why a package cannot be used: the whole text of its record, which names the
// package's full path, and the record's type (an error, but for a package
// the administrator's policy holds back). Empty when the package can be used.
struct Unusable {
    std::wstring record;
    EventType type = EventType::Error;
    explicit operator bool() const { return !record.empty(); }
};

// What the checks ask beyond the package's own bytes: who may change it, and
// whether its SHA-256 digest is wanted.
struct PackageChecks {
    PathCheck pathCheck;
    bool digest = false;
};

// Runs every check on the candidate in order and says why the first that
// failed makes it unusable: its name's version (kept in `candidate.version`),
// `pathCheck` on its path, then (through the one handle, opened on the way
// and kept open on success) its creation time and its DFU suffix; with
// `checks.digest`, the digest of the whole file is computed in the suffix's
// read (kept in `candidate.digest`), and a package whose digest cannot be
// computed is unusable.
Unusable checkPackage(PackageCandidate& candidate, const PackageChecks& checks);

// A SHA-256 fed by the read that checks a package's suffix. The first error
// the system gives is kept, and nothing is added after it.
struct DigestPass {
    platform::Sha256 hash;
    uint32_t error = 0;
    void add(const uint8_t* data, uint32_t size) {
        if (error == 0) error = platform::hashBytes(hash, data, size);
    }
};

// Reads an open file's suffix and, when it has one, its CRC in one pass with
// a fixed-size buffer. False (and `verdict` unchanged) when it cannot be read.
// `bytes`, when given, receives the file's size and, for a good suffix, its CRC;
// `digest`, when given (and started), every byte of a file with a suffix in
// that same pass.
bool readSuffixVerdict(platform::Handle file, SuffixVerdict& verdict, PackageBytes* bytes = nullptr,
                       DigestPass* digest = nullptr);
