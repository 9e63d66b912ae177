// Paths as the folder rule walks them: a folder and every folder above it up
// to its drive's (or share's) root, in the form records show.
#pragma once

#include "trust/layer.h"

#include <string>
#include <vector>

// The root that starts `path`, with its backslash: "C:\" or
// "\\server\share\"; empty for any other form.
std::wstring rootOf(const std::wstring& path);

// The path without the system's "\\?\" prefix: "\\?\C:\Orvo" becomes
// "C:\Orvo", "\\?\UNC\server\share" becomes "\\server\share". Other paths
// (a volume GUID path, say) stay as they are.
std::wstring plainPath(const std::wstring& path);

// The folder that holds `path` ("C:\Orvo" for "C:\Orvo\svc.exe"); a drive's
// root keeps its backslash ("C:\"), since "C:" alone names the current folder
// there. Empty when `path` names no folder.
std::wstring folderOf(const std::wstring& path);

// `folder`, then each folder above it, ending with its root ("C:\",
// "\\server\share\"). Just `folder` when no root can be told.
std::vector<std::wstring> foldersUpToRoot(const std::wstring& folder);

// True when both name the same path, letter case aside (as the file system reads them).
bool samePath(const std::wstring& a, const std::wstring& b);

// `path` when it has at most `maxLength` characters; otherwise its start and
// its end around "...", `maxLength` characters in all, the end keeping the
// last part (the file's name) whole when it fits.
std::wstring shortenedPath(const std::wstring& path, std::size_t maxLength);
