#include "platform/win32/running_tools.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace platform {

namespace {

// Handles of tools started and not yet seen to end. Only this file touches
// them, under the lock; a waiter waits on copies of its own, so a prune never
// closes a handle somebody waits on.
SRWLOCK lock = SRWLOCK_INIT;
std::vector<UniqueHandle>* tools = new std::vector<UniqueHandle>;  // never freed

// Drops the tools that have ended. Called with the lock held.
void pruneEnded() {
    std::vector<UniqueHandle>& list = *tools;
    for (std::size_t i = 0; i < list.size();) {
        if (::WaitForSingleObject(list[i].get(), 0) == WAIT_OBJECT_0) {
            list[i] = std::move(list.back());
            list.pop_back();
        } else {
            ++i;
        }
    }
}

HANDLE duplicated(HANDLE process) {
    HANDLE copy = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), process, ::GetCurrentProcess(), &copy, SYNCHRONIZE, FALSE, 0);
    return copy;
}

// Copies of the tracked tools' handles, and their process ids. False when one
// could not be copied: that tool can then not be waited for.
bool copyTracked(std::vector<UniqueHandle>& copies, std::vector<DWORD>& ids) {
    bool complete = true;
    ::AcquireSRWLockExclusive(&lock);
    pruneEnded();
    for (const UniqueHandle& tool : *tools) {
        UniqueHandle copy(duplicated(tool.get()));
        if (!copy) complete = false;
        ids.push_back(::GetProcessId(tool.get()));
        if (copy) copies.push_back(std::move(copy));
    }
    ::ReleaseSRWLockExclusive(&lock);
    return complete;
}

}  // namespace

namespace win32 {

void trackTool(HANDLE process) {
    UniqueHandle tool(process);
    ::AcquireSRWLockExclusive(&lock);
    pruneEnded();
    tools->push_back(std::move(tool));
    ::ReleaseSRWLockExclusive(&lock);
}

}  // namespace win32

WaitResult waitForTools(const std::wstring& toolPath, uint32_t timeoutMs) {
    std::vector<UniqueHandle> own;
    std::vector<DWORD> ownIds;
    bool complete = copyTracked(own, ownIds);

    // Tools other processes left running: found by their image, the ones
    // tracked here left out.
    std::vector<ToolProcess> others;
    uint32_t error = 0;
    if (!findToolProcesses(toolPath, others, error)) complete = false;

    std::vector<HANDLE> handles;
    for (const UniqueHandle& tool : own) handles.push_back(tool.get());
    for (const ToolProcess& tool : others) {
        if (std::find(ownIds.begin(), ownIds.end(), tool.id) == ownIds.end())
            handles.push_back(tool.process.get());
    }
    // A tool that cannot be waited for is never counted as ended.
    if (!complete || handles.size() > MAXIMUM_WAIT_OBJECTS) return WaitResult::Failed;
    if (handles.empty()) return WaitResult::Ended;
    DWORD result =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, timeoutMs);
    if (result < WAIT_OBJECT_0 + handles.size()) return WaitResult::Ended;
    return result == WAIT_TIMEOUT ? WaitResult::TimedOut : WaitResult::Failed;
}

}  // namespace platform
