// The simulated device as the tests and the benchmark see it: what the DFU
// tool prints when it lists, detaches and updates it, and the names it arrives
// under. The device is serial SIM0001 at configuration 1, product 51a0 in
// run-time mode and 51a1 in DFU mode; the package beside the service is 1.2.0.
// Written once here, so every tier feeds the parser and checks the simulator
// with the same texts.
#pragma once

#include <string>

// ---- Listings ------------------------------------------------------------------

// The tool's first line.
inline const std::string kToolBanner = "dfu-util 0.11";

// The device's line of a listing (no line end) at `version`, in either mode.
inline std::string runtimeLine(const std::string& version = "1.0.0") {
    return "Found Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, name=\"Z48\", "
           "serial=\"SIM0001\", active=1, fwversion=" +
           version;
}
inline std::string dfuLine(const std::string& version = "1.0.0") {
    return "Found DFU: [7c3b:51a1] ver=0100, devnum=6, cfg=1, intf=0, path=\"1-1\", alt=0, name=\"Z48\", "
           "serial=\"SIM0001\", active=1, fwversion=" +
           version;
}

// A whole listing of the device in run-time mode at `version`, which tells runs apart.
inline std::string runtimeListing(const std::string& version) {
    return kToolBanner + "\n" + runtimeLine(version) + "\n";
}

// The device older than the package in either mode, and at the package's version.
inline const std::string kRuntimeOlder = runtimeListing("1.0.0");
inline const std::string kRuntimeCurrent = runtimeListing("1.2.0");
inline const std::string kDfuOlder = kToolBanner + "\n" + dfuLine("1.0.0") + "\n";

// ---- Detach and download -------------------------------------------------------

// The detach writes no device line.
inline const std::string kDetachTranscript = kToolBanner +
                                             "\n"
                                             "Opening DFU capable USB device...\n"
                                             "Device ID 7c3b:51a0, serial \"SIM0001\"\n"
                                             "Run-time device, detaching\n"
                                             "Device will re-enumerate as 7c3b:51a1\n";
// The download of the package beside the service at C:\Svc, in the two reads it arrives in.
inline const std::string kDownloadStart = kToolBanner +
                                          "\n"
                                          "Opening DFU capable USB device...\n"
                                          "Device ID 7c3b:51a1, serial \"SIM0001\"\n"
                                          "Downloading C:\\Svc\\orvo-vantorz48-1.2.0.dfu\n";
inline const std::string kDownloadEnd = "Download\t[=========================] 100%\nDownload done.\nDone!\n";

// ---- Arrivals ------------------------------------------------------------------

// The interface class as device interface names carry it.
inline const std::wstring kInterfaceClassText = L"{6f2c1b84-3d7a-4e59-9a0c-58e2d4b7c613}";

// The name a device of the class arrives under, as an arrival spells it.
inline std::wstring arrivalName(const std::wstring& pid, const std::wstring& serial = L"SIM0001") {
    return L"\\\\?\\USB#VID_7C3B&PID_" + pid + L"#" + serial + L"#" + kInterfaceClassText;
}
// The name of a device present at start, as the system lists it: lower case.
inline std::wstring listedName(const std::wstring& pid, const std::wstring& serial) {
    return L"\\\\?\\usb#vid_7c3b&pid_" + pid + L"#" + serial + L"#" + kInterfaceClassText;
}

// The device arriving in run-time mode, and again in DFU mode after its detach.
inline const std::wstring kRuntimeArrival = arrivalName(L"51A0");
inline const std::wstring kDfuArrival = arrivalName(L"51A1");

// An ASCII text as the wide text the service's parser reads.
inline std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
