#include "tool/running_tools.h"

#include <algorithm>
#include <vector>

#include "tool/tool_processes.h"

platform::WaitResult waitForTools(const std::wstring& toolPath, uint32_t timeoutMs) {
    std::vector<platform::UniqueHandle> own;
    std::vector<uint32_t> ownIds;
    bool complete = platform::copyStartedTools(own, ownIds) == 0;

    // Tools other processes left running; the ones this process started are
    // among them and counted once.
    std::vector<ToolProcess> others;
    if (findToolProcesses(toolPath, others) != 0) complete = false;
    // A tool that cannot be waited for is never counted as ended.
    if (!complete) return platform::WaitResult::Failed;

    std::vector<platform::Handle> handles;
    handles.reserve(own.size() + others.size());
    for (const platform::UniqueHandle& tool : own) handles.push_back(tool.get());
    for (const ToolProcess& tool : others) {
        if (tool.proven && std::find(ownIds.begin(), ownIds.end(), tool.id) == ownIds.end())
            handles.push_back(tool.process.get());
    }
    return platform::waitForProcesses(handles, timeoutMs);
}
