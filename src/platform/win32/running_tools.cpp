#include "platform/win32/running_tools.h"

#include <vector>

#include "platform/platform.h"
#include "platform/win32/owners.h"

namespace platform {

namespace {

// Handles of tools started and not yet seen to end. Only this file touches
// them, under the lock; a waiter waits on duplicates of its own, so a prune
// never closes a handle somebody waits on.
SRWLOCK lock = SRWLOCK_INIT;
std::vector<win32::UniqueKernelObject>* tools = new std::vector<win32::UniqueKernelObject>;  // never freed

// Drops the tools that have ended. Called with the lock held.
void pruneEnded() {
    std::vector<win32::UniqueKernelObject>& list = *tools;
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
    UniqueKernelObject copy(duplicated(process));
    if (!copy) return;  // the run goes on; a shutdown just cannot wait for it
    ::AcquireSRWLockExclusive(&lock);
    pruneEnded();
    tools->push_back(std::move(copy));
    ::ReleaseSRWLockExclusive(&lock);
}

}  // namespace win32

bool waitForTools(uint32_t timeoutMs) {
    std::vector<win32::UniqueKernelObject> waited;
    std::vector<HANDLE> handles;
    ::AcquireSRWLockExclusive(&lock);
    pruneEnded();
    for (const win32::UniqueKernelObject& tool : *tools) {
        if (handles.size() == MAXIMUM_WAIT_OBJECTS) break;  // one worker runs one tool at a time
        waited.emplace_back(duplicated(tool.get()));
        if (waited.back()) handles.push_back(waited.back().get());
    }
    ::ReleaseSRWLockExclusive(&lock);
    if (handles.empty()) return true;
    DWORD result =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, timeoutMs);
    return result < WAIT_OBJECT_0 + handles.size();
}

}  // namespace platform
