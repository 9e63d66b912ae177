// Every way a run ends, told apart by what the run saw: the folder rule, the
// package choice, the last tool run (not made, not started, read) and its result.
#include "engine/run_answer.h"

namespace {

const wchar_t* notStarted(ParseMode pass) {
    switch (pass) {
        case ParseMode::Listing:
            break;
        case ParseMode::Detach:
            return L"detach failed: dfu-util.exe did not start";
        case ParseMode::Download:
            return L"download failed: dfu-util.exe did not start";
    }
    return L"listing failed: dfu-util.exe did not start";
}

}  // namespace

RunAnswer runAnswer(const UpdateDevice& run, DevStatus result) {
    if (run.refused) return {kRefusedResult, L"refused by the folder rule"};
    if (result == NoPackage) return {NoPackage, L"no usable package"};
    switch (run.lastToolOutcome) {
        case ToolOutcome::NoPipe:
            return {Unavailable, L"no pipe for dfu-util.exe"};
        case ToolOutcome::NotStarted:
            if (run.stopBeforeStart) return {kStoppedResult, L"stopped before dfu-util.exe started"};
            return {Failed, notStarted(run.lastToolPass)};
        case ToolOutcome::ListingStale:  // only the second one ends a run
            return {Unavailable, L"an earlier dfu-util.exe ran again"};
        case ToolOutcome::Read:
            break;
    }
    switch (result) {
        case NoPackage:
        case Unavailable:
            break;
        case DeviceListed:
            return {DeviceListed, L"listed"};
        case DetachRequested:
            return {DetachRequested, L"detach requested"};
        case Done:
            return {Done, L"download done"};
        case Failed:
            return {Failed, L"download failed"};
        case UpToDate:
            return {UpToDate, L"up to date"};
    }
    if (run.lastToolPass == ParseMode::Download) return {Unavailable, L"download gave no result"};
    if (run.lastToolCut) return {Unavailable, L"listing cut: dfu-util.exe hung and was ended"};
    return {Unavailable, L"no device found"};
}
