/*
 * Carries out a parsed list, detach or download request against the simulated device's state.
 * runRequest applies any failure set up for the command and prints what a DFU tool prints. For
 * detach and download, it checks through mismatch that the arguments fit the device before any
 * failure takes effect; on success it switches the mode, saves the state and then announces the
 * re-enumeration. The state is changed in place, and saveState writes it back to the state file.
 * Progress, presence and injection results go to the command log in the same folder.
 */
#include "sim_commands.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>

#include "arrival_inject.h"
#include "command_log.h"
#include "firmware_image.h"
#include "present_device.h"
#include "sim_files.h"
#include "sim_output.h"
#include "win_test_support.h"

namespace sim {

namespace {

// The DFU-mode identity, the same whatever run-time pid the device has.
const wchar_t kDfuPid[] = L"51a1";

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// In DFU mode the device answers to 51a1 whatever its stored run-time pid is.
std::wstring currentPid(const SimState& state) { return state.mode == Mode::Dfu ? kDfuPid : state.pid; }

// The device line of the listing, as the service's parser reads it.
std::wstring deviceLine(const SimState& state) {
    // Default run-time state gives "Found Runtime: [7c3b:51a0] ver=0100, devnum=5, cfg=1, ...".
    // DFU mode uses 51a1 and devnum 6. The fwversion field appears only when the device reports a
    // version.
    bool dfu = state.mode == Mode::Dfu;
    return std::wstring(dfu ? L"Found DFU: [7c3b:" : L"Found Runtime: [7c3b:") + currentPid(state) +
           L"] ver=0100, devnum=" + (dfu ? L"6" : L"5") + L", cfg=" + std::to_wstring(state.cfg) +
           L", intf=0, path=\"1-1\", alt=0, name=\"Z48\", serial=\"" + state.serial + L"\", active=1" +
           (state.reportsVersion ? L", fwversion=" + reportedVersion(state) : L"");
}

// Why the request does not fit the attached device; empty when it does.
std::wstring mismatch(const Request& request, const SimState& state) {
    // Checks run in order and the first failing one is reported. Only -d is compared without
    // regard to case; the serial must match exactly.
    if (state.mode == Mode::Absent) return L"No DFU capable USB device available";
    // Like a real DFU tool, "-d RUNTIME,DFU" names the device by both of its
    // identities and finds it by the one of the mode it is in now.
    std::wstring devices = lower(request.devices);
    std::size_t comma = devices.find(L',');
    if (comma == std::wstring::npos) return L"-d " + request.devices + L" needs a run-time and a DFU identity";
    std::wstring dfuId = std::wstring(L"7c3b:") + kDfuPid;
    if (devices.substr(comma + 1) != dfuId) return L"-d " + request.devices + L" does not name " + dfuId;
    std::wstring runtimeId = L"7c3b:" + state.pid;
    // The run-time half of -d is checked only in run-time mode; in DFU mode any run-time identity
    // is accepted.
    if (state.mode == Mode::Runtime && devices.substr(0, comma) != runtimeId) {
        return L"-d " + request.devices + L" does not name " + runtimeId;
    }
    if (request.serial != state.serial)
        return L"-S '" + request.serial + L"' does not match '" + state.serial + L"'";
    if (request.command == Command::Detach) {
        // cfg is compared as text against the number printed in decimal, so "01" does not match 1.
        if (request.cfg != std::to_wstring(state.cfg))
            return L"-c " + request.cfg + L" does not match the device";
        if (state.mode != Mode::Runtime) return L"the device is not in run-time mode";
    } else {
        if (state.mode != Mode::Dfu) return L"the device is not in DFU mode";
        // Download needs a regular file at the given path; the file's content is not checked here.
        if (!isRegularFile(request.file)) return L"cannot open file " + request.file;
    }
    return {};
}

// The version of the firmware in the package at `path`: what its image's
// field holds, whatever the file is called.
std::wstring imageVersion(const std::wstring& path) {
    std::string bytes;
    unsigned long error = 0;
    // A package that cannot be read gives an empty version rather than an error.
    if (!wintest::readWholeFile(path, &bytes, &error)) return {};
    return wintest::fromUtf8(firmwareVersion(bytes));
}

bool saveState(const SimState& state, const std::wstring& folder) {
    if (replaceFile(folder + kStateFileName, formatState(state))) return true;
    // GetLastError is read right after the failed write, while it still holds that write's error.
    printError(L"cannot write the state file (error " + std::to_wstring(::GetLastError()) + L")");
    return false;
}

// The device re-enumerates under the identity of its new mode: present in the
// session's device tree (when it is kept there) and announced as an arrival.
void announceArrival(const SimState& state, const std::wstring& previousPid, const std::wstring& folder) {
    // With NoReenum nothing is announced. reenumDelayMs, when set, delays both the presence change
    // and the arrival.
    if (state.failure == Failure::NoReenum) return;
    if (state.reenumDelayMs > 0) ::Sleep(state.reenumDelayMs);
    if (state.present) {
        // The old identity is unlinked and the new one linked. The log reports the removal's error
        // if there was one, else the addition's result.
        unsigned long gone = setInterfacePresent(deviceInstanceId(previousPid, state.serial), false);
        unsigned long there = setInterfacePresent(deviceInstanceId(currentPid(state), state.serial), true);
        logLine(folder, L"present=" + deviceInstanceId(currentPid(state), state.serial) + L" result=" +
                            std::to_wstring(gone != 0 ? gone : there));
    }
    std::wstring name = deviceInterfaceName(currentPid(state), state.serial);
    unsigned long result = injectArrival(name, kDeviceInterfaceClass);
    logLine(folder, L"inject=" + name + L" result=" + std::to_wstring(result));
}

// The failures that end a run early. False when the run goes on.
bool failEarly(Failure failure, int* exitCode) {
    // Silent ends the run with success and prints nothing. Hang and Crash print the banner first,
    // so the output looks like a tool that started.
    switch (failure) {
        case Failure::Silent:
            *exitCode = kExitOk;
            return true;
        case Failure::Hang:
            printBanner();
            hangForever();
        case Failure::Crash:
            printBanner();
            crashWithAccessViolation();
        default:
            return false;
    }
}

void printFailedDownload() {
    printLine(L"Download\t[=====                    ]  20%");
    printLine(L"state(10) = dfuERROR, status(10) = errFIRMWARE: the firmware is corrupt");
}

}  // namespace

int runRequest(const Request& request, SimState& state, const std::wstring& folder) {
    // The command's name lets failureApplies limit a failure to one command.
    const wchar_t* name = request.command == Command::List     ? L"list"
                          : request.command == Command::Detach ? L"detach"
                                                               : L"download";
    Failure failure = failureApplies(state, name) ? state.failure : Failure::None;
    int exitCode = kExitOk;
    // A positive failCount counts the failing runs left. It is decremented and saved before the
    // failure acts, because a hang or crash saves nothing afterwards. With failCount 2, the first
    // run leaves 1; the second leaves 0 and clears the failure; the third runs normally. With
    // failCount 0 the failure stays for every run.
    if (failure != Failure::None && state.failCount > 0) {
        // Counted before the failure: a hang or a crash never comes back.
        if (--state.failCount == 0) state.failure = Failure::None;
        if (!saveState(state, folder)) return kExitBadState;
    }

    // A listing has no arguments to check, so its failures apply at once.
    if (request.command == Command::List) {
        if (failEarly(failure, &exitCode)) return exitCode;
        printBanner();
        if (failure == Failure::Flood) printFlood();
        if (state.workDelayMs > 0) ::Sleep(state.workDelayMs);
        // With listHold set, waits for that file in the folder, checking every 100 ms for up to
        // 1200 checks (about 120 s). If the file never appears, the listing goes on anyway.
        for (int waited = 0; !state.listHold.empty() && waited < 1200; ++waited) {
            if (isRegularFile(folder + state.listHold)) break;
            ::Sleep(100);
        }
        if (state.mode != Mode::Absent) printLine(deviceLine(state));
        return kExitOk;
    }

    // Wrong arguments are always reported, whatever failure is set up.
    std::wstring problem = mismatch(request, state);
    if (!problem.empty()) {
        printBanner();
        printError(problem);
        return kExitDeviceError;
    }
    // Failures act only after the arguments are accepted.
    if (failEarly(failure, &exitCode)) return exitCode;
    printBanner();
    printLine(L"Opening DFU capable USB device...");
    printLine(L"Device ID 7c3b:" + currentPid(state) + L", serial \"" + state.serial + L"\"");
    if (failure == Failure::Flood) printFlood();
    // State10 reports a device error and returns before the mode or the state file changes.
    if (failure == Failure::State10) {
        if (request.command == Command::Download)
            printFailedDownload();
        else
            printLine(L"state(10) = dfuERROR, status(10) = errUNKNOWN: the device did not detach");
        return kExitDeviceError;
    }

    // Kept before the mode changes, so announceArrival can unlink the device's old identity.
    std::wstring previousPid = currentPid(state);
    if (request.command == Command::Detach) {
        if (state.workDelayMs > 0) ::Sleep(state.workDelayMs);
        printLine(L"Run-time device, detaching");
        printLine(L"Device will re-enumerate as 7c3b:51a1");
        state.mode = Mode::Dfu;
    } else {
        printLine(L"Downloading " + request.file);
        // How the progress output was written is logged as "progress=..."; the
        // dfu_sim_listing_test log test compares only the leading lines, so it tolerates this
        // extra line.
        ProgressWrites writes = printProgress(state.progressBytes, state.workDelayMs);
        wchar_t measured[120];
        std::swprintf(measured, 120, L"progress=%lu longest-write-ms=%.1f pipe-buffer=%lu", writes.bytes,
                      writes.longestWriteMs, writes.pipeBuffer);
        logLine(folder, measured);
        printLine(L"Download\t[=========================] 100%");
        printLine(L"Download done.");
        printLine(L"Done!");
        state.mode = Mode::Runtime;
        // The version changes only when state.taken is set; it is then read from the package's
        // firmware image, not from its file name.
        if (state.taken) state.version = imageVersion(request.file);
    }
    // The new mode is saved before anything is announced. A failed save ends the run without an
    // arrival. Output is flushed so it is complete before any re-enumeration delay.
    if (!saveState(state, folder)) return kExitBadState;
    std::fflush(stdout);
    announceArrival(state, previousPid, folder);
    return kExitOk;
}

}  // namespace sim
