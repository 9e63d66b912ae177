// A software device (SwDeviceCreate, Windows 8 and later) with one interface
// of a given class: to the system, and so to a service registered for that
// class, it arrives as a plugged-in device's interface does, and leaves when
// it is closed. It needs no driver (it is started raw) and no hardware.
// Wine has no software devices: there arrivals are injected (tests/sim).
#pragma once

#include <windows.h>

#include <string>

namespace e2etest {

class SoftDevice {
public:
    SoftDevice() = default;
    ~SoftDevice() { close(); }
    SoftDevice(const SoftDevice&) = delete;
    SoftDevice& operator=(const SoftDevice&) = delete;

    // Creates the device `instanceId` below the enumerator `enumerator`, waits
    // at most `timeoutMs` for the system to start it, then registers and
    // enables one interface of `interfaceClass`. "" on success, else what went
    // wrong (the call and its HRESULT).
    std::string create(const std::wstring& enumerator, const std::wstring& instanceId,
                       const GUID& interfaceClass, DWORD timeoutMs);
    // The interface's name as the system hands it to the notified ("\\?\SWD#...").
    const std::wstring& interfaceName() const { return interfaceName_; }
    // Removes the device: its interface leaves as an unplugged device's does.
    void close();

private:
    void* device_ = nullptr;  // HSWDEVICE
    std::wstring interfaceName_;
};

// True when this system offers software devices (cfgmgr32's SwDeviceCreate).
bool softDevicesOffered();

}  // namespace e2etest
