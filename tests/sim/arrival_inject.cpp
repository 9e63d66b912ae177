// The RPC call runs on a thread of its own: MinGW has no __try, so an RPC
// exception (raised by the client stub when the service is missing or rejects
// the call) is caught by a vectored handler that ends that thread with the
// status as its exit code, and the caller reads the code.
#include "arrival_inject.h"

#include <dbt.h>
#include <rpc.h>

#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <vector>

#include "platform/win32/owners.h"
#include "plugplay_client.h"

extern "C" void* __RPC_USER MIDL_user_allocate(SIZE_T size) { return ::HeapAlloc(::GetProcessHeap(), 0, size); }
extern "C" void __RPC_USER MIDL_user_free(void* block) { ::HeapFree(::GetProcessHeap(), 0, block); }

namespace sim {

// {6F2C1B84-3D7A-4E59-9A0C-58E2D4B7C613}
const GUID kDeviceInterfaceClass = {
    0x6f2c1b84, 0x3d7a, 0x4e59, {0x9a, 0x0c, 0x58, 0xe2, 0xd4, 0xb7, 0xc6, 0x13}};
const wchar_t kPlugPlayEndpoint[] = L"\\pipe\\wine_plugplay";

namespace {

struct CallState {
    std::vector<BYTE> record;
    std::wstring endpoint;
};

// Thread whose exceptions end it; 0 when no call is under way.
std::atomic<DWORD> callingThread{0};

LONG CALLBACK endCallOnException(EXCEPTION_POINTERS* info) {
    if (::GetCurrentThreadId() != callingThread.load()) return EXCEPTION_CONTINUE_SEARCH;
    DWORD code = info->ExceptionRecord->ExceptionCode;
    // RPC statuses are small numbers; system faults carry the error severity.
    // Anything else (debug output, thread naming, C++ throws) is not ours.
    bool rpcStatus = (code & 0xE0000000u) == 0;
    bool systemFault = (code & 0xF0000000u) == 0xC0000000u;
    if (!rpcStatus && !systemFault) return EXCEPTION_CONTINUE_SEARCH;
    // The binding of the failed call is left for the process's end.
    ::ExitThread(code);
}

DWORD WINAPI sendArrival(void* parameter) {
    auto* state = static_cast<CallState*>(parameter);
    RPC_WSTR text = nullptr;
    RPC_STATUS status =
        ::RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncacn_np")),
                                   nullptr, reinterpret_cast<RPC_WSTR>(&state->endpoint[0]), nullptr, &text);
    if (status != RPC_S_OK) return status;
    platform::win32::UniqueRpcString binding(text);
    status = ::RpcBindingFromStringBindingW(binding.get(), &sim_plugplay_binding);
    if (status != RPC_S_OK) return status;
    sim_plugplay_send_event(DBT_DEVICEARRIVAL, state->record.data(),
                            static_cast<unsigned int>(state->record.size()));
    ::RpcBindingFree(&sim_plugplay_binding);
    return 0;
}

std::vector<BYTE> arrivalRecord(const std::wstring& name, const GUID& interfaceClass) {
    // The size counts the whole name with its terminator.
    std::size_t size =
        offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(wchar_t);
    std::vector<BYTE> record(size, 0);
    DEV_BROADCAST_DEVICEINTERFACE_W header{};
    header.dbcc_size = static_cast<DWORD>(size);
    header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    header.dbcc_classguid = interfaceClass;
    memcpy(record.data(), &header, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
    memcpy(record.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), name.c_str(),
           (name.size() + 1) * sizeof(wchar_t));
    return record;
}

}  // namespace

std::wstring deviceInterfaceName(const std::wstring& pid, const std::wstring& serial) {
    std::wstring upperPid;
    for (wchar_t c : pid) upperPid += static_cast<wchar_t>(std::towupper(c));
    return L"\\\\?\\USB#VID_7C3B&PID_" + upperPid + L"#" + serial + L"#{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}";
}

unsigned long injectArrival(const std::wstring& interfaceName, const GUID& interfaceClass,
                            unsigned long timeoutMs, const wchar_t* endpoint) {
    // One call at a time: the binding and the handler's thread are per process.
    static SRWLOCK oneCall = SRWLOCK_INIT;
    ::AcquireSRWLockExclusive(&oneCall);

    // The state outlives a thread that times out: it is never freed then.
    auto* state = new CallState{arrivalRecord(interfaceName, interfaceClass), endpoint};
    void* handler = ::AddVectoredExceptionHandler(1, endCallOnException);
    if (handler == nullptr) {
        ::ReleaseSRWLockExclusive(&oneCall);
        delete state;
        return ERROR_OUTOFMEMORY;
    }
    DWORD result = 0;
    DWORD threadId = 0;
    platform::UniqueHandle thread(::CreateThread(nullptr, 0, sendArrival, state, CREATE_SUSPENDED, &threadId));
    if (!thread) {
        result = ::GetLastError();
    } else {
        callingThread.store(threadId);
        ::ResumeThread(thread.get());
        DWORD waited = ::WaitForSingleObject(thread.get(), timeoutMs);
        if (waited == WAIT_OBJECT_0) {
            if (!::GetExitCodeThread(thread.get(), &result)) result = ::GetLastError();
        } else {
            result = waited == WAIT_TIMEOUT ? ERROR_TIMEOUT : ::GetLastError();
        }
    }
    bool finished = !thread || result != ERROR_TIMEOUT;
    if (finished) {
        callingThread.store(0);
        ::RemoveVectoredExceptionHandler(handler);
        delete state;
    }
    ::ReleaseSRWLockExclusive(&oneCall);
    return result;
}

bool parseGuid(const std::wstring& text, GUID* guid) {
    std::wstring bare = text;
    if (bare.size() == 38 && bare.front() == L'{' && bare.back() == L'}') bare = bare.substr(1, 36);
    if (bare.size() != 36) return false;
    return ::UuidFromStringW(reinterpret_cast<RPC_WSTR>(&bare[0]), guid) == RPC_S_OK;
}

}  // namespace sim
