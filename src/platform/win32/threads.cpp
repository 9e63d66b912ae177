// Threads started through the seam.
#include <windows.h>

#include <memory>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/owners.h"

namespace platform {

namespace {

// The seam's procedure type is not the system's (DWORD is unsigned long), so
// the thread starts here and calls it rather than through a cast pointer.
struct Start {
    ThreadProc procedure;
    void* argument;
};

DWORD WINAPI trampoline(void* parameter) {
    std::unique_ptr<Start> start(static_cast<Start*>(parameter));
    return start->procedure(start->argument);
}

}  // namespace

uint32_t createThread(ThreadProc procedure, void* argument) {
    auto start = std::make_unique<Start>(Start{procedure, argument});
    // The handle is not needed: closing it at once leaves the thread running.
    UniqueHandle thread(::CreateThread(nullptr, 0, trampoline, start.get(), 0, nullptr));
    if (!thread) return win32::lastErrorOfFailure();
    static_cast<void>(start.release());  // the thread owns it now
    return 0;
}

void nameCurrentThread(const wchar_t* name) {
    // Looked up at run time: older systems do not have it.
    using SetThreadDescriptionProc = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto setDescription = reinterpret_cast<SetThreadDescriptionProc>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetThreadDescription")));
    if (setDescription != nullptr) setDescription(::GetCurrentThread(), name);
}

}  // namespace platform
