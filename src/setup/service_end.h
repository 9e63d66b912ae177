// The end of a stopped service's process, before its entry goes. Every stop
// of the service ends with its attempt to install itself, which the existing
// entry refuses (1073); were the entry deleted first, that attempt would make
// it again, for an executable about to be removed. So the entry goes only
// once no process of the service's executable runs.
#pragma once

#include "setup/layer.h"

#include <cstdint>
#include <string>
#include <vector>

// How long a stopped service's process may take to write its last records,
// try its install and end.
constexpr uint32_t kServiceEndWaitMs = 30000;
// How long a process that was ended may take to be gone.
constexpr uint32_t kEndedProcessWaitMs = 5000;
// How long a service asked to stop may take to report it, and how often it is
// asked meanwhile.
constexpr uint32_t kServiceStopWaitMs = 30000;
constexpr uint32_t kStopPollMs = 250;
// The exit code a stopped service's process is ended with: the one its
// refused install would have ended it with.
constexpr uint32_t kEndedServiceExitCode = 0xFFFFFFFF;

struct ServiceEnd {
    enum class Outcome {
        Ended,        // no process of the executable runs: none ran, or each has ended
        StillRuns,    // `processId` still runs (after the wait and, when asked, being ended)
        DoesNotStop,  // the service was asked to stop and did not report it in time
        Failed,       // `call` failed with `error`: nothing is known
    };
    Outcome outcome = Outcome::Ended;
    uint32_t processId = 0;
    const wchar_t* call = nullptr;
    uint32_t error = 0;
    std::vector<uint32_t> waitedFor;  // the processes found running, waited for
    std::vector<uint32_t> ended;      // those ended once the wait was spent
};

// Waits up to kServiceEndWaitMs for every process other than this one that
// runs `executable` to end. With `endThem`, one that still runs is then ended
// (a stopped service's process has only its install attempt left, and the
// tools it started run on) and given kEndedProcessWaitMs to be gone.
ServiceEnd awaitServiceEnd(const std::wstring& executable, bool endThem);

// For the MSI, before the entry of `serviceName` goes (the old version's
// removal in an upgrade, DeleteServices in an uninstall): stops the service
// when it runs, waiting up to kServiceStopWaitMs for it to report stopped,
// then awaits the end of its executable's processes, ending one that outlasts
// the wait. Without such an entry nothing is done (Ended).
ServiceEnd endInstalledService(const wchar_t* serviceName);
