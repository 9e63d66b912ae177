// The Application log read back as Event Viewer reads it (ReadEventLogW), for
// the tests that run on Windows: Wine keeps no event log, and there the
// records are read from its debug channels instead.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wintest {

struct LogRecord {
    DWORD number = 0;  // the log's running record number
    WORD type = 0;     // EVENTLOG_ERROR_TYPE, _WARNING_TYPE, _INFORMATION_TYPE, ...
    WORD category = 0;
    DWORD eventId = 0;
    std::wstring source;
    std::wstring text;  // the first insertion string: the whole text of a one-string record
};

// The number of the newest record now: a mark that the records written after
// it are read from. 0 when the log is empty or cannot be opened.
DWORD newestRecordNumber();

// The records numbered after `mark` whose source is one of `sources`, oldest
// first.
std::vector<LogRecord> recordsAfter(DWORD mark, const std::vector<std::wstring>& sources);

// The newest `wanted` records of `source`, newest first (fewer when the log
// holds fewer).
std::vector<LogRecord> newestRecords(const std::wstring& source, std::size_t wanted);

// One line a record ("number type source: text"), for a failure's message.
std::string describe(const std::vector<LogRecord>& records);

}  // namespace wintest
