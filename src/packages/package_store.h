// The firmware packages beside the executable: which one a run flashes, which
// older ones it may then delete, and the version a package's name carries.
#pragma once

#include "packages/layer.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "packages/package_check.h"

// The administrator's word on a package that passed its checks: the record
// that holds it back (an information or a warning, never an error: a hold
// the administrator ordered is no fault), or an empty one.
using PackageHold = std::function<Unusable(const PackageCandidate& candidate)>;

// What a choice found: the package to flash, held open for reading (sharing
// reading only) so nobody can change it until the run's tool has ended, and
// the usable packages older than it, to be deleted once the choice is final;
// and how many packages passed their checks but were held back.
struct PackageChoice {
    PackageCandidate chosen;
    std::vector<PackageCandidate> older;
    std::size_t held = 0;
};

// Searches `dir` (ending in a backslash) for "*.dfu" packages. Every package
// that cannot be used (see checkPackage, which makes `checks` on each) gets
// one record on the engine's source and takes no further part: it is neither
// chosen nor deleted. So does every package `hold` holds back, once its
// checks have passed. Chooses the newest usable package by creation time.
// Returns false when no package is usable; then nothing was chosen and
// nothing may be deleted.
bool choosePackage(const std::wstring& dir, const PackageChecks& checks, const PackageHold& hold,
                   PackageChoice& choice);

// Deletes the older packages of a choice, each one's handle closed first. A
// deletion that fails is ignored: the next run meets that file again.
void deleteOlderPackages(PackageChoice& choice);

// The version a package's full path carries: the group of the pattern
// "orvo-vantorz48-(.*).dfu" in the path narrowed to one byte per character,
// decoded in the thread's ANSI code page. False when the path does not match.
bool packageVersion(const std::wstring& path, std::wstring& version);

// The version a package's checks read from its name (PackageCandidate::version),
// decoded as packageVersion decodes it.
std::wstring checkedVersion(const PackageCandidate& candidate);

// What tells a checked package from any other, as a device's record keeps it:
// its name, its size and its DFU CRC, "orvo-vantorz48-1.2.0.dfu (1048 bytes,
// CRC 1A2B3C4D)". A package renamed, rebuilt or changed in any byte is another.
std::wstring packageIdentity(const PackageCandidate& candidate);
