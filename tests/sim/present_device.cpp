/*
 * Puts a device of the simulated interface class into the Wine session's device tree and marks its
 * interface present or absent. deviceInstanceId builds the instance ID from a pid and a serial.
 * setInterfacePresent creates or opens that device and its interface, reads the interface's path
 * through interfacePath, and writes the Linked value under the interface's key in DeviceClasses.
 * Each call opens its own device info list, so calls share no state.
 */
#include "present_device.h"

#include <windows.h>

#include <setupapi.h>

#include <cwctype>
#include <vector>

#include "arrival_inject.h"
#include "platform/unique_handle.h"
#include "platform/win32/owners.h"

namespace sim {

namespace {

using platform::win32::UniqueDeviceInfoList;
using platform::win32::UniqueRegistryKey;

// The class key ends with a backslash, so an interface's key name can be appended to it directly.
const wchar_t kDeviceClasses[] =
    L"System\\CurrentControlSet\\Control\\DeviceClasses\\{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}\\";

// The first call only learns the size the detail needs. cbSize is the size of the fixed struct,
// not of the buffer. An empty path is returned when the second call fails.
std::wstring interfacePath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data) {
    DWORD needed = 0;
    ::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    // Storage is counted in DWORDs so the struct is aligned, rounded up and with one DWORD spare.
    // For example, needed = 10 gives (10+3)/4+1 = 4 DWORDs, which is 16 bytes.
    std::vector<DWORD> storage((needed + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof *detail;
    if (!::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) return {};
    return detail->DevicePath;
}

}  // namespace

// Only the pid is upper-cased; the serial is kept as given. For example, "51a1" with "SIM 7" gives
// USB\VID_7C3B&PID_51A1\SIM 7.
std::wstring deviceInstanceId(const std::wstring& pid, const std::wstring& serial) {
    std::wstring upper;
    for (wchar_t c : pid) upper += static_cast<wchar_t>(std::towupper(c));
    return L"USB\\VID_7C3B&PID_" + upper + L"\\" + serial;
}

unsigned long setInterfacePresent(const std::wstring& instanceId, bool present) {
    GUID interfaceClass = kDeviceInterfaceClass;
    UniqueDeviceInfoList set(::SetupDiCreateDeviceInfoList(&interfaceClass, nullptr));
    if (!set) return ::GetLastError();
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Creating fails when the instance already exists; that case falls through to opening it. A
    // newly created one must be registered before it can take an interface.
    if (::SetupDiCreateDeviceInfoW(set.get(), instanceId.c_str(), &interfaceClass, nullptr, nullptr, 0,
                                   &device)) {
        if (!::SetupDiRegisterDeviceInfo(set.get(), &device, 0, nullptr, nullptr, nullptr))
            return ::GetLastError();
    } else if (!::SetupDiOpenDeviceInfoW(set.get(), instanceId.c_str(), nullptr, 0, &device)) {
        return ::GetLastError();
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (!::SetupDiCreateDeviceInterfaceW(set.get(), &device, &interfaceClass, nullptr, 0, &data)) {
        return ::GetLastError();
    }
    // "\\?\usb#..." is kept under the class's key as "##?#usb#...", and the
    // system lists it as present while its Control\Linked value is 1.
    std::wstring path = interfacePath(set.get(), data);
    if (path.size() < 4) return ERROR_INVALID_DATA;
    std::wstring control = kDeviceClasses + (L"##?#" + path.substr(4)) + L"\\#\\Control";
    HKEY opened = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, control.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                       nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<unsigned long>(status);
    UniqueRegistryKey key(opened);
    // Absent is written as Linked 0; the key is kept, not deleted.
    DWORD linked = present ? 1 : 0;
    return static_cast<unsigned long>(::RegSetValueExW(key.get(), L"Linked", 0, REG_DWORD,
                                                       reinterpret_cast<const BYTE*>(&linked), sizeof linked));
}

}  // namespace sim
