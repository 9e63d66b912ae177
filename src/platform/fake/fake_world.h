// A small in-memory world that stands in for the operating system in native
// tests: files, scripted tool runs, event records, pauses (recorded, not
// slept), handles counted so a test can prove none leaked, and any call made
// to fail.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fake {

enum class Call {
    CreatePipe,
    StartTool,
    ReadFile,
    CloseHandle,
    GetModuleFileName,
    FindFirstFile,
    FindNextFile,
    OpenFile,
    GetCreationTime,
    GetFileSize,
    ReadFileAt,
    DeleteFile,
    RegisterEventSource,
    ReportEvent,
    CreateThread,
    StartDispatcher,
    RegisterHandler,
    SetServiceStatus,
    RegisterDeviceNotification,
    UnregisterDeviceNotification,
    OpenSCManager,
    CreateService,
    OpenService,
    QueryServiceStatus,
    DeleteService,
    ListPresentInterfaces,
    WriteEventSourceKey,
    DeleteEventSourceKey,
    ReadSecurity,
    GetFinalPathName,
    FindFiles,
    LocalGroupMembers,
    LookupAccountName,
    FindToolProcesses,
    EndProcess,
    WaitForProcesses,  // a shutdown's wait and each step of the wait for an earlier tool
    SetPreshutdownTimeout,
    DriveType,
    LookupAccountSid,
    CreateProtectedKey,
    WriteRegistryValues,
    ReadRegistryText,
    ListRegistrySubkeys,
    DeleteRegistryTree,
    SetFailureActions,
    SetServiceDescription,
    PreshutdownTimeout,  // reading it fails: the caller's fallback is used
    QueryServiceConfig,
    ReadRegistryValue,
    DeleteRegistryValues,
    FileIdentity,
    OwnAccount,
    StartSha256,
    HashBytes,
    FinishSha256,
    ReadPowerStatus,
    SendStopControl,
    StartService,
    SetServiceBinaryPath,
    CopyRegistryTree,
    CopyRegistryValues,
    DeleteEmptyRegistryKey,
};

// What one start of the tool does: fail to start, or print its chunks (one
// write each) and exit, or print them and never exit.
struct ToolRun {
    std::vector<std::string> chunks;
    bool neverEnds = false;
    uint32_t startError = 0;
};

struct File {
    bool directory = false;
    uint64_t created = 0;
    bool readOnly = false;  // opening for writing and deleting fail
    std::string content;
    // Another process holds it open for writing (a copy in progress) and
    // shares deleting: opening it for reading fails with 32, deleting works.
    bool heldForWriting = false;
    // Its short 8.3 name, when it has one: searches match it as well.
    std::wstring shortName;
};

struct Record {
    std::wstring source;
    uint16_t type;
    uint32_t eventId;
    std::wstring text;
};

// A service entry in the SCM database.
struct Service {
    std::wstring binaryPath;
    uint32_t serviceType = 0, startType = 0, errorControl = 0;
    uint32_t currentState = 1;          // stopped
    uint32_t preshutdownTimeoutMs = 0;  // 0: never set
    std::wstring description{};         // empty: never set
    uint32_t failureResetSeconds = 0;
    std::vector<platform::FailureAction> failureActions{};  // empty: never set
    // How long the service takes to stop once asked (on the world's clock):
    // it reads stop-pending until then.
    uint64_t stopTakesMs = 0;
    uint64_t stoppedAtMs = UINT64_MAX;  // when a stop asked for ends it (none asked: never)
    int starts = 0;                     // how often it was started
};

// The account the fake's own process runs under.
constexpr const wchar_t* kOwnAccount = L"S-1-5-18";
// The id of the first tool the fake starts; the next ones count up from it.
constexpr uint32_t kFirstStartedToolId = 9000;

// A process another process started (a tool an earlier process of the
// service left running, or a user's own copy), found by its name or its id.
struct Process {
    uint32_t id = 0;
    std::wstring imagePath;
    uint64_t startedAtMs = 0;            // on the world's wall clock
    uint32_t runsForMs = 0;              // how much longer it runs, counted in the time waited for it
    bool ended = false;                  // ended by endProcess
    bool startUnknown = false;           // its start time cannot be read
    std::wstring account = kOwnAccount;  // its token user; empty: it cannot be read
    bool imageUnknown = false;           // its image file cannot be identified
    // The file its image is, when it is no longer the one at its path (the
    // file was renamed and another written in its place).
    std::optional<platform::FileIdentity> imageFile{};
};

// The values of one event source's key under the Application log.
struct EventSourceKey {
    std::wstring messageFile;
    uint32_t typesSupported = 0;
};

// One key of the registry below HKEY_LOCAL_MACHINE.
struct RegistryKey {
    std::wstring path;  // as it was created
    std::wstring sddl;  // given by createProtectedKey; empty: inherited
    struct Value {
        std::wstring text;
        uint32_t number = 0;
        bool isNumber = false;
        // Any other type (platform::kRegistryTexts with `texts`, or one the
        // service never writes); 0: REG_SZ or REG_DWORD, as isNumber says.
        uint32_t otherType = 0;
        std::vector<std::wstring> texts{};
    };
    // Values by name as written (tests look them up by that name).
    std::map<std::wstring, Value> values;
};

struct World {
    // Set up by tests.
    std::wstring modulePath = L"C:\\Svc\\svc.exe";
    std::map<std::wstring, File> files;  // by full path
    uint32_t maxFileRead = UINT32_MAX;   // a read of a file returns at most this many bytes
    std::deque<ToolRun> toolRuns;        // taken one per start, in order
    bool keepRecords = true;             // false: reportEvent stores nothing
    bool keepLog = true;                 // false: `calls` and `timeline` stay empty (long runs)
    std::map<std::wstring, Service> services;
    // Whether the SCM started this process: the dispatcher then runs the
    // service main and `whileDispatching` (a test's controls) before it returns.
    bool startedByScm = false;
    std::function<void()> whileDispatching;
    // Interface paths present when the service starts, in the order listed.
    std::vector<std::wstring> presentInterfaces;
    // How much longer the tool started last keeps running, counted in the
    // time a shutdown waits for it (0: no tool runs).
    uint32_t toolRunsForMs = 0;
    uint32_t preshutdownTimeoutMs = 180000;
    // Processes of other programs that may be running the tool, or the
    // service's executable; and this process's own id, which never counts.
    std::vector<Process> processes;
    uint32_t ownProcessId = 3996;
    // The clock: moved on by pauses and by time spent waiting for processes.
    // It is the monotonic clock (tickMs); the wall clock (currentTime) is it
    // plus `wallStepMs`, which a test sets to step the wall clock.
    uint64_t clockMs = 0;
    int64_t wallStepMs = 0;
    // The PC's power status: on mains, without a battery, unless a test says otherwise.
    platform::PowerStatus powerStatus{1, 128, 255};
    // Paths that name one file (hard links, other spellings), compared
    // without regard to case: each path to the one it is the same file as.
    // Any other path is a file of its own.
    std::map<std::wstring, std::wstring> sameFiles;
    void sameFile(const std::wstring& path, const std::wstring& as) { sameFiles[path] = as; }
    // The identity a file's path reads as, where a test gives one (Unknown:
    // it cannot be identified); any other path reads as a 128-bit id of its
    // file (as `sameFiles` tells files apart) on its drive's volume.
    std::map<std::wstring, platform::FileIdentity> fileIdentities;
    platform::FileIdentity identityOf(const std::wstring& path) const;
    // Tools started so far, counting from kFirstStartedToolId.
    uint32_t toolsStarted = 0;
    // Called for every pause before it is recorded; a test may block in it to
    // hold the caller inside that pause.
    std::function<void(uint32_t)> onPause;
    // Called at the start of every call that can be made to fail (under the
    // world's lock; it must not wait for the caller's own locks).
    std::function<void(Call)> beforeCall;

    // Observed by tests.
    std::vector<std::wstring> programs;  // the program of every tool started
    std::vector<std::wstring> commands;  // every command line started
    std::vector<std::wstring> deleted;   // every path deleted
    std::vector<Record> records;
    std::vector<uint32_t> pauses;
    std::vector<uint32_t>
        toolWaits;  // every timeout of a wait for processes (a shutdown's, an earlier tool's), in order
    std::vector<uint32_t> signalWaits;     // every timeout of the worker's timed wait, in order
    std::vector<bool> awake;               // every keepSystemAwake request, in order
    std::vector<uint32_t> endedProcesses;  // ids of the processes ended
    // How many device notifications were registered each time the present
    // interfaces were listed.
    std::vector<int> notificationsWhenListed;
    std::vector<std::wstring> timeline;  // starts, pauses, records and registry writes in order
    std::vector<Call> calls;
    std::vector<std::wstring> registeredSources;
    int hangs = 0;        // reads that would have waited for ever
    int badCloses = 0;    // closes of handles that were not open
    int jobsAlive = 0;    // tool jobs not yet released
    int hashesAlive = 0;  // SHA-256 computations not yet released (counted as open handles)
    // Bytes handed out by reads of open files, and bytes hashed: how often a
    // file's bytes were read, and whether a digest covered them.
    uint64_t fileBytesRead = 0;
    uint64_t bytesHashed = 0;
    std::vector<ServiceStatus> statusReports;
    platform::ControlHandlerProc handler = nullptr;  // the registered control handler
    void* handlerContext = nullptr;
    std::vector<std::pair<platform::ThreadProc, void*>> threads;  // started (the fake runs none)
    int notificationsAlive = 0;
    std::vector<std::wstring> threadNames;
    std::vector<Guid> notificationClasses;

    // The registry below HKEY_LOCAL_MACHINE, by path folded to lower case (key
    // names are compared without regard to case).
    std::map<std::wstring, RegistryKey> registry;
    // The key at `path` (compared without regard to case); null when missing.
    RegistryKey* registryKey(const std::wstring& path);
    // The key at `path`, made when missing with every key above it.
    RegistryKey& createRegistryKey(const std::wstring& path);
    // The value `name` of the key at `path` (names compared without regard
    // to case); null when either is missing.
    RegistryKey::Value* registryValue(const std::wstring& path, const std::wstring& name);
    // Sets a value as an administrator or a policy would, of any type: the
    // key (and the keys above it) made when missing.
    void setRegistryValue(const std::wstring& path, const std::wstring& name, RegistryKey::Value value);

    // Event sources' keys by source name.
    std::map<std::wstring, EventSourceKey> eventSourceKeys;

    // The security of files and folders by full path. A path that exists (it
    // is in `files`, is the executable, or a folder above one of them) and has
    // no entry here reads as an administrators-only DACL owned by
    // Administrators; any other path reads as missing (error 2).
    std::map<std::wstring, platform::Dacl> dacls;
    std::map<std::wstring, std::wstring> owners;  // string SIDs
    // Paths that are reparse points: symbolic links in `reparsePoints`, any
    // other kind by its tag in `reparseTags`. Their own entries in `dacls` and
    // `owners` are what reading them gives.
    std::set<std::wstring> reparsePoints;
    std::map<std::wstring, uint32_t> reparseTags;
    // Drive types by root ("E:\", "\\server\share\"); any other drive
    // letter is a local fixed drive, any other root names no drive.
    std::map<std::wstring, uint32_t> driveTypes;
    // Where a path resolves ("\\?\" form); an existing path without an entry
    // resolves to itself.
    std::map<std::wstring, std::wstring> finalPaths;
    // Drive letters of this logon session alone, as subst makes them: "S:" to
    // the folder it stands for ("C:\\Real"). A path on one is the folder's
    // path in every call, and resolves to it; a service, started in another
    // session, would not find it.
    std::map<std::wstring, std::wstring> sessionDrives;
    // `path` with a session drive letter replaced by the folder it stands for.
    std::wstring withoutSessionDrive(const std::wstring& path) const;
    // The local Administrators group as its members are read: as SIDs (level
    // 0) and as names (level 3); and the accounts a name lookup finds.
    std::vector<std::wstring> administratorSids;
    std::vector<std::wstring> administratorNames;
    std::map<std::wstring, std::wstring> accountSids;   // name -> string SID
    std::map<std::wstring, std::wstring> accountNames;  // string SID -> "DOMAIN\name"
    // Gives `path` a DACL whose one entry lets the group `sid` write it (null:
    // an administrators-only DACL, no broad group).
    void setWritableBy(const std::wstring& path, const wchar_t* sid);
    // True when `path` exists as the fake's security calls see it.
    bool exists(const std::wstring& path) const;

    // Makes a call of `call` fail (with `error` where the call reports one):
    // the next one, or the one after `skip` further calls succeeded.
    void failOnce(Call call, uint32_t error = 5, int skip = 0);
    // Makes the call with this index fail: its index in `calls`, counted from
    // the last reset also while `keepLog` is off.
    void failCallNumber(std::size_t index) { failAtIndex = index; }

    std::size_t openHandles() const;
    // Texts of the records, in order.
    std::vector<std::wstring> recordTexts() const;
    void addFile(const std::wstring& path, uint64_t created, bool readOnly = false);
    void addPackage(const std::wstring& path, uint64_t created, std::string content);
    void addDirectory(const std::wstring& path);
    // A process running `imagePath`, started `startedAgoMs` before now, that
    // runs `runsForMs` longer; returns its id.
    uint32_t addProcess(const std::wstring& imagePath, uint64_t startedAgoMs, uint32_t runsForMs);
    // Forgets everything a test set up or observed.
    void reset();

    // ---- used by the fake platform --------------------------------------
    struct Pipe {
        uintptr_t readId = 0, writeId = 0;
        bool readOpen = true, writeOpen = true;
        bool hasTool = false;
        ToolRun run;
        std::size_t chunk = 0, offset = 0;
        void* job = nullptr;
    };
    std::recursive_mutex lock;  // every fake call holds it: the worker and a control thread may call at once
    uintptr_t nextId = 0x100;
    std::map<uintptr_t, Pipe*> pipeEnds;
    std::deque<Pipe> pipes;
    std::map<uintptr_t, std::wstring> openFiles;
    std::map<uintptr_t, std::wstring> serviceHandles;  // "" for the SCM itself
    std::map<uintptr_t, uint32_t> processHandles;      // process ids by handle
    struct Search {
        std::vector<std::wstring> names;
        std::vector<bool> directories;
        std::size_t next = 0;
    };
    std::map<uintptr_t, Search> searches;
    std::map<std::wstring, uintptr_t> sourceHandles;
    struct PendingFailure {
        int skip;
        uint32_t error;
    };
    std::map<Call, std::deque<PendingFailure>> pendingFailures;
    std::size_t failAtIndex = SIZE_MAX;
    std::size_t callCount = 0;  // calls made since the last reset, logged or not

    // Logs the call; true (and the error) when it is to fail.
    bool shouldFail(Call call, uint32_t& error);
    // Moves the clock on; every tool running meanwhile runs that much less.
    void advance(uint64_t ms);
    // The pipe one of whose ends `handle` is; null for any other handle.
    Pipe* pipeOf(void* handle);
    // The entries directly in the folder of `pattern` ("FOLDER\NAME", with *
    // and ? in NAME) whose long or short name matches NAME as the system
    // matches it: without regard to case.
    std::vector<platform::FindData> filesMatching(const std::wstring& pattern) const;
};

World& world();

// SYSTEM and Administrators may do anything, Users read and run; and `sid`,
// when given, may do anything too.
platform::Dacl adminsOnlyDaclPlus(const wchar_t* sid);

// Whether a process of another program still runs.
bool isRunning(const Process& process);

// A registry path as the world's map keys it: folded to lower case.
std::wstring foldedRegistryPath(std::wstring path);

// Every fake call holds the world's lock for its whole length.
using Guard = std::lock_guard<std::recursive_mutex>;

// The fake's handles are numbers dressed as handles.
// NOLINTNEXTLINE(performance-no-int-to-ptr): they are meant to be
inline void* asHandle(uintptr_t id) { return reinterpret_cast<void*>(id); }
inline uintptr_t asId(void* handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace fake
