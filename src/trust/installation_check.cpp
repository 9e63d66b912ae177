#include "trust/installation_check.h"

#include <vector>

#include "names/tool_file.h"
#include "platform/platform.h"
#include "trust/folder_rule.h"
#include "trust/path_chain.h"
#include "trust/reparse_kind.h"

namespace {

constexpr uint32_t kErrorFileNotFound = 2;
constexpr uint32_t kErrorPathNotFound = 3;

bool isMissing(uint32_t error) { return error == kErrorFileNotFound || error == kErrorPathNotFound; }

// What may be judged through a link: a folder of the chain may be reached
// through one (its resolved chain is judged too); a file is run, loaded or
// flashed as its path names it, and a link would hand that choice to
// whoever may change the link's target.
enum class Links { Judged, Refused };

// The rule for `path` with `rightsAsked`. A missing path passes only when
// `mayBeMissing`: the folder and the executable exist while the service runs,
// so "missing" there means the check could not see them.
std::optional<Refusal> check(const std::wstring& path, uint32_t rightsAsked, bool mayBeMissing, Links links,
                             TrustedAccounts& trusted) {
    platform::Security security;
    uint32_t error = platform::readSecurity(path, security);
    if (mayBeMissing && isMissing(error)) return std::nullopt;
    // What cannot be read cannot be trusted.
    if (error != 0) return Refusal{Refusal::Unreadable, {}, path, error};
    if (links == Links::Refused) {
        switch (reparseKindOf(security.reparsePoint, security.reparseTag)) {
            case ReparseKind::Link:
                return Refusal{Refusal::Link, {}, path, 0};
            case ReparseKind::Refused:
                return Refusal{Refusal::ReparsePoint, {}, path, 0, security.reparseTag};
            default:
                break;  // a plain file, or one whose data the system keeps on its volume
        }
    }
    std::wstring account = whoMayChange(security, rightsAsked, trusted);
    if (!account.empty()) return Refusal{Refusal::MayChange, account, path, 0};
    return std::nullopt;
}

// The folder with every write-type right, each folder above it with those that
// would let someone replace what it holds.
std::optional<Refusal> checkChain(const std::wstring& folder, TrustedAccounts& trusted) {
    for (const std::wstring& each : foldersUpToRoot(folder)) {
        uint32_t rightsAsked = each == folder ? rights::kWriteType : rights::kReplaceFolder;
        if (auto refusal = check(each, rightsAsked, false, Links::Judged, trusted)) return refusal;
    }
    return std::nullopt;
}

// Whether the folder's drive is a local fixed one: "Administrators" on a
// share is the server's group, and what runs would come over the network; a
// removable drive can be swapped for another. A root that cannot be told is
// not one.
bool onLocalFixedDrive(const std::wstring& folder) {
    std::wstring root = rootOf(folder);
    return !root.empty() && platform::driveType(root) == platform::kDriveFixed;
}

}  // namespace

std::wstring Refusal::text() const {
    wchar_t buffer[kEventTextSize];
    // The record with `shown` as its path; returns the record's length.
    auto format = [this, &buffer](const std::wstring& shown) {
        const int32_t code = static_cast<int32_t>(readError);
        switch (kind) {
            case Unreadable:
                return formatEventText(buffer, L"refused: error code %d reading the permissions of %s",
                                       {code, shown});
            case NoFolder:
                return formatEventText(buffer, L"refused: no folder in the executable path %s", {shown});
            case Link:
                return formatEventText(buffer, L"refused: %s is a link", {shown});
            case NotLocal:
                return formatEventText(buffer, L"refused: %s is not on a local fixed drive", {shown});
            case ReparsePoint:
                return formatEventText(buffer, L"refused: %s is a reparse point (%s)",
                                       {shown, reparseDescription(reparseTag)});
            default:
                return formatEventText(buffer, L"refused: %s may change %s", {account, shown});
        }
    };
    // The record holds 255 characters: a long path loses its middle, never
    // the file's name at its end.
    const std::size_t room = kEventTextSize - 1, rest = format(std::wstring());
    format(rest < room ? shortenedPath(path, room - rest) : path);
    return buffer;
}

void Refusal::report(EventSource& log) const { reportEvent(log, EventType::Error, L"%s", {text()}); }

std::optional<Refusal> refusalOf(const std::wstring& path, TrustedAccounts& trusted) {
    return check(plainPath(path), rights::kWriteType, false, Links::Refused, trusted);
}

std::optional<Refusal> installationRefusal(const std::wstring& executablePath, TrustedAccounts& trusted) {
    const std::wstring executable = plainPath(executablePath);
    const std::wstring folder = folderOf(executable);
    if (folder.empty()) return Refusal{Refusal::NoFolder, {}, executable, 0};

    if (auto refusal = checkChain(folder, trusted)) return refusal;
    // A junction or link in the way must not point the check at one place and
    // the service at another.
    std::wstring resolved;
    if (uint32_t error = platform::getFinalPathName(folder, resolved)) {
        return Refusal{Refusal::Unreadable, {}, folder, error};
    }
    resolved = plainPath(resolved);
    const bool elsewhere = !samePath(resolved, folder);
    if (!onLocalFixedDrive(resolved)) return Refusal{Refusal::NotLocal, {}, elsewhere ? resolved : folder, 0};
    if (elsewhere) {
        if (auto refusal = checkChain(resolved, trusted)) return refusal;
    }

    const std::wstring inFolder = folder.back() == L'\\' ? folder : folder + L'\\';
    if (auto refusal = check(executable, rights::kWriteType, false, Links::Refused, trusted)) return refusal;
    if (auto refusal = check(inFolder + kToolFileName, rights::kWriteType, true, Links::Refused, trusted)) {
        return refusal;
    }
    // The tool loads its libraries from its own folder first.
    std::vector<platform::FindData> libraries;
    if (uint32_t error = platform::findFiles(inFolder + L"*.dll", libraries)) {
        return Refusal{Refusal::Unreadable, {}, inFolder + L"*.dll", error};
    }
    for (const platform::FindData& library : libraries) {
        if (auto refusal = check(inFolder + library.name, rights::kWriteType, true, Links::Refused, trusted)) {
            return refusal;
        }
    }
    return std::nullopt;
}

std::optional<Refusal> entryPathOf(const std::wstring& executablePath, std::wstring& entryPath) {
    const std::wstring executable = plainPath(executablePath);
    std::wstring resolved;
    if (uint32_t error = platform::getFinalPathName(executable, resolved)) {
        return Refusal{Refusal::Unreadable, {}, executable, error};
    }
    resolved = plainPath(resolved);
    if (!onLocalFixedDrive(resolved)) return Refusal{Refusal::NotLocal, {}, resolved, 0};
    entryPath = resolved;
    return std::nullopt;
}

bool onlyAdministratorsCanChange(EventSource& log, const std::wstring& executablePath) {
    TrustedAccounts trusted;
    return onlyAdministratorsCanChange(log, executablePath, trusted);
}

bool onlyAdministratorsCanChange(EventSource& log, const std::wstring& executablePath,
                                 TrustedAccounts& trusted) {
    std::optional<Refusal> refusal = installationRefusal(executablePath, trusted);
    if (!refusal) return true;
    // What kept an administrator from being known comes first: the refusal
    // may name that administrator only because of it.
    trusted.reportProblems(log);
    refusal->report(log);
    return false;
}
