// The simulated device's state, kept in a text file beside the simulator so
// that a test can set it up before a run and read it after.
//
// One "key=value" line each (LF or CRLF; blank lines and lines starting with
// '#' are skipped; an unknown key or a bad value is an error):
//   mode=runtime|dfu|absent     absent: no device is attached
//   version=1.0.0               version of the firmware the device runs; a
//                               download sets the one the package's image
//                               holds (tests/shared/firmware_image.h), empty
//                               for an image that holds none
//   serial=SIM0001              may hold blanks or be empty
//   cfg=1                       configuration number
//   pid=51a0|51a2               product id in run-time mode (DFU mode is 51a1)
//   failure=none|silent|flood|state10|hang|crash|noreenum
//                               a failure leaves the device as it was: after a
//                               failed download it stays in DFU mode and
//                               announces nothing
//   failon=download             commands the failure applies to: a comma list
//                               of list, detach, download, or all
//                               (noreenum always applies to every arrival)
//   failcount=0                 runs the failure still applies to, counted
//                               down by each (then the device works); 0: all
//   taken=yes|no                no: after a "Done!" download the device keeps
//                               the firmware it had, and its version
//   fwversion=yes|no            no: its listing line has no "fwversion=", as a
//                               standard dfu-util prints it
//   spelling=full|short         short: the version is reported without its
//                               trailing ".0" components ("1.2" for "1.2.0")
//   reenumdelay=0               milliseconds before announcing the arrival
//   progress=0                  bytes of progress a download prints while it
//                               writes the device
//   workdelay=0                 milliseconds a command works on the device
//                               before it answers (a download spreads them over
//                               its progress)
//   present=no|yes              yes: the device is also present in the Wine
//                               session's device tree, as a device plugged in
//                               before the service started, and it moves there
//                               with every change of mode
//   listhold=                   a file name: a listing answers only once a file
//                               of that name is in the simulator's folder (at
//                               most 120 s), so a test decides when a run ends
// A missing file means every default above.
#pragma once

#include <string>

namespace sim {

enum class Mode { Runtime, Dfu, Absent };
enum class Failure { None, Silent, Flood, State10, Hang, Crash, NoReenum };
enum class Spelling { Full, Short };

struct SimState {
    Mode mode = Mode::Runtime;
    std::wstring version = L"1.0.0";
    std::wstring serial = L"SIM0001";
    int cfg = 1;
    std::wstring pid = L"51a0";
    Failure failure = Failure::None;
    std::wstring failOn = L"download";
    unsigned long failCount = 0;
    bool taken = true;
    bool reportsVersion = true;
    Spelling spelling = Spelling::Full;
    unsigned long reenumDelayMs = 0;
    unsigned long progressBytes = 0;
    unsigned long workDelayMs = 0;
    bool present = false;
    std::wstring listHold;
};

extern const wchar_t kStateFileName[];  // "dfu-sim-state.txt"

// False with a description in *problem when the file exists but cannot be
// read or holds a bad line.
bool loadState(const std::wstring& path, SimState* state, std::wstring* problem);
// Every key, in the order documented above, LF line ends.
std::string formatState(const SimState& state);

// True when the state's failure applies to `command` ("list", "detach" or
// "download").
bool failureApplies(const SimState& state, const std::wstring& command);

// The version as the device reports it: in its spelling.
std::wstring reportedVersion(const SimState& state);

}  // namespace sim
