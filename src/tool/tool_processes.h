// The running processes that may be the service's own DFU tool, found on the
// system's facts and judged by tool_match: what the wait for an earlier tool
// and a shutdown's wait look at.
#pragma once

#include "tool/layer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct ToolProcess {
    platform::UniqueHandle process;  // may be waited on; opened to query and wait only
    uint32_t id = 0;                 // the process id, for the records
    uint64_t startedAt = 0;          // its start, as platform::currentTime() counts; 0 when unknown
    std::wstring imagePath;          // for the records; empty when it cannot be read
    bool proven = false;             // the service's own (ToolMatch::Ours); otherwise it may be
};

// Every running process that counts as the tool at `toolPath`, proven or
// not (matchTool: Ours or Unproven), the tools this process started among
// them. Returns 0, or the system's error code when the processes cannot be
// listed.
uint32_t findToolProcesses(const std::wstring& toolPath, std::vector<ToolProcess>& found);

// Every running process other than this one whose image is the file at
// `path`, whatever its account: named as that file (without regard to case),
// and its image the same file, or one that cannot be told from it (an image
// that cannot be identified counts; with `path` itself unidentified, the image
// paths are compared as text). The service's own executable runs under the
// SCM's account, and under an administrator's for `uninstall`. Returns 0, or
// the system's error code when the processes cannot be listed.
uint32_t findProcessesOf(const std::wstring& path, std::vector<ToolProcess>& found);
