// The device interfaces of a class that are present now. Read through SetupAPI:
// it answers the same on Windows and under Wine, whose configuration manager
// lacks the interface-list call.
#include <windows.h>

#include <setupapi.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/last_error.h"
#include "platform/win32/owners.h"

namespace platform {

namespace {

// The path of one interface of the set; empty when it cannot be read.
std::wstring interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
    // Aligned storage for the record, whose path runs on past its declared end.
    std::vector<DWORD> storage((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof *detail;
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) return {};
    return detail->DevicePath;
}

}  // namespace

uint32_t listPresentInterfaces(const Guid& interfaceClass, std::vector<std::wstring>& paths) {
    GUID classGuid;
    static_assert(sizeof classGuid == sizeof interfaceClass, "a class identifier is 16 bytes");
    std::memcpy(&classGuid, &interfaceClass, sizeof classGuid);

    win32::UniqueDeviceInfoList set(
        ::SetupDiGetClassDevsW(&classGuid, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT));
    if (!set) return win32::lastErrorOfFailure();
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; ::SetupDiEnumDeviceInterfaces(set.get(), nullptr, &classGuid, index, &data);
         ++index) {
        std::wstring path = interfacePath(set.get(), data);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return ::GetLastError() == ERROR_NO_MORE_ITEMS ? 0 : win32::lastErrorOfFailure();
}

}  // namespace platform
