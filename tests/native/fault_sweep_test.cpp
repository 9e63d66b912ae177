// A whole update as the worker runs it (the detach run, then the download run),
// with each of its platform calls failing in turn: every failure ends its run
// in one of the run's known ways (a device left in DFU mode to be tried again
// later), leaves nothing open or running, and the next arrival is served as
// usual.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "arrival/arrival.h"
#include "device_arrival.h"
#include "dfu_package.h"
#include "listing_fixture.h"
#include "transcripts.h"

namespace {

using fake::Call;

const std::wstring kEngine = L"Z48UpgradeProcess";
const std::wstring kNewest = L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu";
const std::wstring kOlder = L"C:\\Svc\\orvo-vantorz48-1.1.0.dfu";
const std::wstring kListing = L"\"C:\\Svc\\dfu-util.exe\" -l";
const std::wstring kDetachRecord =
    L"doCmd updev.mode 0 cmdline is \"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -c 1 -e -f "
    L"-P, sleep 50000";

// How a run ended: its last engine record, every pause it asked for, the
// package version it aimed at (where it got that far), and whether it left the
// device in DFU mode needing the package, to be tried again.
struct Ending {
    std::wstring last;
    std::vector<uint32_t> pauses;
    std::wstring target = L"1.2.0";
    bool retried = false;
};

// The two runs of an update without any failure.
const Ending kDetached{kDetachRecord, {100, 5000, 100, 3000}};
// The download's output is read during its fixed pause; the rest of the
// pause follows.
const Ending kDownloaded{L"doUpgrade finished, devStatus is 4", {100, 100, 100, 199800}};

// Either run.
const Ending kNoPackage{L"initUpgradeInfo failed", {}};
const Ending kListingPipeMissing{L"get targetVersion is 1.2.0!", {}};  // returns without a record
const Ending kListingNotStarted{L"CreateProcess failed, error code is 5", {}};
const Ending kListingUnread{L"no device found", {}};
const Ending kUpgradePipeMissing{L"starting doUpgrade ", {100}};  // returns without a record
// The detach run: it reports the detach asked for even when the tool never ran.
const Ending kDetachedToOlder{kDetachRecord, {100, 5000, 100, 3000}, L"1.1.0"};
const Ending kOlderPassedOver = kDetached;  // with one record more
const Ending kDetachPipeMissing{L"enter doDevDetach ", {100, 3000}};
const Ending kDetachNotStarted{L"CreateProcess failed, error code is 5", {100, 3000}};
const Ending kDetachUnread{kDetachRecord, {100, 5000, 3000}};
// The download run: a device left in DFU mode is tried again later.
const Ending kDownloadPipeMissing{L"starting doUpgrade ", {100}, L"1.2.0", true};
const Ending kDownloadNotStarted{L"CreateProcess failed, error code is 5", {100}, L"1.2.0", true};
const Ending kDownloadUnread{L"doUpgrade finished, devStatus is 7", {100, 200000}, L"1.2.0", true};
const Ending kDownloadCut{L"doUpgrade finished, devStatus is 5", {100, 100, 199900}, L"1.2.0", true};

// The folder rule's calls at the start of each run, before anything in the
// folder is opened: without the executable's path, or without the permissions
// of its folder, the root above it, where the folder resolves, its drive's
// type, the executable, the tool or the folder's libraries, the run ends with
// the refusal as its only record.
Ending unreadable(const std::wstring& path) {
    return {L"refused: error code 5 reading the permissions of " + path, {}};
}
const Ending kRefusedNoPath{L"refused: no folder in the executable path ", {}};
const Ending kRefusedFolder = unreadable(L"C:\\Svc");
const Ending kRefusedRoot = unreadable(L"C:\\");
const Ending kRefusedExecutable = unreadable(L"C:\\Svc\\svc.exe");
const Ending kRefusedTool = unreadable(L"C:\\Svc\\dfu-util.exe");
const Ending kRefusedLibraries = unreadable(L"C:\\Svc\\*.dll");
const Ending kRefusedDrive{L"refused: C:\\Svc is not on a local fixed drive", {}};

// One platform call of the update in the order it is made, and what its
// failure does. No ending: the update goes on as if nothing had failed (a
// failed record is only missing from the log).
struct Step {
    Call call;
    const char* what;
    const Ending* ending = nullptr;
    const wchar_t* added = nullptr;  // no ending, but this record is written where the call failed
    EventType addedType = EventType::Error;
    bool replaces = false;          // the added record stands in place of the one the call would have led to
    const wchar_t* lost = nullptr;  // a later record (its beginning) that goes missing
};

// Without the list of running tools no tool starts: whether one still writes
// the device cannot be seen.
const wchar_t kToolsUnlisted[] =
    L"list running dfu-util.exe failed with error code: 5; dfu-util.exe not started";
const Ending kListingUnlisted{kToolsUnlisted, {}};
const Ending kDetachUnlisted{kToolsUnlisted, {100, 3000}};
const Ending kDownloadUnlisted{kToolsUnlisted, {100}, L"1.2.0", true};
// The run's answer and the device's record in the registry, written as soon
// as a tool's result is known, are only missing: the run's result is made.
const wchar_t kAnswerNotWritten[] = L"run result not written to the registry, error code is 5";
const wchar_t kRecordNotWritten[] = L"device record not written to the registry, error code is 5";
const wchar_t kOldRecordsKept[] = L"old device record not removed from the registry, error code is 5";
const std::vector<Step> kRecordSteps = {
    {Call::WriteRegistryValues, "the run's answer", nullptr, kAnswerNotWritten, EventType::Warning},
    {Call::CreateProtectedKey, "devices' key", nullptr, kRecordNotWritten, EventType::Warning},
    {Call::WriteRegistryValues, "the device's record", nullptr, kRecordNotWritten, EventType::Warning},
    {Call::ListRegistrySubkeys, "the records kept", nullptr, kOldRecordsKept, EventType::Warning},
};
// What the device's record says of its last download, read after each
// listing: without it the run goes on as for a device never written.
const wchar_t kRecordNotRead[] = L"device record not read from the registry, error code is 5";
// A power status that cannot be read never holds a detach: the record says so.
const wchar_t kPowerUnread[] =
    L"device SIM0001 is not held: the PC's power status cannot be read, error code is 5";
// The download reported done is remembered for the device's next listing,
// which checks it: without it that check's record goes missing.
const wchar_t kTook[] = L"device SIM0001 took package ";

std::vector<Step> joined(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const std::vector<Step>& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

const std::vector<Step> kRuleSteps = {
    {Call::GetModuleFileName, "executable path for the rule", &kRefusedNoPath},
    {Call::ReadSecurity, "folder's permissions", &kRefusedFolder},
    {Call::ReadSecurity, "root's permissions", &kRefusedRoot},
    {Call::GetFinalPathName, "where the folder resolves", &kRefusedFolder},
    {Call::DriveType, "the folder's drive", &kRefusedDrive},
    {Call::ReadSecurity, "executable's permissions", &kRefusedExecutable},
    {Call::ReadSecurity, "tool's permissions", &kRefusedTool},
    {Call::FindFiles, "the folder's libraries", &kRefusedLibraries},
};

// The listing's tool run, the same in each run once its package is chosen:
// without its pipe, the list of running tools, its start or its output, the
// run ends before anything is asked of the device. Then what it found is
// reviewed and recorded.
const std::vector<Step> kListingSteps = joined(
    {{
         {Call::CreatePipe, "listing pipe", &kListingPipeMissing},
         {Call::ReportEvent, "listing command"},
         {Call::FindToolProcesses, "tools still running", &kListingUnlisted},
         {Call::StartTool, "start the listing", &kListingNotStarted},
         {Call::CloseHandle, "close the listing's write end"},
         {Call::ReadFile, "read the listing", &kListingUnread},
         {Call::ReadFile, "listing's end"},
         {Call::ReportEvent, "device and target versions"},
         {Call::CloseHandle, "close the listing's read end"},
         {Call::ReadRegistryText, "the device's last download", nullptr, kRecordNotRead, EventType::Warning},
     },
     kRecordSteps});

// Each run's calls after the rule's: its package's choice, then (after the
// listing's) its own.
const std::vector<Step> kDetachPackages = {
    {Call::ReportEvent, "enter initDfuDevList"},
    {Call::GetModuleFileName, "executable path", &kNoPackage},
    {Call::FindFirstFile, "package search", &kNoPackage},
    {Call::FindNextFile, "second package", &kDetachedToOlder},  // the next run deletes the older one
    {Call::FindNextFile, "end of the search"},
    // A package whose checks fail is passed over (one record more) and kept
    // until a run can check it: the older one is deleted by the next run, the
    // newest one is chosen again by it.
    {Call::ReadSecurity, "older package's permissions", &kOlderPassedOver},
    {Call::OpenFile, "open the older package", &kOlderPassedOver},
    {Call::GetCreationTime, "older package's time", &kOlderPassedOver},
    {Call::GetFileSize, "older package's size", &kOlderPassedOver},
    {Call::ReadFileAt, "older package's suffix", &kOlderPassedOver},
    {Call::ReadFileAt, "older package's bytes for the CRC", &kOlderPassedOver},
    {Call::ReadSecurity, "newest package's permissions", &kDetachedToOlder},
    {Call::OpenFile, "open the newest package", &kDetachedToOlder},
    {Call::GetCreationTime, "newest package's time", &kDetachedToOlder},
    {Call::GetFileSize, "newest package's size", &kDetachedToOlder},
    {Call::ReadFileAt, "newest package's suffix", &kDetachedToOlder},
    {Call::ReadFileAt, "newest package's bytes for the CRC", &kDetachedToOlder},
    {Call::ReportEvent, "target version"},
    {Call::CloseHandle, "close the older package to delete it"},
    {Call::DeleteFile, "delete the older package"},  // the next run deletes it
};
// Each run's doUpgrade, before its detach or download.
std::vector<Step> upgradeStart(const Ending* pipeMissing) {
    return {
        {Call::ReportEvent, "enter doUpgrade"},
        {Call::ReportEvent, "starting doUpgrade"},
        {Call::CreatePipe, "doUpgrade's pipe", pipeMissing},
        {Call::CloseHandle, "release doUpgrade's write end"},
        {Call::CloseHandle, "release doUpgrade's read end"},
    };
}
const std::vector<Step> kDetachRun =
    joined({upgradeStart(&kUpgradePipeMissing),
            {
                {Call::ReadPowerStatus, "the power status", nullptr, kPowerUnread, EventType::Warning, true},
                {Call::ReportEvent, "not held: mains"},
                {Call::ReportEvent, "enter doDevDetach"},
                {Call::CreatePipe, "detach pipe", &kDetachPipeMissing},
                {Call::ReportEvent, "detach command"},
                {Call::FindToolProcesses, "tools still running", &kDetachUnlisted},
                {Call::StartTool, "start the detach", &kDetachNotStarted},
                {Call::CloseHandle, "close the detach's write end"},
                {Call::ReadFile, "read the detach transcript", &kDetachUnread},
                {Call::ReadFile, "detach transcript's end"},
                {Call::CloseHandle, "close the detach's read end"},
            },
            kRecordSteps,
            {
                // Nothing changed since: the run's end writes nothing more.
                {Call::CloseHandle, "close the chosen package with the run's record"},
            }});
const std::vector<Step> kDownloadPackages = {
    {Call::ReportEvent, "enter initDfuDevList"},
    {Call::GetModuleFileName, "executable path", &kNoPackage},
    {Call::FindFirstFile, "package search", &kNoPackage},
    {Call::FindNextFile, "end of the search"},
    {Call::ReadSecurity, "package's permissions", &kNoPackage},
    {Call::OpenFile, "open the package", &kNoPackage},
    {Call::GetCreationTime, "package's time", &kNoPackage},
    {Call::GetFileSize, "package's size", &kNoPackage},
    {Call::ReadFileAt, "package's suffix", &kNoPackage},
    {Call::ReadFileAt, "package's bytes for the CRC", &kNoPackage},
    {Call::ReportEvent, "target version"},
};
const std::vector<Step> kDownloadRun =
    joined({upgradeStart(&kDownloadPipeMissing),
            {
                {Call::ReadPowerStatus, "the power status (a DFU-mode device is never held)"},
                {Call::CreatePipe, "download pipe", &kDownloadPipeMissing},
                {Call::ReportEvent, "download command"},
                {Call::FindToolProcesses, "tools still running", &kDownloadUnlisted},
                {Call::StartTool, "start the download", &kDownloadNotStarted},
                {Call::ReportEvent, "doCmd enter sleep"},
                {Call::CloseHandle, "close the download's write end"},
                {Call::ReadFile, "read the transcript's first part", &kDownloadUnread},
                {Call::ReadFile, "read the transcript's last part", &kDownloadCut},
                {Call::ReadFile, "transcript's end"},
                {Call::CloseHandle, "close the download's read end"},
                // The result is kept before the rest of the pause: the download for the
                // device's next listing, then the run's answer and the device's record.
                {Call::ReadRegistryText, "an earlier download of the package"},
                {Call::CreateProtectedKey, "devices' key for the download", nullptr, kRecordNotWritten,
                 EventType::Warning, false, kTook},
                {Call::WriteRegistryValues, "the download for the next listing", nullptr, kRecordNotWritten,
                 EventType::Warning, false, kTook},
            },
            kRecordSteps,
            {
                {Call::ReportEvent, "doCmd end sleep"},
                {Call::ReportEvent, "doUpgrade finished"},
                {Call::CloseHandle, "close the chosen package with the run's record"},
            }});

// The calls of the whole update: each run writes its arrival's record, then
// makes the rule's calls, chooses its package, lists, then makes its own.
void addRun(std::vector<Step>& steps, const std::vector<Step>& packages, const std::vector<Step>& own) {
    steps.push_back({Call::ReportEvent, "arrival record"});
    steps.insert(steps.end(), kRuleSteps.begin(), kRuleSteps.end());
    steps.insert(steps.end(), packages.begin(), packages.end());
    steps.insert(steps.end(), kListingSteps.begin(), kListingSteps.end());
    steps.insert(steps.end(), own.begin(), own.end());
}
std::vector<Step> updateSteps() {
    std::vector<Step> steps;
    addRun(steps, kDetachPackages, kDetachRun);
    addRun(steps, kDownloadPackages, kDownloadRun);
    return steps;
}
const std::vector<Step> kSteps = updateSteps();
const std::size_t kDetachRunCalls =
    1 + kRuleSteps.size() + kDetachPackages.size() + kListingSteps.size() + kDetachRun.size();

// Every way a run of this device can end, from the engine and package code:
// the last record the run writes (a silent return leaves the one before it).
// A detach transcript without device lines adds no record after the command.
const wchar_t* const kRunEndings[] = {
    L"initUpgradeInfo failed",                // no usable package (after a record for each passed over)
    L"get targetVersion is ",                 // listing pipe not made
    L"CreateProcess failed, error code is ",  // listing, detach or download not started
    L"no device found",
    L"return for latest build!",
    L"starting doUpgrade ",             // doUpgrade's pipe not made
    L"enter doDevDetach ",              // detach pipe not made
    L"doCmd updev.mode 0 cmdline is ",  // detach asked
    L"doUpgrade finished, devStatus is ",
    L"dfu-util.exe did not exit within ",  // the bound ended the tool
    L"refused: ",                          // the tool's folder may be changed by anyone, or unreadable
    L"stop requested: dfu-util.exe not started",
    L"list running dfu-util.exe failed with error code: ",  // whether a tool still runs is not known
    L"waited for an earlier dfu-util.exe again: the run ends",
};

bool isRunEnding(const std::wstring& last) {
    for (const wchar_t* ending : kRunEndings) {
        if (last.compare(0, std::wcslen(ending), ending) != 0) continue;
        if (last.rfind(L"doUpgrade finished", 0) == 0) {
            // Only the transcript's parser sets it: done, failed, or left unavailable.
            std::wstring code = last.substr(std::wcslen(ending));
            return code == L"4" || code == L"5" || code == L"7";
        }
        return true;
    }
    return false;
}

// What one run left behind.
struct RunLog {
    std::vector<std::wstring> engine;  // texts of the engine's records, but its retry's
    std::vector<uint32_t> pauses;
    std::vector<std::wstring> commands;
    bool retried = false;  // it left the device to be tried again

    std::wstring last() const { return engine.empty() ? std::wstring() : engine.back(); }
    std::wstring target() const {
        static const std::wstring prefix = L"get targetVersion is ";
        for (const std::wstring& text : engine) {
            if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size(), text.size() - prefix.size() - 1);
        }
        return {};
    }
};

struct Record {
    std::wstring source;
    uint16_t type;
    std::wstring text;
    bool operator==(const Record& other) const {
        return source == other.source && type == other.type && text == other.text;
    }
    friend void PrintTo(const Record& record, std::ostream* out) {
        *out << testing::PrintToString(record.source) << " " << record.type << " "
             << testing::PrintToString(record.text);
    }
};

// The detach run, the download run and the next arrival's run.
struct Update {
    RunLog runs[3];
    std::vector<Call> calls;  // of the detach and download runs
    std::vector<Record> records;
    std::vector<std::wstring> packages;  // left beside the executable
    std::size_t openHandles = 0;
    int hangs = 0, badCloses = 0, jobsAlive = 0;
    bool allQueuedServed = true;
};

class FaultSweepTest : public ListingTest {
protected:
    // Runs the whole update and the next arrival on one context, with the
    // call of that index failing.
    static Update update(std::size_t failingCall = SIZE_MAX) {
        fake::World& w = world();
        w.reset();
        w.addPackage(kOlder, 50, withDfuSuffix("older image"));
        w.addPackage(kNewest, 100, withDfuSuffix("newest image"));
        w.failCallNumber(failingCall);
        ServiceContext context;
        Update result;
        result.runs[0] = serve(context, kRuntimeArrival, {{kRuntimeOlder}, {kDetachTranscript}}, result);
        result.runs[1] = serve(context, kDfuArrival, {{kDfuOlder}, {kDownloadStart, kDownloadEnd}}, result);
        result.calls = w.calls;
        result.runs[2] = serve(context, kRuntimeArrival, {{kRuntimeCurrent}}, result);
        for (const fake::Record& record : w.records) {
            result.records.push_back({record.source, record.type, record.text});
        }
        for (const auto& [path, file] : w.files) result.packages.push_back(path);
        result.openHandles = w.openHandles();
        result.hangs = w.hangs;
        result.badCloses = w.badCloses;
        result.jobsAlive = w.jobsAlive;
        return result;
    }

    // One arrival through the control handler's path, served by the worker's
    // step, with the tool printing `outputs` at its starts in this run.
    static RunLog serve(ServiceContext& context, const std::wstring& name,
                        std::vector<std::vector<std::string>> outputs, Update& update) {
        fake::World& w = world();
        w.toolRuns.clear();  // a start that a failure skipped must not feed the next run
        for (auto& output : outputs) toolPrints(output);
        std::size_t records = w.records.size(), pauses = w.pauses.size(), commands = w.commands.size();
        onDeviceArrival(Arrival(name).data(), &context);
        if (context.updateQueue.size() != 1) {  // the worker would wait for ever
            update.allQueuedServed = false;
            return {};
        }
        serveNextRequest(context);
        update.allQueuedServed = update.allQueuedServed && context.updateQueue.empty();
        RunLog run;
        for (std::size_t i = records; i < w.records.size(); ++i) {
            if (w.records[i].source != kEngine) continue;
            if (w.records[i].text.rfind(L"device SIM0001 is left in DFU mode", 0) == 0) {
                run.retried = true;
            } else {
                run.engine.push_back(w.records[i].text);
            }
        }
        run.pauses.assign(w.pauses.begin() + pauses, w.pauses.end());
        run.commands.assign(w.commands.begin() + commands, w.commands.end());
        return run;
    }

    static void expectEnding(const RunLog& run, const Ending& ending) {
        EXPECT_EQ(run.last(), ending.last);
        EXPECT_EQ(run.pauses, ending.pauses);
        EXPECT_EQ(run.retried, ending.retried);
        if (!run.target().empty()) {
            EXPECT_EQ(run.target(), ending.target);
        }
    }
};

TEST_F(FaultSweepTest, WholeUpdateWithoutFailure) {
    Update clean = update();
    expectEnding(clean.runs[0], kDetached);
    expectEnding(clean.runs[1], kDownloaded);
    EXPECT_EQ(clean.runs[1].commands,
              (Texts{kListing, L"\"C:\\Svc\\dfu-util.exe\" -d 7c3b:51a0,7c3b:51a1 -S SIM0001 -D \"" + kNewest +
                                   L"\" -f -P"}));
    EXPECT_EQ(clean.runs[2].last(), L"return for latest build!");
    // The device's return checks the download: it took the package.
    const Texts& returned = clean.runs[2].engine;
    EXPECT_EQ(std::count_if(returned.begin(), returned.end(),
                            [](const std::wstring& text) { return text.rfind(kTook, 0) == 0; }),
              1);
    EXPECT_EQ(clean.packages, Texts{kNewest});
    EXPECT_EQ(world().deleted, Texts{kOlder});
    // The table below follows the update's calls one by one.
    ASSERT_EQ(clean.calls.size(), kSteps.size());
    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        EXPECT_EQ(clean.calls[i], kSteps[i].call) << "call " << i << " (" << kSteps[i].what << ")";
    }
}

TEST_F(FaultSweepTest, EachFailingCallEndsItsRunInAKnownWayAndTheNextArrivalIsServed) {
    const Update clean = update();
    ASSERT_EQ(clean.calls.size(), kSteps.size());
    std::size_t recordsBefore = 0;  // records the update made before the failing call

    for (std::size_t i = 0; i < clean.calls.size(); ++i) {
        const Step& step = kSteps[i];
        const std::size_t run = i < kDetachRunCalls ? 0 : 1;
        SCOPED_TRACE(testing::Message() << "failing call " << i << " in the "
                                        << (run == 0 ? "detach" : "download") << " run: " << step.what);
        Update failed = update(i);

        // Nothing left open or running, and every queued arrival served.
        EXPECT_EQ(failed.openHandles, 0u);
        EXPECT_EQ(failed.hangs, 0);
        EXPECT_EQ(failed.badCloses, 0);
        EXPECT_EQ(failed.jobsAlive, 0);
        EXPECT_TRUE(failed.allQueuedServed);

        // The next arrival lists the device and finds it up to date.
        EXPECT_EQ(failed.runs[2].commands, Texts{kListing});
        EXPECT_EQ(failed.runs[2].last(), L"return for latest build!");
        EXPECT_EQ(failed.runs[2].pauses, std::vector<uint32_t>{100});
        // No failure loses the newest package: what a run could not check it keeps.
        EXPECT_EQ(failed.packages, Texts{kNewest});

        if (step.ending == nullptr) {
            // Absorbed: the same records, pauses and tool runs; a failed
            // record only goes missing, its run's result unchanged.
            std::vector<Record> expected = clean.records;
            if (step.call == Call::ReportEvent || step.replaces)
                expected.erase(expected.begin() + recordsBefore);
            if (step.lost != nullptr) {
                auto lost = std::find_if(expected.begin() + recordsBefore, expected.end(),
                                         [&](const Record& r) { return r.text.rfind(step.lost, 0) == 0; });
                ASSERT_NE(lost, expected.end()) << "no record lost";
                expected.erase(lost);
            }
            if (step.added != nullptr) {
                expected.insert(expected.begin() + recordsBefore,
                                Record{kEngine, code(step.addedType), step.added});
            }
            EXPECT_EQ(failed.records, expected);
            for (std::size_t r = 0; r < 3; ++r) {
                EXPECT_EQ(failed.runs[r].pauses, clean.runs[r].pauses) << "run " << r;
                EXPECT_EQ(failed.runs[r].commands, clean.runs[r].commands) << "run " << r;
            }
        } else {
            for (std::size_t r = 0; r < 3; ++r) {
                EXPECT_TRUE(isRunEnding(failed.runs[r].last())) << "run " << r << ": " << failed.runs[r].last();
            }
            expectEnding(failed.runs[run], *step.ending);
            // The other run of the update ends as it does without the failure.
            const RunLog& other = failed.runs[1 - run];
            EXPECT_EQ(other.last(), clean.runs[1 - run].last());
            EXPECT_EQ(other.pauses, clean.runs[1 - run].pauses);
        }
        if (step.call == Call::ReportEvent) ++recordsBefore;
    }
}

}  // namespace
