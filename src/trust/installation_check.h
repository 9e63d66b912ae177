// Where the folder rule is applied: to one path (a package candidate, say), and
// to a whole installation (the executable's folder and every folder above it,
// as written and as it resolves, the executable, the DFU tool and every
// library beside them). The service never changes permissions: it refuses.
#pragma once

#include "trust/layer.h"

#include <cstdint>
#include <optional>
#include <string>

#include "eventlog/event_log.h"
#include "trust/trusted_accounts.h"

// Why a path failed the rule.
struct Refusal {
    enum Kind { MayChange, Unreadable, NoFolder, Link, NotLocal, ReparsePoint };
    Kind kind = MayChange;
    std::wstring account;     // MayChange: who ("Everyone", "S-1-5-21-…", "owner S-1-5-21-…")
    std::wstring path;        // as written, without "\\?\"
    uint32_t readError = 0;   // Unreadable: the system's error code
    uint32_t reparseTag = 0;  // ReparsePoint: its tag

    // "refused: ACCOUNT may change PATH", "refused: error code N reading the
    // permissions of PATH", "refused: no folder in the executable path PATH",
    // "refused: PATH is a link", "refused: PATH is a reparse point (WHAT)" or
    // "refused: PATH is not on a local fixed drive". A PATH that would make the
    // text longer than a record holds (255 characters) is shortened in its
    // middle, keeping the file's name.
    std::wstring text() const;
    // Writes text() as one error record.
    void report(EventSource& log) const;
};

// Applies the rule to one existing file or folder on its own (no folder above
// it): every write-type right counts. A path that is missing or whose
// permissions cannot be read is refused, and so is a link or any reparse point
// whose data the system does not keep on the same volume itself (a package is
// flashed as its path names it).
std::optional<Refusal> refusalOf(const std::wstring& path, TrustedAccounts& trusted);

// Applies the rule to the installation around `executablePath`: its folder
// (every write-type right) and each folder above it up to the root (what
// would let someone put another folder in its place), both as written (a
// link or junction on the way judged as itself) and as the folder resolves
// through links and junctions, which must be on a local fixed drive; then the
// executable, `dfu-util.exe` (skipped when missing: its start then fails as
// usual) and every "*.dll" in the folder, none of which may be a link or
// another refused reparse point. The first refusal found, or none.
std::optional<Refusal> installationRefusal(const std::wstring& executablePath, TrustedAccounts& trusted);

// The path a service entry must name for the executable at `executablePath`:
// where it resolves (its final path, without "\\?\"). A drive letter made by
// subst or net use lives only in the logon session that made it, and the
// service starts as LocalSystem in another, where the letter names nothing.
// Refused when it cannot be resolved, or resolves to no local fixed drive (a
// share, or a volume without a drive letter).
std::optional<Refusal> entryPathOf(const std::wstring& executablePath, std::wstring& entryPath);

// Checks the installation around `executablePath` with the trusted accounts of
// this moment. True when it passes; otherwise writes to `log` what kept a
// member of the Administrators group from being known, if anything, then the
// refusal, and returns false.
bool onlyAdministratorsCanChange(EventSource& log, const std::wstring& executablePath);
// The same with accounts the caller holds (an update run asks them again for
// its packages): read only if no earlier check has read them.
bool onlyAdministratorsCanChange(EventSource& log, const std::wstring& executablePath,
                                 TrustedAccounts& trusted);
