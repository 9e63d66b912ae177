// Whole runs under the fleet's policy, one table of policies x packages x
// devices: what the tool is asked (listing, detach, download and of which
// package), the policy's records (never an error), each device's LastResult,
// the machine's answer, and which packages are kept or deleted. A paused
// device in run-time mode is listed and not detached, one in DFU mode is still
// written; an excluded device is never detached nor written; a held package
// is neither used nor deleted; a malformed value holds back.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dfu_package.h"
#include "digests.h"
#include "names/registry_keys.h"
#include "served_runs.h"

namespace {

using Value = fake::RegistryKey::Value;

const std::wstring kNewest = L"C:\\Svc\\orvo-vantorz48-1.2.0.dfu";  // the fixture's package
// Added only in cases with olderPackage; its image text differs from the fixture's, so its digest
// differs too.
const std::wstring kOlder = L"C:\\Svc\\orvo-vantorz48-1.1.0.dfu";
const std::string kOlderImage = withDfuSuffix("older image");

Value list(std::vector<std::wstring> entries) {
    Value value;
    value.otherType = platform::kRegistryTexts;
    value.texts = std::move(entries);
    return value;
}
// Holds a number, the type PauseUpdates is read as; a Value built from text alone, as in
// Value{L"0"}, is the REG_SZ that the warning names.
Value dword(uint32_t number) { return Value{L"", number, true}; }

// A policy record is checked for both its text and its type: holds are Information, while
// unreadable values and DFU-mode cases are Warning.
struct Expected {
    EventType type;
    std::wstring text;
};

struct PolicyRunCase {
    const char* what;
    std::vector<std::pair<const wchar_t*, Value>> policy;
    bool olderPackage;                 // orvo-vantorz48-1.1.0.dfu beside the newest, created before it
    std::wstring arrival;              // kRuntimeArrival or kDfuArrival
    std::vector<std::string> listing;  // the listing's device lines
    std::string started;               // L listing, T detach, D download
    std::wstring written;              // the package the download names; empty: none
    std::vector<Expected> records;     // the policy's records (and the ones about a hold), in order
    std::map<std::wstring, std::wstring> results;  // serial: "LastResult LastResultText"
    std::wstring answer;                           // the machine's "LastRunResult LastRunResultText"
    std::vector<std::wstring> kept;                // the packages left beside the executable
};

class PolicyRunsTest : public ServedRunsTest {
protected:
    static std::wstring machineAnswer() {
        const fake::RegistryKey* key = world().registryKey(L"SOFTWARE\\Orvo\\Z48 Update");
        if (key == nullptr) return L"<none>";
        return std::to_wstring(number(*key, L"LastRunResult")) + L" " + text(*key, L"LastRunResultText");
    }
    // The records a policy or a hold wrote, in order: the ones that name one
    // (not the battery's "is not held").
    static std::vector<Expected> policyRecords() {
        // "polic" catches both hold records and "policy value" warnings, and " is held" catches
        // the device holds; the battery's "is not held" contains neither.
        std::vector<Expected> found;
        for (const fake::Record& record : world().records) {
            const bool named = record.text.find(L"polic") != std::wstring::npos ||
                               record.text.find(L" is held") != std::wstring::npos;
            if (!named) continue;
            found.push_back({static_cast<EventType>(record.type), record.text});
        }
        return found;
    }
};

TEST_F(PolicyRunsTest, EachPolicyHoldsWhatItNamesAndSaysSo) {
    // Digests of the same contents the two packages hold, so a list entry matches its package
    // exactly.
    const std::wstring newest = sha256Text(withDfuSuffix("firmware image")), older = sha256Text(kOlderImage);
    const std::string sim1 = runtimeLine(), dfu1 = dfuLine();
    const std::string sim2 = deviceLine("SIM0002");
    // Results in the stored "LastResult LastResultText" form, compared both per serial and as the
    // machine's answer.
    const std::wstring detached = L"3 detach requested", done = L"4 download done";
    const std::wstring paused = L"15 held by policy PauseUpdates",
                       excluded = L"16 held by policy ExcludedDevices";
    const std::wstring pauseRecord =
        L"device SIM0001 is held by policy PauseUpdates: it is not asked to switch "
        L"into DFU mode";
    const std::wstring excludeRecord =
        L"device SIM0001 is held by policy ExcludedDevices: it is neither asked to switch into DFU mode nor "
        L"written";
    // The download command names the package in quotes; the loop looks for " -D " followed by it
    // and a space.
    const std::wstring downloadNewest = L"\"" + kNewest + L"\"", downloadOlder = L"\"" + kOlder + L"\"";
    auto heldPackage = [](const wchar_t* value, const std::wstring& digest, const std::wstring& path) {
        return L"package passed over, held by policy " + std::wstring(value) + L" (SHA-256 " + digest + L"): " +
               path;
    };
    // Traced: "sim0001" in ExcludedDevices still holds SIM0001. A REG_SZ ExcludedDevices holding
    // "SIM0002" is not read as a list, so SIM0001 is excluded too. With only the older package
    // approved but olderPackage false, the newest is held, no tool runs, and the answer is "1 no
    // package the fleet policy allows" with no per-device key.
    const PolicyRunCase cases[] = {
        {"no policy: detached",
         {},
         false,
         kRuntimeArrival,
         {sim1},
         "LT",
         L"",
         {},
         {{L"SIM0001", detached}},
         detached,
         {kNewest}},
        {"paused, run-time mode: listed, not detached",
         {{kPauseUpdatesValue, dword(1)}},
         false,
         kRuntimeArrival,
         {sim1},
         "L",
         L"",
         {{EventType::Information, pauseRecord}},
         {{L"SIM0001", paused}},
         paused,
         {kNewest}},
        {"paused, DFU mode: still written, and the record says so",
         {{kPauseUpdatesValue, dword(1)}},
         false,
         kDfuArrival,
         {dfu1},
         "LD",
         downloadNewest,
         {{EventType::Warning,
           L"device SIM0001 in DFU mode is written although policy PauseUpdates is set: "
           L"holding it would leave it in its bootloader"}},
         {{L"SIM0001", done}},
         done,
         {kNewest}},
        {"pause switched off (0): detached",
         {{kPauseUpdatesValue, dword(0)}},
         false,
         kRuntimeArrival,
         {sim1},
         "LT",
         L"",
         {},
         {{L"SIM0001", detached}},
         detached,
         {kNewest}},
        {"pause of the wrong type: paused, with a warning",
         {{kPauseUpdatesValue, Value{L"0"}}},
         false,
         kRuntimeArrival,
         {sim1},
         "L",
         L"",
         {{EventType::Warning,
           L"policy value PauseUpdates is of type REG_SZ, not REG_DWORD: updates are paused"},
          {EventType::Information, pauseRecord}},
         {{L"SIM0001", paused}},
         paused,
         {kNewest}},
        {"excluded serial (another case), run-time mode: listed only",
         {{kExcludedDevicesValue, list({L"sim0001"})}},
         false,
         kRuntimeArrival,
         {sim1},
         "L",
         L"",
         {{EventType::Information, excludeRecord}},
         {{L"SIM0001", excluded}},
         excluded,
         {kNewest}},
        {"excluded serial, DFU mode: not written, no retry",
         {{kExcludedDevicesValue, list({L"SIM0001"})}},
         false,
         kDfuArrival,
         {dfu1},
         "L",
         L"",
         {{EventType::Warning,
           L"device SIM0001 in DFU mode is held by policy ExcludedDevices: it is not written, "
           L"and stays in its bootloader until it is unplugged"}},
         {{L"SIM0001", excluded}},
         excluded,
         {kNewest}},
        {"excluded and paused: the exclusion is the one said",
         {{kPauseUpdatesValue, dword(1)}, {kExcludedDevicesValue, list({L"SIM0001"})}},
         false,
         kRuntimeArrival,
         {sim1},
         "L",
         L"",
         {{EventType::Information, excludeRecord}},
         {{L"SIM0001", excluded}},
         excluded,
         {kNewest}},
        {"one of two devices excluded: the other is detached",
         {{kExcludedDevicesValue, list({L"SIM0001"})}},
         false,
         kRuntimeArrival,
         {sim2, sim1},
         "LT",
         L"",
         {{EventType::Information, excludeRecord}},
         {{L"SIM0001", excluded}, {L"SIM0002", detached}},
         detached,
         {kNewest}},
        {"exclusions unreadable (REG_SZ): every device excluded",
         {{kExcludedDevicesValue, Value{L"SIM0002"}}},
         false,
         kRuntimeArrival,
         {sim1},
         "L",
         L"",
         {{EventType::Warning,
           L"policy value ExcludedDevices is of type REG_SZ, not REG_MULTI_SZ: every device is excluded"},
          {EventType::Information, excludeRecord}},
         {{L"SIM0001", excluded}},
         excluded,
         {kNewest}},
        {"the newest blocked, DFU mode: the older written, the newest kept",
         {{kBlockedFirmwareValue, list({newest})}},
         true,
         kDfuArrival,
         {dfu1},
         "LD",
         downloadOlder,
         {{EventType::Information, heldPackage(kBlockedFirmwareValue, newest, kNewest)}},
         {{L"SIM0001", done}},
         done,
         {kOlder, kNewest}},
        {"only the older approved: it is chosen, the newest kept",
         {{kApprovedFirmwareValue, list({older})}},
         true,
         kRuntimeArrival,
         {sim1},
         "LT",
         L"",
         {{EventType::Information, heldPackage(kApprovedFirmwareValue, newest, kNewest)}},
         {{L"SIM0001", detached}},
         detached,
         {kOlder, kNewest}},
        {"approved, not blocked: the newest, the older deleted",
         {{kApprovedFirmwareValue, list({newest, older})},
          {kBlockedFirmwareValue, list({std::wstring(64, L'0')})}},
         true,
         kRuntimeArrival,
         {sim1},
         "LT",
         L"",
         {},
         {{L"SIM0001", detached}},
         detached,
         {kNewest}},
        {"no package approved: nothing listed or written, nothing deleted",
         {{kApprovedFirmwareValue, list({older})}},
         false,
         kRuntimeArrival,
         {sim1},
         "",
         L"",
         {{EventType::Information, heldPackage(kApprovedFirmwareValue, newest, kNewest)},
          {EventType::Information, L"no package the fleet policy allows: the run ends"}},
         {},
         L"1 no package the fleet policy allows",
         {kNewest}},
        {"a blocked entry that is no digest: every package blocked",
         {{kBlockedFirmwareValue, list({L"the bad one"})}},
         false,
         kRuntimeArrival,
         {sim1},
         "",
         L"",
         {{EventType::Warning,
           L"policy value BlockedFirmware holds an entry that is no SHA-256 digest of 64 "
           L"hexadecimal digits, every package is blocked: the bad one"},
          {EventType::Information, heldPackage(kBlockedFirmwareValue, newest, kNewest)},
          {EventType::Information, L"no package the fleet policy allows: the run ends"}},
         {},
         L"1 no package the fleet policy allows",
         {kNewest}},
    };
    for (const PolicyRunCase& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        // SetUp runs again after the reset so that the fixture's newest package is back in place
        // for each case.
        SetUp();
        // Mains power keeps battery holds out, so only policy records are left for policyRecords
        // to find.
        world().powerStatus = platform::PowerStatus{1, 0, 100};  // mains: no battery hold
        if (c.olderPackage) world().addPackage(kOlder, 50, kOlderImage);
        for (const auto& [name, value] : c.policy) world().setRegistryValue(kPolicyKey, name, value);
        std::string listed = kToolBanner + "\n";
        for (const std::string& line : c.listing) listed += line + "\n";
        // The listing comes first; the second transcript is the download for a DFU arrival or the
        // detach otherwise, and a case whose started is "L" never reaches it.
        serve({prints({listed}), c.arrival == kDfuArrival ? downloadDone() : prints({kDetachTranscript})},
              c.arrival);

        // The tool's starts as letters, in order, for example "LT" for a listing followed by a
        // detach.
        EXPECT_EQ(startedSince(0), c.started);
        if (!c.written.empty()) {
            ASSERT_FALSE(world().commands.empty());
            EXPECT_NE(world().commands.back().find(L" -D " + c.written + L" "), std::wstring::npos)
                << testing::PrintToString(world().commands.back());
        }
        const std::vector<Expected> records = policyRecords();
        // The counts must match first; the failure message prints every record text for
        // comparison.
        ASSERT_EQ(records.size(), c.records.size()) << testing::PrintToString(world().recordTexts());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].text, c.records[i].text);
            EXPECT_EQ(records[i].type, c.records[i].type) << testing::PrintToString(records[i].text);
        }
        // A hold the administrator ordered is no error to alert on.
        for (const fake::Record& record : world().records) {
            EXPECT_NE(record.type, code(EventType::Error)) << testing::PrintToString(record.text);
        }
        for (const auto& [serial, expected] : c.results) EXPECT_EQ(result(serial), expected) << serial;
        // When no device is handled, as when no package is allowed, the per-device Devices key
        // must not exist.
        if (c.results.empty()) {
            EXPECT_EQ(world().registryKey(L"SOFTWARE\\Orvo\\Z48 Update\\Devices"), nullptr);
        }
        EXPECT_EQ(machineAnswer(), c.answer);
        Texts kept;
        // Paths come out in the order world().files yields them, which puts kOlder before kNewest
        // in the cases.
        for (const auto& [path, file] : world().files) kept.push_back(path);
        EXPECT_EQ(kept, c.kept);
        // Nothing waits to be tried again, nor to be listed at a power change.
        EXPECT_TRUE(context->retries.empty());
        EXPECT_FALSE(context->devicesHeld);
    }
}

// The first arrival under a pause is only listed, and SIM0001 gets result 15.
TEST_F(PolicyRunsTest, ThePauseLiftedTheNextArrivalUpdates) {
    world().setRegistryValue(kPolicyKey, kPauseUpdatesValue, dword(1));
    serve({prints({kRuntimeOlder})});
    EXPECT_EQ(startedSince(0), "L");
    EXPECT_EQ(result(L"SIM0001"), L"15 held by policy PauseUpdates");

    ASSERT_EQ(platform::deleteRegistryValues(kPolicyKey, {kPauseUpdatesValue}), 0u);
    serve({prints({kRuntimeOlder}), prints({kDetachTranscript})});
    // startedSince(0) counts from the start of the test, so the first arrival's "L" comes before
    // the second's "LT".
    EXPECT_EQ(startedSince(0), "LLT");
    EXPECT_EQ(result(L"SIM0001"), L"3 detach requested");
}

}  // namespace
