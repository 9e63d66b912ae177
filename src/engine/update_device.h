// The working record of one update run: what the listing learnt about the
// device, the chosen package, and the codes in which every step reports.
#pragma once

#include "engine/layer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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
    // Why a listed device is left as it is, beyond what the tool says. Also
    // the devices' LastResult in the registry (engine/device_inventory.h).
    Updated = 8,            // it took the package written into it last (the record only)
    VersionUnknown = 9,     // the listing gave no version: never updated (the record only)
    NotTaken = 10,          // it did not take the chosen package before: not written again
    Held = 11,              // a hold (engine/hold.h) stops its detach
    LeftInBootloader = 12,  // in DFU mode, and the package is not written into it again
    // How a run ended where no code above tells it: the registry's answer only
    // (engine/run_answer.h).
    RunRefused = 13,  // the folder rule refused the run
    RunStopped = 14,  // a stop or a shutdown came before the run's next tool started
    // A listed device that needs the package and that the fleet's policy
    // holds (engine/hold.h): its record, and the run's answer when no device
    // that needs the package is left to act on.
    PausedByPolicy = 15,    // PauseUpdates: a device in run-time mode is not detached
    ExcludedByPolicy = 16,  // ExcludedDevices names it: neither detached nor written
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
    bool needsPackage;  // older than the package, and not left alone for a reason below
    int32_t cfg = 0;    // for its detach, when the run acts on it
    // What the run learnt of it besides its listing (engine/listed_devices.cpp):
    // Updated, VersionUnknown, NotTaken, LeftInBootloader, PausedByPolicy or
    // ExcludedByPolicy; DeviceListed for nothing.
    DevStatus note = DeviceListed;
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
    // How the run ended where no result code tells it (engine/run_answer.h):
    // the folder rule refused it; the last tool did not start because a stop
    // or a shutdown had begun; the bound ended the last tool.
    bool refused = false;
    bool stopBeforeStart = false;
    bool lastToolCut = false;
    // What this run last wrote to the registry (empty: nothing yet): the end
    // of the run writes again only when its answer has changed.
    std::wstring recorded;
    // Whether the download's fixed pause runs, and when it ends on tickMs:
    // the tool's output is read during it, so its result is known and kept
    // before the pause is over.
    bool pausing = false;
    uint64_t pauseEndMs = 0;

    // The chosen package as a device's record names it (packageIdentity).
    std::wstring packageIdentity;
    // A retry's own device: when a listing finds it needing the package, the
    // run acts on it. Empty: on the last device listed that needs it.
    std::wstring focusSerial;
    // What the run made of each device's record, once a serial
    // (engine/listed_devices.cpp), and where the last listing's devices begin
    // in listedDevices.
    std::vector<std::pair<std::wstring, DevStatus>> reviewed;
    std::size_t listingFrom = 0;
    // Why the device the listing chose was left alone (NotTaken,
    // LeftInBootloader, PausedByPolicy or ExcludedByPolicy; DeviceListed: it
    // was not), and the hold that stopped
    // its detach (its LastResultText; null: none).
    DevStatus leftAlone = DeviceListed;
    const wchar_t* heldAs = nullptr;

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
    // DFU mode then starts a pause of `waitMs`, which finishPause completes
    // once the output has been read. Waits first for any dfu-util.exe of the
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
    // Sleeps what is left of the pause doCmd started (nothing when the tool
    // outlasted it), then reports its end. Nothing when no pause runs.
    void finishPause();
    // Keeps what the output of a `pass` has made known, as soon as it is
    // known: a download reported done (the flash its device's next listing
    // checks), and the run's answer with its devices' records, the result
    // being what the run ends with unless something fails after it.
    void keepResult(ParseMode pass);

    // ---- Output parser -----------------------------------------------------
    // Reads the tool's text line by line (the first line is the banner): a
    // listing fills curDev and upgradeNeeded, a download transcript devStatus.
    void parseToolOutput(const std::wstring& text, ParseMode parseMode);
    // One line that names a supported device: its mode, version, and, when it
    // needs the package, its configuration and serial.
    void parseDeviceLine(const std::wstring& line);
    // True when the device's version is lower than the package's (or the
    // upgrade is forced); writes the comparison's records.
    bool checkVersion(const std::wstring& version);

    // ---- What the listing found, beyond the tool's lines ----------------------
    // After a listing: checks every listed device's last download against
    // what it reports now, says which report no version, leaves alone the
    // devices that did not take the chosen package, and picks the device to
    // act on again when that one was left alone or a retry names another
    // (engine/listed_devices.cpp).
    void reviewListing();
    // The serials of the devices the run leaves in DFU mode needing the
    // package: its download failed, or it served another device.
    std::vector<std::wstring> leftInDfuMode(DevStatus runResult) const;

    // ---- Detach and download ---------------------------------------------
    // After a listing: Unavailable (no device; lists once more), UpToDate,
    // NotTaken, LeftInBootloader, PausedByPolicy or ExcludedByPolicy (the
    // device chosen was left alone: its record says why), Held (a hold stopped the detach), DetachRequested
    // (run-time device asked to detach), or the download's devStatus (Done,
    // Failed, Unavailable). When the detach or the download
    // had to wait for an earlier tool, the device is listed again and the
    // decision made anew (once a run; a second such wait ends the run,
    // Unavailable; a listing again that lists no device gives its own result).
    DevStatus doUpgrade();
    // The listing again, after a wait for an earlier tool, and the decision
    // made on it.
    DevStatus listAgain();
    // Runs the detach command for a run-time device and reads its output:
    // Done, DetachRequested for a device already in DFU mode, Unavailable
    // without a pipe, Failed when the tool could not start.
    DevStatus doDevDetach(const DfuDev& dev);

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
    int32_t initUpgradeInfo(const std::wstring& dir);
    // Reads targetVersion from a package path: 1, or -1 when the name does not
    // match the package pattern. The run itself takes the version from the
    // package's checks (initUpgradeInfo).
    int32_t getVersionFromFile(const std::wstring& path);
};

// Value of `key` (which ends in '=') in a comma-separated line: the text after
// its first occurrence up to the next comma; empty when the key is missing.
std::wstring getFieldValue(const std::wstring& line, const wchar_t* key);
