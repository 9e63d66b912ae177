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
    if (own.remembered) ids.push_back(own.remembered->id);  // whatever it is named now
    std::vector<platform::ProcessFacts> running;
    if (uint32_t error = platform::listProcesses(fileNameOf(toolPath), ids, running)) return error;
    for (platform::ProcessFacts& process : running) {
        ToolMatch match = matchTool(process, own);
        if (match == ToolMatch::NotOurs) continue;
        ToolProcess tool;
        tool.id = process.id;
        tool.startedAt = process.startedAt;
        tool.imagePath = process.imagePath;
        tool.proven = match == ToolMatch::Ours;
        tool.process = std::move(process.process);
        found.push_back(std::move(tool));
    }
    return 0;
}
