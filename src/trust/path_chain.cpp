/*
 * Pure string work on Windows paths, never touching the file system: rootOf finds a drive root
 * ("C:\") or a share root ("\\server\share\"), plainPath strips the "\\?\" prefix, and folderOf
 * steps up one level. foldersUpToRoot repeats folderOf until it gives an empty string.
 * shortenedPath fits a path into a record, and samePath compares paths with letter case ignored.
 */
#include "trust/path_chain.h"

#include <algorithm>

#include "names/text_case.h"

std::wstring rootOf(const std::wstring& path) {
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return path.substr(0, 3);
    // A UNC path, but not one with the "\\?\" prefix: for "\\srv\sh\a" server is 5 and share is 8,
    // giving "\\srv\sh\". An empty server or share name, or no share at all, gives no root.
    if (path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0) {
        std::size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2) return {};
        std::size_t share = path.find(L'\\', server + 1);
        if (share == server + 1) return {};
        return share == std::wstring::npos ? path + L'\\' : path.substr(0, share + 1);
    }
    return {};
}

std::wstring plainPath(const std::wstring& path) {
    // "\\?\UNC\" is 8 characters long, so "\\?\UNC\srv\sh" becomes "\\srv\sh".
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 6 && path[5] == L':') return path.substr(4);
    return path;
}

std::wstring folderOf(const std::wstring& path) {
    std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return {};
    std::wstring root = rootOf(path);
    // The last backslash lies inside the root. "C:\svc.exe" gives "C:\", and "C:\" itself gives an
    // empty string, which ends the walk in foldersUpToRoot.
    if (!root.empty() && slash + 1 <= root.size()) {
        // The path is the root itself, or a name right inside it.
        return path.size() > root.size() ? root : std::wstring();
    }
    return path.substr(0, slash);
}

std::vector<std::wstring> foldersUpToRoot(const std::wstring& folder) {
    std::vector<std::wstring> chain{folder};
    // "C:\Orvo\Svc" gives {"C:\Orvo\Svc", "C:\Orvo", "C:\"}.
    if (rootOf(folder).empty()) return chain;
    for (std::wstring above = folderOf(folder); !above.empty(); above = folderOf(above)) chain.push_back(above);
    return chain;
}

bool samePath(const std::wstring& a, const std::wstring& b) { return equalIgnoringCase(a, b); }

std::wstring shortenedPath(const std::wstring& path, std::size_t maxLength) {
    static const wchar_t kGap[] = L"...";
    constexpr std::size_t kGapLength = 3;
    if (path.size() <= maxLength) return path;
    // There is no room for the gap, so only the last characters are kept.
    if (maxLength <= kGapLength) return path.substr(path.size() - maxLength);
    const std::size_t kept = maxLength - kGapLength;
    // The end names the file: keep at least half the room for it, and all of
    // its last part when that fits beside the gap.
    std::size_t slash = path.rfind(L'\\');
    std::size_t lastPart = slash == std::wstring::npos ? path.size() : path.size() - slash;
    // lastPart counts its backslash. With maxLength 12, "C:\aaaa\bbbb\name.exe" has kept 9 and
    // lastPart 9, so tail = min(9, max(5, 9)) = 9, giving "...\name.exe".
    std::size_t tail = std::min(kept, std::max(kept - kept / 2, lastPart));
    return path.substr(0, kept - tail) + kGap + path.substr(path.size() - tail);
}
