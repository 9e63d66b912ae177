// The working record of one update run: what the listing learnt about the
// device, the chosen package, and the codes in which every step reports.
#pragma once

#include "engine/layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "policy/fleet_policy.h"
#include "tool/tool_gate.h"
#include "trust/trusted_accounts.h"

// The outcome of a step, as the system reports it.
enum DevStatus : int32_t {
    NoPackage = 1,        // no package beside the executable
    DeviceListed = 2,     // a supported device was listed
    DetachRequested = 3,  // a run-time device was asked to switch into DFU mode
    Done = 4,             // the download ended with "Done!"
    Failed = 5,           // the download (or its start) failed
    UpToDate = 6,         // the device needs nothing
    Unavailable = 7,      // no device, no tool, or nothing read
};

// In which mode the listing found the device.
enum DevMode : int32_t {
    Runtime = 0,
    Dfu = 1,
    NoDevice = 2,
};

// What the output being parsed is the transcript of.
enum class ParseMode : int32_t {
    Listing = 0,   // "-l": device lines
    Detach = 1,    // read like a listing
    Download = 2,  // "Done!" or a failure, for a device in DFU mode
};

// How one run of the tool went.
enum class ToolOutcome {
    NoPipe,        // no pipe could be made: nothing was started
    NotStarted,    // the tool did not start (the record says why)
    ListingStale,  // not started: an earlier tool was waited for, so the device is listed again first
    Read,          // the tool ran and its output was read to its end and parsed
};

// The device the listing found.
struct DfuDev {
    std::wstring version;
    int32_t cfg;  // set together with upgradeNeeded, read only after it
    std::wstring serial;
    DevMode mode;
};

// A supported device as a listing named it, for its record in the registry
// (engine/device_inventory.h).
struct ListedDevice {
    std::wstring serial;     // as the detach and download commands take it
    std::wstring productId;  // "51a0", "51a1" or "51a2"
    DevMode mode;
    std::wstring version;
    bool needsPackage;
};

struct UpdateDevice {
    DevStatus devStatus = Unavailable;
    bool listRetried = false;
    bool upgradeNeeded = false;
    DfuDev curDev{L"", 0, L"", NoDevice};
    std::wstring firmwareFile;
    std::wstring targetVersion;
    // The chosen package, open for reading and sharing reading only from its
    // checks until this record goes (after the run's tool has ended): nobody
    // can change the checked bytes before the tool has written them.
    platform::UniqueHandle packageFile;
    bool forceUpgrade = false;
    const wchar_t* runtimePid = L"51a0";
    // Directory of the running executable, ending in a backslash: where the
    // tool and the packages are. Recomputed at the start of every listing pass.
    std::wstring toolDir;
    // Who the folder rule trusts, read at most once a run: the installation's
    // check and every package's check ask the same accounts.
    TrustedAccounts trusted;
    // The fleet's policy, read once a run at its first listing pass (never
    // kept beyond the run), and how many packages it held back in the last
    // choice.
    FleetPolicy policy;
    bool policyRead = false;
    std::size_t packagesHeld = 0;

    // The tool run in progress, bounded in time, and its command line (named
    // in the record written when the bound ends it).
    platform::ToolJob toolJob;
    std::wstring toolCommand;
    // Closed by a stop or a shutdown: no tool starts after that. None outside
    // the service (every start passes).
    ToolGate* gate = nullptr;
    // Whether the tool about to start lists the devices (set by runTool), and
    // whether a detach or a download was held back because an earlier tool
    // was waited for first: the listing it rests on is then stale.
    bool listingTool = true;
    bool listingStale = false;
    // Whether this run has listed the device again after such a wait (once).
    bool listedAgain = false;

    // For the devices' records: every supported device the listings named, in
    // order; what parseToolOutput is reading; and the last tool run's pass and
    // how it went.
    std::vector<ListedDevice> listedDevices;
    ParseMode parsing = ParseMode::Listing;
    ParseMode lastToolPass = ParseMode::Listing;
    ToolOutcome lastToolOutcome = ToolOutcome::Read;

    // ---- Listing pass ----------------------------------------------------
    // Recomputes toolDir, chooses the package (deleting older ones) and lists
    // the devices. NoPackage when there is no usable package; DeviceListed
    // when a supported device was listed; Unavailable otherwise (no device, no
    // pipe, a tool that could not start).
    DevStatus initDfuDevList();

    // ---- Tool runner -------------------------------------------------------
    // One run of the tool, in the order every pass takes: make the pipe,
    // start the tool (doCmd), pause `pauseMs` with the tool running, close the
    // write end, read the output to its end and parse it.
    ToolOutcome runTool(std::wstring commandLine, int32_t waitMs, ParseMode parseMode, uint32_t pauseMs = 0);
    // Starts `commandLine` with its output on `writeEnd`, bounded in time; in
    // DFU mode then pauses `waitMs`. Waits first for any dfu-util.exe of the
    // folder still running; no tool starts once `gate` is closed, nor when the
    // running tools cannot be listed. A detach or a download that had to wait
    // is not started: listingStale is set, and the run lists the device again
    // first. 0 when the tool started, -1 (after a record saying why, but for
    // a stale listing) when it did not. The
    // system may write into commandLine. The system is kept awake from the
    // start until readToolOutput has seen the output end.
    int32_t doCmd(std::wstring& commandLine, platform::Handle writeEnd, int32_t waitMs);
    // Reads the pipe to its end in 4095-byte chunks, pausing 100 ms after each,
    // releases the tool's job and parses what was read. Always 0.
    int32_t readToolOutput(platform::UniqueHandle readEnd, ParseMode parseMode);

    // ---- Output parser -----------------------------------------------------
    // Reads the tool's text line by line (the first line is the banner): a
    // listing fills curDev and upgradeNeeded, a download transcript devStatus.
    void parseToolOutput(std::wstring text, ParseMode parseMode);
    // One line that names a supported device: its mode, version, and, when it
    // needs the package, its configuration and serial.
    void parseDeviceLine(std::wstring line);
    // True when the device's version is lower than the package's (or the
    // upgrade is forced); writes the comparison's records.
    bool checkVersion(std::wstring version);

    // ---- Detach and download ---------------------------------------------
    // After a listing: Unavailable (no device; lists once more), UpToDate,
    // DetachRequested (run-time device asked to detach), or the download's
    // devStatus (Done, Failed, Unavailable). When the detach or the download
    // had to wait for an earlier tool, the device is listed again and the
    // decision made anew (once a run; a second such wait ends the run,
    // Unavailable).
    DevStatus doUpgrade();
    // The listing again, after a wait for an earlier tool, and the decision
    // made on it.
    DevStatus listAgain();
    // Runs the detach command for a run-time device and reads its output:
    // Done, DetachRequested for a device already in DFU mode, Unavailable
    // without a pipe, Failed when the tool could not start.
    DevStatus doDevDetach(DfuDev dev);

    // ---- Package selection -------------------------------------------------
    // Finds the packages in `dir` and checks each (packages/package_check.h):
    // an unusable one gets one error record and is neither chosen nor
    // deleted; so is one the policy holds back (ApprovedFirmware,
    // BlockedFirmware, judged by its digest), with an information record.
    // Chooses the newest usable one by creation time (firmwareFile,
    // packageFile, targetVersion), then deletes the usable ones older than it.
    // 1, or -1 when no package is usable (nothing is then deleted or set).
    // targetVersion is the version the chosen package's checks read from its
    // name: the name is not read again.
    int32_t initUpgradeInfo(std::wstring dir);
    // Reads targetVersion from a package path: 1, or -1 when the name does not
    // match the package pattern. The run itself takes the version from the
    // package's checks (initUpgradeInfo).
    int32_t getVersionFromFile(std::wstring path);
};

// Value of `key` (which ends in '=') in a comma-separated line: the text after
// its first occurrence up to the next comma; empty when the key is missing.
std::wstring getFieldValue(std::wstring line, const wchar_t* key);
