/*
 * Lists running processes by the tool's file name and keeps those that may be the tool.
 * findToolProcesses judges each with matchTool on what this process knows of its own tool, while
 * findProcessesOf judges by file identity alone. Each kept process's handle moves from the listing
 * into the result, which is appended to `found` without clearing it.
 */
#include "tool/tool_processes.h"

#include "tool/started_tool.h"
#include "tool/tool_match.h"

uint32_t findToolProcesses(const std::wstring& toolPath, std::vector<ToolProcess>& found) {
    OwnTool own;
    own.path = toolPath;
    // What cannot be read is left unknown: matchTool then proves less.
    if (platform::fileIdentity(toolPath, own.file) != 0) own.file = {};
    if (platform::ownAccount(own.account) != 0) own.account.clear();
    own.remembered = startedTool();
    std::vector<uint32_t> ids;
    // The listing is given the remembered id besides the name, so a tool whose file was renamed
    // still appears.
    if (own.remembered) ids.push_back(own.remembered->id);  // whatever it is named now
    std::vector<platform::ProcessFacts> running;
    // A listing failure returns at once with nothing added to `found`.
    if (uint32_t error = platform::listProcesses(fileNameOf(toolPath), ids, running)) return error;
    for (platform::ProcessFacts& process : running) {
        ToolMatch match = matchTool(process, own);
        if (match == ToolMatch::NotOurs) continue;
        ToolProcess tool;
        tool.id = process.id;
        tool.startedAt = process.startedAt;
        tool.imagePath = process.imagePath;
        // Unproven matches are kept too, but marked, so a caller may wait for them and never end
        // them.
        tool.proven = match == ToolMatch::Ours;
        tool.process = std::move(process.process);
        found.push_back(std::move(tool));
    }
    return 0;
}

uint32_t findProcessesOf(const std::wstring& path, std::vector<ToolProcess>& found) {
    platform::FileIdentity file;
    if (platform::fileIdentity(path, file) != 0) file = {};
    std::vector<platform::ProcessFacts> running;
    if (uint32_t error = platform::listProcesses(fileNameOf(path), {}, running)) return error;
    for (platform::ProcessFacts& process : running) {
        if (process.ended) continue;
        switch (sameFile(process.image, file)) {
            case SameFile::Yes:
                break;
            case SameFile::No:
                continue;
            case SameFile::Unknown:
                // With `path` unidentified, every comparison is Unknown: an image path that reads
                // differently is skipped, and an unreadable one is kept.
                if (file.kind == platform::FileIdentity::Unknown && !process.imagePath.empty() &&
                    !equalIgnoringCase(process.imagePath, path))
                    continue;
                break;
        }
        ToolProcess other;
        other.id = process.id;
        other.startedAt = process.startedAt;
        other.imagePath = process.imagePath;
        other.process = std::move(process.process);
        found.push_back(std::move(other));
    }
    return 0;
}
