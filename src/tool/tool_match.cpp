#include "tool/tool_match.h"

namespace {

bool remembered(const platform::ProcessFacts& process, const OwnTool& own) {
    // The creation time tells this process from a later one given the same id.
    return own.remembered && process.startedAt != 0 && own.remembered->id == process.id &&
           own.remembered->startedAt == process.startedAt;
}

}  // namespace

std::wstring fileNameOf(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

SameFile sameFile(const platform::FileIdentity& a, const platform::FileIdentity& b) {
    if (a.kind == platform::FileIdentity::Unknown || a.kind != b.kind) return SameFile::Unknown;
    return a.volume == b.volume && a.high == b.high && a.low == b.low ? SameFile::Yes : SameFile::No;
}

ToolMatch matchTool(const platform::ProcessFacts& process, const OwnTool& own) {
    if (process.ended) return ToolMatch::NotOurs;
    if (remembered(process, own)) return ToolMatch::Ours;
    if (!equalIgnoringCase(process.name, fileNameOf(own.path))) return ToolMatch::NotOurs;
    if (process.account.empty()) return ToolMatch::NotOurs;
    if (!own.account.empty() && process.account != own.account) return ToolMatch::NotOurs;
    ToolMatch proven = own.account.empty() ? ToolMatch::Unproven : ToolMatch::Ours;
    switch (sameFile(process.image, own.file)) {
        case SameFile::Yes:
            return proven;
        case SameFile::No:
            return ToolMatch::NotOurs;
        case SameFile::Unknown:
            break;
    }
    // Its file cannot be told. With the tool's own file known, the image's is
    // not: it may be the tool. With the tool's own unknown (it is missing),
    // only a process started by the tool's path may be.
    if (own.file.kind != platform::FileIdentity::Unknown || process.imagePath.empty())
        return ToolMatch::Unproven;
    return equalIgnoringCase(process.imagePath, own.path) ? ToolMatch::Unproven : ToolMatch::NotOurs;
}
