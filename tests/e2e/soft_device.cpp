/*
 * Creates and removes a software device through cfgmgr32's SwDevice calls, which are looked up
 * once at run time instead of imported. SoftDevice::create first closes any earlier device, asks
 * the system to create one under the root of the device tree, waits on an event that the system's
 * callback sets, then registers one interface and keeps its name. close hands the device back and
 * forgets the name. Each failure path after the device is made closes it and returns text naming
 * the call and its HRESULT, so a caller only checks for an empty string.
 */
#include "soft_device.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/owners.h"

namespace e2etest {

namespace {

// swdevice.h, which MinGW-w64 does not ship, as Microsoft documents it.
struct SwDeviceCreateInfo {
    ULONG size;
    PCWSTR instanceId;
    PCWSTR hardwareIds;    // double-terminated
    PCWSTR compatibleIds;  // double-terminated
    const GUID* containerId;
    ULONG capabilities;
    PCWSTR description;
    PCWSTR location;
    const SECURITY_DESCRIPTOR* security;
};
// OR'd together into info.capabilities in create.
constexpr ULONG kRemovable = 0x1;
constexpr ULONG kSilentInstall = 0x2;
constexpr ULONG kNoDisplayInUi = 0x4;

using CreateCallback = void(WINAPI*)(void* device, HRESULT result, void* context, PCWSTR instanceId);
using SwDeviceCreateFn = HRESULT(WINAPI*)(PCWSTR enumerator, PCWSTR parent, const SwDeviceCreateInfo* info,
                                          ULONG propertyCount, const void* properties, CreateCallback callback,
                                          void* context, void** device);
using SwDeviceCloseFn = void(WINAPI*)(void* device);
using SwDeviceInterfaceRegisterFn = HRESULT(WINAPI*)(void* device, const GUID* interfaceClass,
                                                     PCWSTR referenceString, ULONG propertyCount,
                                                     const void* properties, BOOL enabled, PWSTR* interfaceId);
using SwMemFreeFn = void(WINAPI*)(void* memory);

// A pointer stays null when cfgmgr32 cannot be loaded or lacks that export; softDevicesOffered
// needs all four.
struct SoftDeviceCalls {
    SwDeviceCreateFn create = nullptr;
    SwDeviceCloseFn close = nullptr;
    SwDeviceInterfaceRegisterFn registerInterface = nullptr;
    SwMemFreeFn free = nullptr;
};

// Copies the address bit for bit into the typed pointer; the static_assert stops the copy from
// running past a pointer of another size. A missing export leaves it null.
template <typename Function>
void find(HMODULE module, const char* name, Function& function) {
    FARPROC found = ::GetProcAddress(module, name);
    static_assert(sizeof function == sizeof found);
    std::memcpy(&function, &found, sizeof found);
}

// Looked up at run time: a program that imported them would not start where
// cfgmgr32 lacks them (Wine, Windows 7).
const SoftDeviceCalls& calls() {
    // Filled once, on the first call, by the lambda; later calls get the same record, and a failed
    // load is not tried again.
    static const SoftDeviceCalls found = [] {
        SoftDeviceCalls result;
        // Kept loaded for the life of the process.
        HMODULE module = ::LoadLibraryW(L"cfgmgr32.dll");
        if (module == nullptr) return result;
        find(module, "SwDeviceCreate", result.create);
        find(module, "SwDeviceClose", result.close);
        find(module, "SwDeviceInterfaceRegister", result.registerInterface);
        find(module, "SwMemFree", result.free);
        return result;
    }();
    return found;
}

// Shared with the callback: result stays E_PENDING until the callback stores one, and the
// manual-reset event is set only after that.
struct Creation {
    platform::UniqueHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HRESULT result = E_PENDING;
};

// Runs on the system's thread and stores the result before setting the event, so the waiting
// thread reads it only once it is written.
void WINAPI created(void*, HRESULT result, void* context, PCWSTR) {
    auto* creation = static_cast<Creation*>(context);
    creation->result = result;
    ::SetEvent(creation->done.get());
}

// failure("SwDeviceCreate", E_FAIL), say, gives "SwDeviceCreate failed with HRESULT 0x80004005".
std::string failure(const char* call, HRESULT result) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed with HRESULT 0x%08lX", call,
                  static_cast<unsigned long>(result));
    return text;
}

}  // namespace

// True only when all four entry points were found, since create uses each one.
bool softDevicesOffered() {
    const SoftDeviceCalls& found = calls();
    return found.create != nullptr && found.close != nullptr && found.registerInterface != nullptr &&
           found.free != nullptr;
}

std::string SoftDevice::create(const std::wstring& enumerator, const std::wstring& instanceId,
                               const GUID& interfaceClass, DWORD timeoutMs) {
    // An earlier device is removed first, so one object holds at most one device.
    close();
    if (!softDevicesOffered()) return "cfgmgr32.dll offers no SwDeviceCreate (Windows 8 or later needed)";
    const SoftDeviceCalls& call = calls();
    // Double-terminated, as a hardware id list is.
    const std::wstring hardwareIds = enumerator + L"\\" + instanceId + L'\0';
    // Zeroed, so the fields not set here (compatible ids, container, location, security) are null.
    SwDeviceCreateInfo info{};
    info.size = sizeof info;
    info.instanceId = instanceId.c_str();
    info.hardwareIds = hardwareIds.c_str();
    info.capabilities = kRemovable | kSilentInstall | kNoDisplayInUi;
    info.description = L"Z48 lab test device";
    // The system calls back on a thread of its own; a late call after a
    // timeout must still find its record, so that one is let go then.
    auto creation = std::make_unique<Creation>();
    if (!creation->done) return "CreateEventW failed with " + std::to_string(::GetLastError());
    HRESULT result = call.create(enumerator.c_str(), L"HTREE\\ROOT\\0", &info, 0, nullptr, &created,
                                 creation.get(), &device_);
    // device_ is cleared so that close does not hand back a handle the failed call may not have
    // filled.
    if (FAILED(result)) {
        device_ = nullptr;
        return failure("SwDeviceCreate", result);
    }
    // A timeout and a failed wait both end here.
    if (::WaitForSingleObject(creation->done.get(), timeoutMs) != WAIT_OBJECT_0) {
        static_cast<void>(creation.release());  // left to a late callback
        close();
        return "SwDeviceCreate: the system did not start the device within " + std::to_string(timeoutMs) +
               " ms";
    }
    // The call was accepted, but the callback reports whether the start itself worked.
    if (FAILED(creation->result)) {
        close();
        return failure("SwDeviceCreate's start", creation->result);
    }
    PWSTR name = nullptr;
    result = call.registerInterface(device_, &interfaceClass, nullptr, 0, nullptr, TRUE, &name);
    if (FAILED(result)) {
        close();
        return failure("SwDeviceInterfaceRegister", result);
    }
    // The system's string is copied, then given back with SwMemFree.
    interfaceName_ = name != nullptr ? name : L"";
    if (name != nullptr) call.free(name);
    return {};
}

void SoftDevice::close() {
    // The pointer and the name are cleared even when no device was held, so close may be called
    // any number of times.
    if (device_ != nullptr) calls().close(device_);
    device_ = nullptr;
    interfaceName_.clear();
}

}  // namespace e2etest
