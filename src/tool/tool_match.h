// Which running process counts as the service's own DFU tool: the one
// decision behind the wait for an earlier tool, the bound that may end one,
// and a shutdown's wait. Made here on the facts the system gives
// (platform::ProcessFacts), so that every rule of it is proven natively.
#pragma once

#include "tool/layer.h"

#include <optional>
#include <string>

#include "names/text_case.h"
#include "platform/platform.h"

// The file name at the end of `path` (the name the process list gives).
std::wstring fileNameOf(const std::wstring& path);

// Whether two identities name one file. Unknown when either is, or when they
// were read in different ways (a 128-bit id and a 64-bit index cannot be
// compared: the index is not unique on every file system).
enum class SameFile { Yes, No, Unknown };
SameFile sameFile(const platform::FileIdentity& a, const platform::FileIdentity& b);

// What the service knows of its own tool when it looks at the running processes.
struct OwnTool {
    std::wstring path;                                 // the folder's dfu-util.exe
    platform::FileIdentity file;                       // its file; Unknown when it cannot be identified
    std::wstring account;                              // this process's token user; empty when unreadable
    std::optional<platform::ProcessStart> remembered;  // the tool a process of the service started last
};

enum class ToolMatch {
    NotOurs,   // another program's, a user's, or ended: never waited for, never ended
    Unproven,  // it may be ours: waited for up to its bound, never ended, no shutdown waits for it
    Ours,      // proven: waited for, ended past its bound, a shutdown waits for it
};

// A process is the service's own when the service remembers starting it (its
// id and its creation time, whatever its file is now: an upgrade may have
// replaced the file while it ran), or when it is named as the tool, runs under
// this process's account and its image is the tool's file (a hard link or
// another spelling of the path is the same file). Named as the tool and of
// this account, but with an image that cannot be identified (nor this
// account's own read), it is unproven. A process of another account, or whose
// account cannot be read, is never the service's: a user's copy of the tool
// is not its business.
ToolMatch matchTool(const platform::ProcessFacts& process, const OwnTool& own);
