/*
 * Tests the event log wrapper: the sources registered at start, how each source numbers its
 * records, the numeric record types, printf-like formatting with its cut at 255 characters, and
 * that a report allocates no heap memory. Global operator new and delete are replaced with
 * malloc-backed versions, so a counter armed around the reports sees every allocation, including
 * those inside library code.
 */
#include <cstdlib>
#include <new>

#include "eventlog/event_log.h"
#include "test_support.h"

namespace {

// Counts heap allocations while armed, to prove a report allocates nothing.
int allocations = 0;
// Armed only around the calls being measured, so GoogleTest's own allocations elsewhere are not
// counted.
bool countAllocations = false;

}  // namespace

// Replaces the allocator for the whole test binary. A zero-size request asks malloc for one byte
// so it still gets a pointer, and a failure throws as operator new must.
void* operator new(std::size_t size) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Optimising builds inline these into GoogleTest's `new`/`delete` pairs and
// then take free() for a mismatch: our `new` above allocates with malloc().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form is replaced as well, so sized deletes also reach free() and match the malloc
// above.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using EventLogTest = FakeWorldTest;

// The first two sources registered are the engine's, then the service's. Each EventSource counts
// ids from its own start, one per report, however reports interleave: the engine gets 21 and 22,
// the service 1 and 2.
TEST_F(EventLogTest, SourcesAreRegisteredEngineFirstAndNumberedFrom21And1) {
    // Static initialisation registered both sources before any test ran.
    ASSERT_GE(world().registeredSources.size(), 2u);
    EXPECT_EQ(world().registeredSources[0], L"Z48UpgradeProcess");
    EXPECT_EQ(world().registeredSources[1], L"OrvoZ48WindowsUpdateService");

    EventSource engine(L"Z48UpgradeProcess", 21);
    EventSource service(L"OrvoZ48WindowsUpdateService", 1);
    reportEvent(engine, EventType::Information, L"a");
    reportEvent(service, EventType::Warning, L"b");
    reportEvent(engine, EventType::Error, L"c");
    reportEvent(service, EventType::Success, L"d");
    ASSERT_EQ(world().records.size(), 4u);
    const fake::Record expected[] = {
        {L"Z48UpgradeProcess", code(EventType::Information), 21, L"a"},
        {L"OrvoZ48WindowsUpdateService", code(EventType::Warning), 1, L"b"},
        {L"Z48UpgradeProcess", code(EventType::Error), 22, L"c"},
        {L"OrvoZ48WindowsUpdateService", code(EventType::Success), 2, L"d"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(world().records[i].source, expected[i].source) << i;
        EXPECT_EQ(world().records[i].type, expected[i].type) << i;
        EXPECT_EQ(world().records[i].eventId, expected[i].eventId) << i;
        EXPECT_EQ(world().records[i].text, expected[i].text) << i;
    }
}

// The type a record carries is the number the event log reads: a wrong one
// shows every record at the wrong level.
TEST_F(EventLogTest, RecordTypesAsTheEventLogReadsThem) {
    const std::pair<EventType, uint16_t> cases[] = {
        {EventType::Success, 0},      // EVENTLOG_SUCCESS
        {EventType::Error, 1},        // EVENTLOG_ERROR_TYPE
        {EventType::Warning, 2},      // EVENTLOG_WARNING_TYPE
        {EventType::Information, 4},  // EVENTLOG_INFORMATION_TYPE
    };
    for (auto [type, number] : cases) {
        world().records.clear();
        reportEvent(serviceLog, type, L"x");
        ASSERT_EQ(world().records.size(), 1u);
        EXPECT_EQ(world().records[0].type, number);
    }
}

// Formats into a fixed buffer of kEventTextSize wide characters and copies the text out up to its
// terminator.
std::wstring format(const wchar_t* text, std::initializer_list<EventArg> args) {
    wchar_t buffer[kEventTextSize];
    formatEventText(buffer, text, args);
    return buffer;
}

TEST_F(EventLogTest, FormatsTextAndNumbersInOrder) {
    // Arguments fill %d and %s in order, and %% gives one percent sign. A directive with no
    // argument left expands to nothing, and the most negative int prints in full.
    EXPECT_EQ(format(L"doCmd updev.mode %d cmdline is %s, sleep %d", {2, L"C:\\a b\\x -l", 3000}),
              L"doCmd updev.mode 2 cmdline is C:\\a b\\x -l, sleep 3000");
    EXPECT_EQ(format(L"code %d and %s", {-2147483647 - 1, L""}), L"code -2147483648 and ");
    EXPECT_EQ(format(L"100%% %s", {L"x"}), L"100% x");
    EXPECT_EQ(format(L"no arguments", {}), L"no arguments");
    EXPECT_EQ(format(L"missing %s and %d", {}), L"missing  and ");
}

TEST_F(EventLogTest, CutsTextAt255Characters) {
    const std::pair<std::size_t, std::size_t> cases[] = {{254, 254}, {255, 255}, {256, 255}, {1000, 255}};
    for (auto [length, carried] : cases) {
        world().records.clear();
        std::wstring text(length, L'x');
        reportEvent(upgradeLog, EventType::Information, L"%s", {text});
        ASSERT_EQ(world().records.size(), 1u);
        EXPECT_EQ(world().records[0].text, std::wstring(carried, L'x')) << length;
    }
    // The cut may fall inside a number too.
    world().records.clear();
    // 253 y's leave room for two more characters, so 12345 is cut after 12: the limit counts
    // formatted characters, not arguments.
    reportEvent(upgradeLog, EventType::Information, L"%s%d", {std::wstring(253, L'y'), 12345});
    EXPECT_EQ(world().records[0].text, std::wstring(253, L'y') + L"12");
}

TEST_F(EventLogTest, ReportAllocatesNothing) {
    world().keepRecords = false;  // the fake's own bookkeeping is not the product's
    std::wstring longText(600, L'z');
    allocations = 0;
    // Armed right before the reports and disarmed right after, so only allocations inside
    // reportEvent count. The 600-character arguments also drive the cut.
    countAllocations = true;
    reportEvent(upgradeLog, EventType::Information, L"curDev.version is %s targetVersion is %s",
                {longText, longText});
    reportEvent(serviceLog, EventType::Error, L"CreateService failed with error code: %d", {1073});
    countAllocations = false;
    EXPECT_EQ(allocations, 0);
}

// With registration failed, the handle is null and nothing is written, yet each report still takes
// an id: two reports move the counter from 21 to 23.
TEST_F(EventLogTest, FailedRegistrationStillAdvancesTheCounter) {
    world().failOnce(fake::Call::RegisterEventSource);
    EventSource lost(L"Z48UpgradeProcess", 21);
    EXPECT_EQ(lost.handle, nullptr);
    reportEvent(lost, EventType::Information, L"gone");
    reportEvent(lost, EventType::Information, L"gone too");
    EXPECT_TRUE(world().records.empty());
    EXPECT_EQ(lost.nextEventId.load(), 23u);
}

}  // namespace
