// Every way a run ends, told apart by what the run saw: the folder rule, the
// package choice, the last tool run (not made, not started, read), its result,
// and what the listing learnt of the devices it did not act on.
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

// A run that acted on no device: a device whose version is unknown says more
// than "up to date", and so does one that took the package written into it.
RunAnswer nothingToDo(const UpdateDevice& run) {
    for (DevStatus note : {VersionUnknown, Updated}) {
        for (std::size_t i = run.listingFrom; i < run.listedDevices.size(); ++i) {
            if (run.listedDevices[i].note == note) return noteAnswer(note);
        }
    }
    return {UpToDate, L"up to date"};
}

}  // namespace

RunAnswer noteAnswer(DevStatus note) {
    switch (note) {
        case Updated:
            return {Updated, L"updated: it took the package written into it"};
        case VersionUnknown:
            return {VersionUnknown, L"version unknown: dfu-util.exe printed none"};
        case NotTaken:
            return {NotTaken, L"package not taken: not written into it again"};
        default:
            break;
    }
    return {LeftInBootloader, L"left in its bootloader: the package is not written into it again"};
}

RunAnswer runAnswer(const UpdateDevice& run, DevStatus result) {
    if (run.refused) return {RunRefused, L"refused by the folder rule"};
    if (result == NoPackage) return {NoPackage, L"no usable package"};
    switch (run.lastToolOutcome) {
        case ToolOutcome::NoPipe:
            return {Unavailable, L"no pipe for dfu-util.exe"};
        case ToolOutcome::NotStarted:
            if (run.stopBeforeStart) return {RunStopped, L"stopped before dfu-util.exe started"};
            return {Failed, notStarted(run.lastToolPass)};
        case ToolOutcome::ListingStale:  // only the second one ends a run
            return {Unavailable, L"an earlier dfu-util.exe ran again"};
        case ToolOutcome::Read:
            break;
    }
    switch (result) {
        case DeviceListed:
            return {DeviceListed, L"listed"};
        case DetachRequested:
            return {DetachRequested, L"detach requested"};
        case Done:
            return {Done, L"download done"};
        case Failed:
            return {Failed, L"download failed"};
        case UpToDate:
            return nothingToDo(run);
        case Held:
            return {Held, run.heldAs != nullptr ? run.heldAs : L"held"};
        case Updated:
        case VersionUnknown:
        case NotTaken:
        case LeftInBootloader:
            return noteAnswer(result);
        case NoPackage:
        case Unavailable:
        case RunRefused:
        case RunStopped:
            break;
    }
    if (run.lastToolPass == ParseMode::Download) return {Unavailable, L"download gave no result"};
    if (run.lastToolCut) return {Unavailable, L"listing cut: dfu-util.exe hung and was ended"};
    return {Unavailable, L"no device found"};
}
