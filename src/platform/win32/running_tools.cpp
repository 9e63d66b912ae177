#include "platform/win32/running_tools.h"

#include <vector>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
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

uint32_t copyStartedTools(std::vector<UniqueHandle>& copies, std::vector<uint32_t>& ids) {
    uint32_t error = 0;
    ::AcquireSRWLockExclusive(&lock);
    pruneEnded();
    for (const UniqueHandle& tool : *tools) {
        UniqueHandle copy(duplicated(tool.get()));
        if (!copy) error = win32::lastErrorOfFailure();
        ids.push_back(::GetProcessId(tool.get()));
        if (copy) copies.push_back(std::move(copy));
    }
    ::ReleaseSRWLockExclusive(&lock);
    return error;
}

WaitResult waitForProcesses(const std::vector<Handle>& processes, uint32_t timeoutMs) {
    if (processes.size() > MAXIMUM_WAIT_OBJECTS) return WaitResult::Failed;
    if (processes.empty()) return WaitResult::Ended;
    // Every one of them: a shutdown must not go on while any tool still writes.
    DWORD result =
        ::WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), TRUE, timeoutMs);
    if (result < WAIT_OBJECT_0 + processes.size()) return WaitResult::Ended;
    return result == WAIT_TIMEOUT ? WaitResult::TimedOut : WaitResult::Failed;
}

}  // namespace platform
