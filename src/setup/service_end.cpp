/*
 * Stops an installed service and then makes sure the processes of its executable have exited.
 * endInstalledService looks up the entry's executable, sends a stop, and polls the status until it
 * reads stopped or kServiceStopWaitMs passes. awaitServiceEnd then snapshots the executable's
 * processes and waits up to kServiceEndWaitMs. If allowed, it terminates those still running and
 * waits again. Every failure comes back as a ServiceEnd naming the failing call and its error
 * code.
 */
#include "setup/service_end.h"

#include "names/service_codes.h"
#include "platform/platform.h"
#include "tool/tool_processes.h"
#include "trust/existing_install.h"

namespace {

// The handles are borrowed through get(), so they stay valid only while `processes` lives.
std::vector<platform::Handle> handlesOf(const std::vector<ToolProcess>& processes) {
    std::vector<platform::Handle> handles;
    handles.reserve(processes.size());
    for (const ToolProcess& process : processes) handles.push_back(process.process.get());
    return handles;
}

// The first of `processes` that still runs; 0 when none does.
uint32_t stillRunning(const std::vector<ToolProcess>& processes) {
    // A zero-timeout wait per process: a wait that fails counts as still running, since only Ended
    // skips it.
    for (const ToolProcess& process : processes) {
        if (platform::waitForProcesses({process.process.get()}, 0) != platform::WaitResult::Ended)
            return process.id;
    }
    return 0;
}

ServiceEnd failed(const wchar_t* call, uint32_t error) {
    ServiceEnd end;
    end.outcome = ServiceEnd::Outcome::Failed;
    end.call = call;
    end.error = error;
    return end;
}

// Asks the service to stop and waits for it to say it has.
ServiceEnd stop(platform::Handle service) {
    ServiceStatus status{};
    if (uint32_t error = platform::queryServiceStatus(service, status))
        return failed(L"QueryServiceStatus", error);
    // An already stopped service gets no stop control at all.
    if (status.currentState == kServiceStopped) return {};
    uint32_t error = platform::sendStopControl(service);
    // Not-active is accepted because the service may have stopped between the query and the
    // control.
    if (error != 0 && error != kErrorServiceNotActive) return failed(L"ControlService", error);
    const uint64_t start = platform::tickMs();
    for (;;) {
        if ((error = platform::queryServiceStatus(service, status)) != 0)
            return failed(L"QueryServiceStatus", error);
        if (status.currentState == kServiceStopped) return {};
        // The time is checked after each query, so a stop seen on the last poll still counts. For
        // example, with a 3000 ms limit polled every 500 ms, there are about seven queries before
        // DoesNotStop.
        if (platform::tickMs() - start >= kServiceStopWaitMs) {
            ServiceEnd end;
            end.outcome = ServiceEnd::Outcome::DoesNotStop;
            return end;
        }
        platform::sleepMs(kStopPollMs);
    }
}

}  // namespace

ServiceEnd awaitServiceEnd(const std::wstring& executable, bool endThem) {
    std::vector<ToolProcess> processes;
    if (uint32_t error = findProcessesOf(executable, processes))
        return failed(L"CreateToolhelp32Snapshot", error);
    ServiceEnd end;
    // Every process found is listed, including those that exit during the wait.
    for (const ToolProcess& process : processes) end.waitedFor.push_back(process.id);
    platform::WaitResult waited = platform::waitForProcesses(handlesOf(processes), kServiceEndWaitMs);
    // The wait result carries no code, so the error is reported as 0.
    if (waited == platform::WaitResult::Failed) return failed(L"WaitForMultipleObjects", 0);
    if (waited == platform::WaitResult::Ended) return end;
    if (endThem) {
        for (const ToolProcess& process : processes) {
            // Processes that have already exited are skipped, so only live ones are terminated.
            if (platform::waitForProcesses({process.process.get()}, 0) == platform::WaitResult::Ended) continue;
            // One that cannot be ended is still found running below.
            if (platform::endProcess(process.process.get(), kEndedServiceExitCode) == 0)
                end.ended.push_back(process.id);
        }
        // The second wait runs only after the terminations and decides whether this still counts
        // as success.
        if (platform::waitForProcesses(handlesOf(processes), kEndedProcessWaitMs) ==
            platform::WaitResult::Ended)
            return end;
    }
    end.outcome = ServiceEnd::Outcome::StillRuns;
    // This can be 0 if every process exited between the failed wait and this check.
    end.processId = stillRunning(processes);
    return end;
}

ServiceEnd endInstalledService(const wchar_t* serviceName) {
    std::wstring executable;
    ReadFailure failure;
    if (installedExecutable(serviceName, executable, &failure) != 0) return failed(failure.call, failure.error);
    // An empty path means no installed entry, so there is nothing to stop.
    if (executable.empty()) return {};  // nothing installed
    platform::UniqueService scm, service;
    if (uint32_t error = platform::openSCManager(kScManagerConnect, scm))
        return failed(L"OpenSCManagerW", error);
    uint32_t error = platform::openService(scm.get(), serviceName, kServiceStop | kServiceQueryStatus, service);
    // The entry was removed after its executable was read.
    if (error == kErrorServiceDoesNotExist) return {};  // removed meanwhile
    if (error != 0) return failed(L"OpenServiceW", error);
    ServiceEnd stopped = stop(service.get());
    // A stop that failed or timed out is returned as it is. The process wait follows only after a
    // stopped state, since a process can outlive it.
    if (stopped.outcome != ServiceEnd::Outcome::Ended) return stopped;
    // Passing true lets lingering processes be terminated.
    return awaitServiceEnd(executable, true);
}
