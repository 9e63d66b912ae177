// Records through the real ReportEventW, read back from the Application log
// as Event Viewer reads them: type, category, ID and text, the text exactly as
// written. Wine keeps no event log; there event_log_trace.sh reads the same
// records from Wine's debug channels.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "event_log_reader.h"
#include "platform/platform.h"
#include "system_skips.h"
#include "win_test_support.h"

namespace {

struct Record {
    WORD type = 0;
    DWORD eventId = 0;
    std::wstring text;
};

TEST(EventLog, RecordsReachTheApplicationLogAsWritten) {
    WINTEST_WINDOWS_ONLY(
        "Wine keeps no event log; event_log_trace.sh reads the records from its debug channels");
    // A source of this test alone: an installed service's records stay apart.
    const std::wstring source = L"Z48LabProbe" + std::to_wstring(GetCurrentProcessId());
    const Record written[] = {
        {4, 21, L"enter initDfuDevList"},
        {1, 1, L"CreateProcess failed, error code is 2"},
        {2, 4096, L"cmdline is \"C:\\a b\\dfu-util.exe\" -l"},
        {4, 22, L"caf\u00e9 100% %1 %s"},
    };
    platform::Handle handle = platform::registerEventSource(source.c_str());
    ASSERT_NE(handle, nullptr) << GetLastError();
    for (const Record& record : written)
        platform::reportEvent(handle, record.type, record.eventId, record.text.c_str());
    DeregisterEventSource(handle);

    // The event log service takes them through a call of its own: a moment
    // may pass before they read back.
    std::vector<wintest::LogRecord> read;
    for (int tries = 0; tries < 50 && read.size() < 4; ++tries) {
        if (tries > 0) Sleep(200);
        read = wintest::newestRecords(source, 4);
    }
    ASSERT_EQ(read.size(), 4u) << "records of " << wintest::toUtf8(source) << " in the Application log";
    for (std::size_t i = 0; i < 4; ++i) {
        const Record& expected = written[3 - i];
        SCOPED_TRACE(wintest::toUtf8(expected.text));
        EXPECT_EQ(read[i].type, expected.type);
        EXPECT_EQ(read[i].category, 0);
        EXPECT_EQ(read[i].eventId, expected.eventId);
        EXPECT_EQ(read[i].text, expected.text);
    }
}

}  // namespace
