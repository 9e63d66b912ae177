// The working record of one update run: what the listing learnt about the
// device, the chosen package, and the codes in which every step reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

enum DevStatus : int32_t {
    NoPackage = 1,
    DeviceListed = 2,
    DetachRequested = 3,
    Done = 4,
    Failed = 5,
    UpToDate = 6,
    Unavailable = 7,
};

enum DevMode : int32_t {
    Runtime = 0,
    Dfu = 1,
    NoDevice = 2,
};

// The device the listing found.
struct DfuDev {
    std::wstring version;
    int32_t cfg;  // set together with upgradeNeeded, read only after it
    std::wstring serial;
    int32_t mode;
};

// A package file as the search returned it, with its creation time (0 when it
// could not be read).
struct TimedPackage {
    std::wstring name;
    uint64_t created;
};

// Directory of the running executable, ending in a backslash. Recomputed at the
// start of every listing pass; only the worker thread touches it.
extern std::wstring toolDir;

struct UpdateDevice {
    int32_t devStatus = Unavailable;
    bool listRetried = false;
    bool upgradeNeeded = false;
    DfuDev curDev{L"", 0, L"", NoDevice};
    std::wstring firmwareFile;
    std::wstring targetVersion;
    bool forceUpgrade = false;
    const wchar_t* runtimePid = L"51a0";

    // The tool run in progress, bounded in time, and its command line (named
    // in the record written when the bound ends it).
    platform::ToolJob toolJob;
    std::wstring toolCommand;

    // Listing pass: 1 (no package), 2 (a device was listed) or 7.
    int32_t initDfuDevList();

    // Tool runner.
    int32_t doCmd(std::wstring& commandLine, platform::Handle writeEnd, int32_t waitMs);
    int32_t readToolOutput(platform::UniqueHandle readEnd, int32_t parseMode);

    // Output parser.
    void parseToolOutput(std::wstring text, int32_t parseMode);
    void parseDeviceLine(std::wstring line);
    bool checkVersion(std::wstring version);

    // Detach and download.
    int32_t doUpgrade();
    int32_t doDevDetach(DfuDev dev);

    // Package selection.
    int32_t initUpgradeInfo(std::wstring dir);
    std::vector<TimedPackage> orderByCreationTime(const std::vector<std::wstring>& names);
    std::wstring keepNewestPackage(const std::vector<std::wstring>& names, const std::wstring& dir);
    int32_t getVersionFromFile(std::wstring path);
};

// Value of `key` (which ends in '=') in a comma-separated line: the text after
// its first occurrence up to the next comma; empty when the key is missing.
std::wstring getFieldValue(std::wstring line, const wchar_t* key);
