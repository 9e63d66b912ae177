// Records through the real ReportEventW, read back from the Application log
// as Event Viewer reads them: type, category, ID and text, the text exactly as
// written. Wine keeps no event log; there event_log_trace.sh reads the same
// records from Wine's debug channels.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/platform.h"
#include "system_skips.h"
#include "win_test_support.h"

namespace {

struct Record {
    WORD type = 0;
    WORD category = 0;
    DWORD eventId = 0;
    std::wstring text;
};

using EventLog = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseEventLog)>;

// The newest `wanted` records of `source`, newest first (fewer when the log
// holds fewer).
std::vector<Record> newestRecords(const std::wstring& source, std::size_t wanted) {
    std::vector<Record> found;
    EventLog log(OpenEventLogW(nullptr, L"Application"), &CloseEventLog);
    if (!log) return found;
    std::vector<BYTE> buffer(64 * 1024);
    while (found.size() < wanted) {
        DWORD read = 0, needed = 0;
        if (!ReadEventLogW(log.get(), EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &read, &needed)) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;  // the log's end
            buffer.resize(needed);
            continue;
        }
        for (DWORD at = 0; at < read && found.size() < wanted;) {
            const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
            if (source == reinterpret_cast<const wchar_t*>(record + 1)) {
                const auto* strings =
                    reinterpret_cast<const wchar_t*>(buffer.data() + at + record->StringOffset);
                found.push_back({record->EventType, record->EventCategory, record->EventID,
                                 record->NumStrings > 0 ? strings : L""});
            }
            at += record->Length;
        }
    }
    return found;
}

TEST(EventLog, RecordsReachTheApplicationLogAsWritten) {
    WINTEST_WINDOWS_ONLY(
        "Wine keeps no event log; event_log_trace.sh reads the records from its debug channels");
    // A source of this test alone: an installed service's records stay apart.
    const std::wstring source = L"Z48LabProbe" + std::to_wstring(GetCurrentProcessId());
    const Record written[] = {
        {4, 0, 21, L"enter initDfuDevList"},
        {1, 0, 1, L"CreateProcess failed, error code is 2"},
        {2, 0, 4096, L"cmdline is \"C:\\a b\\dfu-util.exe\" -l"},
        {4, 0, 22, L"caf\u00e9 100% %1 %s"},
    };
    platform::Handle handle = platform::registerEventSource(source.c_str());
    ASSERT_NE(handle, nullptr) << GetLastError();
    for (const Record& record : written)
        platform::reportEvent(handle, record.type, record.eventId, record.text.c_str());
    DeregisterEventSource(handle);

    // The event log service takes them through a call of its own: a moment
    // may pass before they read back.
    std::vector<Record> read;
    for (int tries = 0; tries < 50 && read.size() < 4; ++tries) {
        if (tries > 0) Sleep(200);
        read = newestRecords(source, 4);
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
