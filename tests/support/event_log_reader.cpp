/*
 * Reads the Application event log newest-first through one callback-driven walker that both
 * queries build on. recordsAfter stops at the first record at or below a mark taken earlier with
 * newestRecordNumber, and reverses its matches into oldest-first order. newestRecords stops as
 * soon as it holds enough records of one source. Each record's fields are copied into a LogRecord,
 * so nothing refers to the read buffer once the callback returns.
 */
#include "event_log_reader.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <type_traits>

#include "win_test_support.h"

namespace wintest {

namespace {

using EventLog = std::unique_ptr<std::remove_pointer_t<HANDLE>, decltype(&CloseEventLog)>;

EventLog openApplicationLog() { return EventLog(OpenEventLogW(nullptr, L"Application"), &CloseEventLog); }

// Reads the log from its newest record back, handing each to `take` until it
// returns false or the log ends.
void readBackwards(const std::function<bool(const LogRecord&)>& take) {
    EventLog log = openApplicationLog();
    if (!log) return;
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        DWORD read = 0, needed = 0;
        if (!ReadEventLogW(log.get(), EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &read, &needed)) {
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return;  // the log's end
            // A record bigger than the buffer fails with ERROR_INSUFFICIENT_BUFFER and its size in
            // needed; the buffer grows to that size and the read is made again.
            buffer.resize(needed);
            continue;
        }
        // One read packs as many whole records as fit; each record's Length steps to the next,
        // e.g. records of 120 and 200 bytes start at offsets 0 and 120.
        for (DWORD at = 0; at < read;) {
            const auto* record = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
            LogRecord entry;
            entry.number = record->RecordNumber;
            entry.type = record->EventType;
            entry.category = record->EventCategory;
            entry.eventId = record->EventID;
            // The source name is the NUL-terminated string that follows the fixed EVENTLOGRECORD
            // header.
            entry.source = reinterpret_cast<const wchar_t*>(record + 1);
            if (record->NumStrings > 0)
                entry.text = reinterpret_cast<const wchar_t*>(buffer.data() + at + record->StringOffset);
            if (!take(entry)) return;
            at += record->Length;
        }
    }
}

}  // namespace

DWORD newestRecordNumber() {
    EventLog log = openApplicationLog();
    DWORD oldest = 0, count = 0;
    if (!log || !GetOldestEventLogRecord(log.get(), &oldest) ||
        !GetNumberOfEventLogRecords(log.get(), &count) || count == 0)
        return 0;
    // Record numbers run on from the oldest, e.g. oldest 500 with 20 records gives 519.
    return oldest + count - 1;
}

std::vector<LogRecord> recordsAfter(DWORD mark, const std::vector<std::wstring>& sources) {
    std::vector<LogRecord> found;
    readBackwards([&](const LogRecord& record) {
        // Reading newest-first, the first record at or below the mark ends the walk, since every
        // older one is below it too.
        if (record.number <= mark) return false;
        if (std::find(sources.begin(), sources.end(), record.source) != sources.end()) found.push_back(record);
        return true;
    });
    std::reverse(found.begin(), found.end());
    return found;
}

std::vector<LogRecord> newestRecords(const std::wstring& source, std::size_t wanted) {
    std::vector<LogRecord> found;
    if (wanted == 0) return found;
    readBackwards([&](const LogRecord& record) {
        if (record.source == source) found.push_back(record);
        // Returning false once the count is reached stops the walk without reading older records.
        return found.size() < wanted;
    });
    return found;
}

std::string describe(const std::vector<LogRecord>& records) {
    std::string lines;
    for (const LogRecord& record : records) {
        lines += std::to_string(record.number) + " type " + std::to_string(record.type) + " " +
                 toUtf8(record.source) + ": " + toUtf8(record.text) + "\n";
    }
    return lines.empty() ? "(no record)\n" : lines;
}

}  // namespace wintest
