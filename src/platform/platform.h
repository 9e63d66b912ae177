// The only door to the operating system. Every function here mirrors one
// operating-system step the service takes; platform/win32 implements them for
// Windows builds and platform/fake for native test builds (chosen at link time).
// No Windows type crosses this header: handles are opaque pointers, times are
// 64-bit counts, texts are std::wstring. Every call that can fail returns 0 or
// the system's error code (never 0 on a failure) and gives its results through
// its out parameters; the few that return something else say why.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform_types.h"
#include "platform/unique_handle.h"

namespace platform {

// ---- Pipes and processes -------------------------------------------------

// Buffer of the tool's output pipe. Nobody reads the pipe during the detach's
// fixed pause, and a tool that fills its pipe stops until someone does: this
// holds far more than any run prints (a download's progress is tens of KB,
// and is read as it comes).
constexpr uint32_t kToolPipeBytes = 1u << 20;

// Creates an anonymous pipe whose two ends are both inheritable, with a buffer
// of kToolPipeBytes. Returns 0 and fills both owners, or the system's error
// code and leaves them empty.
uint32_t createPipe(UniqueHandle& readEnd, UniqueHandle& writeEnd);

// The job that holds one tool run: the tool and every process it starts. It
// carries the bound on the run's wall time: once `limitMs` has passed since the
// start, the whole job is ended and expired() turns true, so the tool's pipe
// ends and a reader waiting on it is released. Nothing else ends a tool: a
// device may be in the middle of a flash, so releasing the job (or the end of
// this process) leaves whatever still runs to finish.
class ToolJob {
public:
    struct State;  // defined by each implementation

    ToolJob() = default;
    explicit ToolJob(State* state) : state_(state) {}

    // True once the bound ended the job.
    bool expired() const;
    // Stops the bound and releases the job; its processes run on.
    void reset() { state_.reset(); }
    State* state() const { return state_.get(); }

private:
    static void release(State* state);  // defined by each implementation
    UniqueResource<State*, release> state_;
};

// Starts the program at `program` (a full path) with `commandLine` (which
// names the program again, first, as its own arguments show it), standard
// output and standard error on `outputEnd`, window hidden, the caller's
// environment (PATH aside: the program's own folder, System32 and the Windows
// folder) and current directory; standard input as the caller's own start-up
// information gives it. Only those handles are inherited. `commandLine` may be
// written to by the system. The process and its descendants run in `job`,
// bounded to `limitMs`; the process and thread handles are closed at once.
// Returns 0 when the process started, otherwise the system's error code (and
// `job` stays empty).
uint32_t startTool(const std::wstring& program, std::wstring& commandLine, Handle outputEnd, uint32_t limitMs,
                   ToolJob& job);

// Reads at most `size` bytes of a pipe synchronously. Returns 0 and the count
// read, or the system's error code (109 once the pipe has ended).
uint32_t readFile(Handle pipe, char* buffer, uint32_t size, uint32_t& bytesRead);

// Pauses the calling thread. The fake records the pause instead of sleeping.
void sleepMs(uint32_t milliseconds);

// Waits on `signal`, with `lock` released meanwhile, until it is woken or
// `timeoutMs` has passed on the clock tickMs reads: the wait for a run that is
// due later. The fake records the wait and moves its clock on by `timeoutMs`
// at once instead.
void waitForSignal(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs);

// How a wait for processes ended: three outcomes, so the waits return this
// rather than an error code.
enum class WaitResult {
    Ended,     // every process waited for has ended
    TimedOut,  // the time passed and one still runs
    Failed,    // the wait itself failed at once: nothing is known, no time passed
};

// Copies of the handles of the tools this process started that may still run
// (the tools themselves, not what they started; ended ones let go), able to
// be waited on, and their process ids. Returns 0, or the system's error code
// when one could not be copied (the others are): that tool can then not be
// waited for.
uint32_t copyStartedTools(std::vector<UniqueHandle>& copies, std::vector<uint32_t>& ids);
// Waits at most `timeoutMs` for every one of `processes` to end (Ended at once
// when there is none): a shutdown waits for all its tools at once, an earlier
// tool is waited for alone. Failed when the wait itself fails, or when there
// are more than the system can wait for at once.
WaitResult waitForProcesses(const std::vector<Handle>& processes, uint32_t timeoutMs);

// ---- Processes started by others: the tool, the service -----------------------

// A running process found by its image: the DFU tool an earlier process of
// the service may have left running, or the service's own executable.
struct ToolProcess {
    UniqueHandle process;    // may be waited on; opened to query and wait only
    uint32_t id = 0;         // the process id, for the records
    uint64_t startedAt = 0;  // its start, as currentTime() counts; 0 when it cannot be read
};

// Every running process that counts as the tool at `toolPath`: named as the
// tool's file (without regard to case), running under this process's own
// account (the token user of the two compared), and whose image is the same
// file as `toolPath` (the volume and the file id compared, so a hard link or
// another spelling of the path matches). A process of this account whose image
// cannot be identified (its path or its file cannot be read) counts: it may be
// the tool. When the tool's own file cannot be identified, the image paths are
// compared as text instead (without regard to case). A process of another account, or one whose account cannot
// be read (this account's own processes always can be), never counts: a user's copy of the tool is not the
// service's business. The tools this process started are among those found. Returns 0, or the system's error
// code when the processes cannot be listed.
uint32_t findToolProcesses(const std::wstring& toolPath, std::vector<ToolProcess>& found);
// Every running process other than this one whose image is the file at
// `path`, whatever its account: named as that file (without regard to case),
// and the same file as findToolProcesses compares them (one whose image cannot
// be identified counts). The service's own executable runs under the SCM's
// account, and under an administrator's for `uninstall`. Returns 0, or the
// system's error code when the processes cannot be listed.
uint32_t findProcessesOf(const std::wstring& path, std::vector<ToolProcess>& found);
// Ends `process` (found by findToolProcesses or findProcessesOf) with
// `exitCode`, asking for the right to end it only now. Returns 0, or the
// system's error code.
uint32_t endProcess(Handle process, uint32_t exitCode);

// ---- Time and power ------------------------------------------------------------

// The current time: 100 ns intervals since 1601-01-01 UTC.
uint64_t currentTime();
// Milliseconds on a clock that only moves forward; counts time actually spent.
uint64_t tickMs();
// The PC's power source and battery as the system reports them
// (GetSystemPowerStatus), in its own documented values.
struct PowerStatus {
    uint8_t acLineStatus = 255;        // 0 on battery, 1 on mains, 255 unknown
    uint8_t batteryFlag = 255;         // bit flags; 128: no system battery, 255: unknown
    uint8_t batteryLifePercent = 255;  // 0 to 100; 255: unknown
};
// Reads the power status. Returns 0, or the system's error code (and leaves
// `status`).
uint32_t readPowerStatus(PowerStatus& status);
// While `awake` is set, the system does not sleep or hibernate on its own: a
// tool writing a device must not be cut. Applies to the calling thread's
// requests only; clearing it lets the system sleep again.
void keepSystemAwake(bool awake);

// ---- The running executable ----------------------------------------------

// Mirrors GetModuleFileNameW for the running executable: copies at most `size`
// characters of its path into `buffer` and returns the count copied, 0 on
// failure (a count, as the system's call gives it: module_path grows the
// buffer by it). A result equal to `size` means the path was cut (the buffer may then
// be unterminated).
uint32_t getModuleFileName(wchar_t* buffer, uint32_t size);

// ---- Files -----------------------------------------------------------------

struct FindData {
    std::wstring name;  // the long name, as the directory stores it
    bool directory = false;
};

// Starts a file search for `pattern` (wildcards as the system reads them).
// Returns 0 and fills `search` and `first`, or the system's error code: 2 when
// nothing matches, another when the directory cannot be searched.
uint32_t findFirstFile(const std::wstring& pattern, UniqueFind& search, FindData& first);
// Next entry of a search. Returns 0, or the system's error code: 18 at the end.
uint32_t findNextFile(Handle search, FindData& next);

// Opens an existing file for reading, sharing reading only: while the owner
// holds it nobody can write it, delete it or rename it, and the open fails
// while anyone holds it open for writing (a copy in progress). Returns 0 and
// fills `file`, or the system's error code and leaves `file` empty: 2 missing,
// 5 a directory or access refused, 32 (sharing violation) held open elsewhere
// in a way that refuses this access.
uint32_t openFileForReading(const std::wstring& path, UniqueHandle& file);
// Reads the creation time (100 ns intervals since 1601-01-01 UTC) of an open
// file. Returns 0, or the system's error code (and leaves `created`).
uint32_t getCreationTime(Handle file, uint64_t& created);
// The size in bytes of an open file. Returns 0, or the system's error code (and
// leaves `size`).
uint32_t getFileSize(Handle file, uint64_t& size);
// Reads at most `size` bytes of an open file, starting at `offset`. Returns 0
// and the count read (fewer than asked near the end, 0 at or past it), or the
// system's error code.
uint32_t readFileAt(Handle file, uint64_t offset, uint8_t* buffer, uint32_t size, uint32_t& bytesRead);
// Deletes a file. Returns 0, or the system's error code: it is read-only, in
// use, a directory or missing.
uint32_t deleteFile(const std::wstring& path);

// ---- Text ------------------------------------------------------------------

// Decodes `size` bytes in the calling thread's ANSI code page.
std::wstring ansiToWide(const char* text, std::size_t size);
// Encodes wide text in the calling thread's ANSI code page, no flags: a
// character without a mapping becomes the code page's default character.
std::string wideToAnsi(const std::wstring& text);

// ---- Event log -------------------------------------------------------------

// Registers an event source on the local computer; null on failure (nobody
// asks why: the records that would say so go through it). The handle is never
// closed.
Handle registerEventSource(const wchar_t* sourceName);
// Writes one record holding one string; category 0, no user, no raw data.
// The result of the write is not reported. Must not allocate on the heap.
void reportEvent(Handle source, uint16_t type, uint32_t eventId, const wchar_t* text);

// ---- Threads ---------------------------------------------------------------

using ThreadProc = uint32_t (*)(void* argument);
// Starts a thread at once with default security and stack size; its handle is
// not kept. Returns 0, or the system's error code.
uint32_t createThread(ThreadProc procedure, void* argument);
// Gives the calling thread a name that debuggers and process viewers show.
// Only a diagnostic: where the system cannot name threads nothing happens.
void nameCurrentThread(const wchar_t* name);

// ---- Service control -------------------------------------------------------

using ServiceMainProc = void (*)(uint32_t argc, wchar_t** argv);
using ControlHandlerProc = uint32_t (*)(uint32_t control, uint32_t eventType, void* eventData, void* context);

// Hands the calling thread to the service control dispatcher with a one-entry
// table. Returns 0 when the service has stopped, or at once the system's error
// code when the process was not started by the SCM.
uint32_t startServiceCtrlDispatcher(const wchar_t* serviceName, ServiceMainProc serviceMain);
// Registers the extended control handler; null on failure (the status handle
// is what the service keeps, and a service without one cannot report why).
// Never closed.
Handle registerServiceCtrlHandlerEx(const wchar_t* serviceName, ControlHandlerProc handler, void* context);
// Reports the status; the result is not examined by the system.
bool setServiceStatus(Handle statusHandle, const ServiceStatus& status);
// Registers `recipient` (a service status handle when `flags` is 1) for
// arrivals of the device-interface class; null on failure (the service only
// asks whether it has one).
Handle registerDeviceNotification(Handle recipient, const Guid& interfaceClass, uint32_t flags);
// Returns 0, or the system's error code.
uint32_t unregisterDeviceNotification(Handle notification);

// ---- Service control manager database ---------------------------------------

// Opens the SCM of the local computer, default database. Returns 0 and fills
// `scm`, or the system's error code and leaves it empty.
uint32_t openSCManager(uint32_t access, UniqueService& scm);
// Creates an own-process service run by the local system account. Returns 0
// and fills `service`, or the system's error code and leaves it empty.
uint32_t createService(Handle scm, const wchar_t* name, const wchar_t* displayName, uint32_t access,
                       uint32_t serviceType, uint32_t startType, uint32_t errorControl,
                       const std::wstring& binaryPath, UniqueService& service);
// Returns 0 and fills `service`, or the system's error code and leaves it empty.
uint32_t openService(Handle scm, const wchar_t* name, uint32_t access, UniqueService& service);
// Returns 0, or the system's error code.
uint32_t queryServiceStatus(Handle service, ServiceStatus& status);
// The program the entry starts (its binary path as stored, quotes and
// arguments included), from an entry opened with the right to query its
// configuration. Returns 0, or the system's error code.
uint32_t queryServiceBinaryPath(Handle service, std::wstring& binaryPath);
// Marks the entry for deletion. Returns 0, or the system's error code.
uint32_t deleteService(Handle service);
// Asks a service opened with the right to stop it to stop. Returns 0 (it is
// stopping, or has stopped), or the system's error code (1062: it was not
// running).
uint32_t sendStopControl(Handle service);
// Starts a service opened with the right to start it, without arguments.
// Returns 0, or the system's error code (1056: it runs already).
uint32_t startService(Handle service);
// Sets the program the entry starts to `binaryPath`, stored as given (quotes
// and all), on an entry opened with the right to change its configuration.
// Returns 0, or the system's error code.
uint32_t setServiceBinaryPath(Handle service, const std::wstring& binaryPath);

// ---- Devices present at start ------------------------------------------------

// Lists the device interfaces of `interfaceClass` that are present now, in the
// order the system enumerates them (the system gives the paths in lower
// case). Returns 0, or the system's error code when the list cannot be read.
uint32_t listPresentInterfaces(const Guid& interfaceClass, std::vector<std::wstring>& paths);

// ---- Shutdown and the end of the process -------------------------------------

// How long the system waits for this service at a shutdown once it has sent
// the preshutdown control, in milliseconds; `fallbackMs` when it cannot be read.
uint32_t preshutdownTimeoutMs(const wchar_t* serviceName, uint32_t fallbackMs);
// Sets that time on a service entry opened with the right to change its
// configuration. Returns 0, or the system's error code.
uint32_t setPreshutdownTimeout(Handle service, uint32_t timeoutMs);

// One of the recovery actions the SCM takes when the service's process ends
// without having reported SERVICE_STOPPED: restart it after `delayMs`, or
// (restart false) nothing.
struct FailureAction {
    bool restart = false;
    uint32_t delayMs = 0;
};
// Sets the service entry's recovery actions: the Nth failure takes the Nth
// action (the last one for every failure after), and the count starts again
// after `resetPeriodSeconds` without a failure. The entry must be opened with
// the rights to change its configuration and to start it. Returns 0, or the
// system's error code.
uint32_t setFailureActions(Handle service, uint32_t resetPeriodSeconds,
                           const std::vector<FailureAction>& actions);
// Sets the description the services console shows for the entry (opened with
// the right to change its configuration). Returns 0, or the system's error code.
uint32_t setServiceDescription(Handle service, const std::wstring& description);

// Ends the process with `exitCode` at once: other threads end first, and no
// destructor of a program-wide object runs (the worker may be in the middle
// of a run and still use them). Tools this process started run on.
[[noreturn]] void exitProcess(int exitCode);

// ---- Event-source registration ---------------------------------------------

// Creates (or opens) the source's key under the Application log,
// HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\<source>, and
// sets EventMessageFile (REG_EXPAND_SZ) to `messageFile` and TypesSupported
// (REG_DWORD) to `typesSupported`. Returns 0, or the system's error code of the
// first step that failed (a value may then be missing).
uint32_t writeEventSourceKey(const wchar_t* source, const std::wstring& messageFile, uint32_t typesSupported);
// Deletes the source's key (it has no subkeys). Returns 0 when the key is gone,
// also when it was never there; otherwise the system's error code.
uint32_t deleteEventSourceKey(const wchar_t* source);

// ---- Security of files and folders -------------------------------------------

// One entry of a discretionary ACL, as stored. Which types grant and which deny
// is the rule's business, not this side's.
struct AccessEntry {
    uint8_t type = 0;  // the entry's type: 0 allowed, 1 denied, 5 allowed object, 9 allowed callback, ...
    bool inheritOnly = false;  // applies only to children, not to the object itself
    uint32_t mask = 0;         // the access rights as stored (generic rights not mapped)
    std::wstring sid;          // the trustee as a string SID, "S-1-1-0" (empty for a type not read)
    std::wstring clientSid;    // a compound entry's second trustee (empty for every other type)
};

struct Dacl {
    bool present = true;  // false: a NULL DACL, which grants everyone everything
    std::vector<AccessEntry> entries;
};

// The owner and the DACL of a file or folder, and whether it is a link.
struct Security {
    std::wstring owner;  // string SID; empty when the descriptor names none
    Dacl dacl;
    // The path itself is a reparse point: a symbolic link, a junction, a mount
    // point (or any other kind: it is not told apart).
    bool reparsePoint = false;
};

// Reads the owner and the DACL of the file or folder `path` names, entries in
// their stored order, and whether it is a reparse point. A final link or
// junction is not followed: its own owner and DACL are read (whoever may
// change a link decides where it leads); folders above it are passed through
// as usual. Returns 0, or the system's error code: 2 or 3 when the path does
// not exist.
uint32_t readSecurity(const std::wstring& path, Security& security);

// Drive types as the system numbers them.
constexpr uint32_t kDriveUnknown = 0;
constexpr uint32_t kDriveNoRoot = 1;
constexpr uint32_t kDriveRemovable = 2;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kDriveRemote = 4;
constexpr uint32_t kDriveCdRom = 5;
constexpr uint32_t kDriveRamDisk = 6;

// The type of the drive whose root is `root` ("C:\", "\\server\share\",
// with its backslash): one of the kDrive values; kDriveNoRoot when `root`
// names no drive the system knows.
uint32_t driveType(const std::wstring& root);

// The path of a file or folder as it resolves through links and junctions, in
// the system's "\\?\" form ("\\?\C:\Orvo", "\\?\UNC\server\share\Orvo").
// Returns 0, or the system's error code.
uint32_t getFinalPathName(const std::wstring& path, std::wstring& finalPath);

// Lists the files and folders that match `pattern` (wildcards as the system
// reads them). Returns 0 with the matches, none also being 0; otherwise the
// system's error code (the folder could not be searched).
uint32_t findFiles(const std::wstring& pattern, std::vector<FindData>& found);

// ---- Accounts ------------------------------------------------------------------

// The members of the local group whose SID is `groupSid` (its name is looked up,
// since it differs by language). Level 0: each member's string SID; level 3:
// each member's "DOMAIN\name" (or the name alone, as some systems give it).
// Returns 0, or the system's error code.
uint32_t localGroupMembers(const wchar_t* groupSid, uint32_t level, std::vector<std::wstring>& members);
// The string SID of the account `name` on the local computer. Returns 0, or the
// system's error code (1332: no such account).
uint32_t lookupAccountName(const std::wstring& name, std::wstring& sid);
// The name of the account whose string SID is `sid`, as the local computer
// knows it: "DOMAIN\name", or the name alone when it has no domain. Returns 0,
// or the system's error code (1332: no account has that SID).
uint32_t lookupAccountSid(const std::wstring& sid, std::wstring& name);

// ---- Registry (keys below HKEY_LOCAL_MACHINE) ----------------------------------

// One value to write: REG_SZ `text`, or REG_DWORD `number` when `isNumber`.
struct RegistryValue {
    const wchar_t* name;
    std::wstring text;
    uint32_t number = 0;
    bool isNumber = false;
};

// Creates HKLM\<path> when it is missing (the key above it first, with the
// security it inherits) and gives it the security that `sddl` describes, which
// the keys created below it inherit; an existing key is given that DACL again.
// Returns 0, or the system's error code.
uint32_t createProtectedKey(const std::wstring& path, const wchar_t* sddl);
// Creates HKLM\<path> when it is missing (with its parent's inheritable
// security) and sets `values` in order. Returns 0, or the system's error code
// of the first step that failed (the values before it stay written).
uint32_t writeRegistryValues(const std::wstring& path, const std::vector<RegistryValue>& values);
// Reads the REG_SZ value `name` of HKLM\<path>, in the 64-bit view the values
// are written in. Returns 0, or the system's error code: 2 when the key or the
// value is missing, or the value is of another type (it is not the text asked
// for, and a reader goes on as without it).
uint32_t readRegistryText(const std::wstring& path, const wchar_t* name, std::wstring& text);

// Value types as the system numbers them.
constexpr uint32_t kRegistryNone = 0;    // REG_NONE; also what a REG_DWORD not 4 bytes long reads as
constexpr uint32_t kRegistryText = 1;    // REG_SZ
constexpr uint32_t kRegistryNumber = 4;  // REG_DWORD
constexpr uint32_t kRegistryTexts = 7;   // REG_MULTI_SZ

// A value as it is stored: its type, and its data for the three types above.
struct RegistryData {
    uint32_t type = kRegistryNone;
    std::wstring text;                // REG_SZ
    uint32_t number = 0;              // REG_DWORD
    std::vector<std::wstring> texts;  // REG_MULTI_SZ: its strings in order, up to the first empty one
};
// Reads the value `name` of HKLM\<path> in the 64-bit view, whatever its type:
// `value.type` is always set, its data only for the types above (a value
// written by an administrator or a policy may be of any type: the caller
// decides what a wrong one means). Returns 0, or the system's error code: 2
// when the key or the value is missing.
uint32_t readRegistryValue(const std::wstring& path, const wchar_t* name, RegistryData& value);
// Deletes the values `names` of HKLM\<path>. A value or key already missing
// counts as deleted. Returns 0, or the system's error code of the first value
// that could not be deleted (the others are still tried).
uint32_t deleteRegistryValues(const std::wstring& path, const std::vector<const wchar_t*>& names);
// The names of the keys directly below HKLM\<path>. Returns 0, or the system's
// error code: 2 when the key is missing.
uint32_t listRegistrySubkeys(const std::wstring& path, std::vector<std::wstring>& names);
// Deletes HKLM\<path> with every key and value below it. Returns 0 when it is
// gone, also when it was never there; otherwise the system's error code.
uint32_t deleteRegistryTree(const std::wstring& path);
// Copies HKLM\<from>, its values and every key and value below it, into
// HKLM\<to> (created when missing; what it holds already stays unless a copy
// replaces it). Values keep their type and bytes, whatever the type. Returns
// 0, or the system's error code: 2 when <from> is missing.
uint32_t copyRegistryTree(const std::wstring& from, const std::wstring& to);
// Copies the values `names` of HKLM\<from>, with their type and bytes, into
// HKLM\<to> (created when a value is copied); a value, or the key, missing in
// <from> is passed over. Returns 0, or the system's error code of the first
// step that failed.
uint32_t copyRegistryValues(const std::wstring& from, const std::wstring& to,
                            const std::vector<const wchar_t*>& names);
// Deletes HKLM\<path> when it holds neither a value nor a key. Returns 0 when
// it is gone, was never there or holds something and stays; otherwise the
// system's error code.
uint32_t deleteEmptyRegistryKey(const std::wstring& path);

}  // namespace platform
