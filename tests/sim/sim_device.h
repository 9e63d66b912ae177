// One simulated device for a test: a fresh folder holding a copy of the
// simulator as dfu-util.exe, its state file and its command log.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win_test_support.h"

namespace simtest {

// An empty folder <program folder>\sim work\<name>\ (its old files removed);
// the path holds a blank, as an installed service's often does.
std::wstring freshFolder(const std::wstring& name);

extern const char kBannerLine[];  // the simulator's first line, CR LF included

class SimDevice {
public:
    // `name` names the folder; the state file starts out missing (all defaults).
    explicit SimDevice(const std::wstring& name);

    const std::wstring& folder() const { return folder_; }
    // The tool's path in double quotes, as the service writes it.
    std::wstring quotedTool() const { return L"\"" + folder_ + L"dfu-util.exe\""; }
    bool installed() const { return installed_; }

    void setState(const std::string& text) const;
    std::string state() const;
    // A package file in the folder holding the firmware image of `version`
    // (tests/shared/firmware_image.h; none: an image without a version);
    // returns its full path.
    std::wstring addPackage(const std::wstring& fileName, const std::string& version = "") const;

    // Runs the tool with `arguments` after its quoted path.
    wintest::Captured run(const std::wstring& arguments, DWORD timeoutMs = 20000) const;

    // The lines the last run added to the command log, from its cmd= line on.
    std::vector<std::string> lastRunLog() const;

private:
    std::wstring folder_;
    bool installed_ = false;
};

// The state file as the simulator writes it; `extra` replaces the lines of
// the keys after listhold (failcount, taken, fwversion, spelling) when given.
std::string stateText(const std::string& mode, const std::string& version, const std::string& serial, int cfg,
                      const std::string& pid, const std::string& failure = "none",
                      const std::string& failOn = "download",
                      const std::string& extra = "failcount=0\ntaken=yes\nfwversion=yes\nspelling=full\n");

// "-d 7c3b:<pid>,7c3b:51a1 -S <serial> -c <cfg> -e -f -P", the serial already quoted if needed.
std::wstring detachArguments(const std::wstring& pid, const std::wstring& serial, int cfg);
// "-d 7c3b:<pid>,7c3b:51a1 -S <serial> -D "<file>" -f -P".
std::wstring downloadArguments(const std::wstring& pid, const std::wstring& serial, const std::wstring& file);

// The name the simulated device arrives under (transcripts.h), as the receiver
// and the command log print it.
std::string printedArrivalName(const std::string& pid, const std::string& serial = "SIM0001");

// The command log's line for the arrival announced under `printedName`, given
// the line logged. Under Wine its plug-and-play service takes the arrival
// ("result=0"); Windows has no such service, so there the attempt is logged
// with whatever it gave.
std::string expectedAnnouncement(const std::string& printedName, const std::string& logged);

}  // namespace simtest
