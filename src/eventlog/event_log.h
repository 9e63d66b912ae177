// The two event sources and the one way every message becomes a record.
#pragma once

#include "eventlog/layer.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/unique_handle.h"

// The event types the system writes, with the values the event log knows them by.
enum class EventType : uint16_t {
    Success = 0,      // a completed installation, removal or start-up step
    Error = 1,        // a failed step
    Warning = 2,      // an arrival, an install or removal about to act, a path that may be cut
    Information = 4,  // progress
};

// One event source with its running event-ID counter. The counter lives with
// the source: under some systems every source gets the same handle value, so a
// handle comparison cannot tell the sources apart.
struct EventSource {
    EventSource(const wchar_t* sourceName, uint32_t firstEventId);

    platform::Handle handle;
    std::atomic<uint32_t> nextEventId;  // the ID of the next record

    // Reads the ID of the next record and advances the counter in one step, so
    // two threads reporting at once never share an ID.
    uint32_t takeEventId() { return nextEventId.fetch_add(1, std::memory_order_relaxed); }
};

// Engine and package selection (kEngineSourceName, IDs from 21) and service
// host and arrival handling (kServiceSourceName, IDs from 1); the names are in
// system_names.h.
// Registered during static initialisation, in this order.
extern EventSource upgradeLog;
extern EventSource serviceLog;

// One argument of a message template: a wide string for %s, an int for %d.
// It only points at the caller's text, so building one allocates nothing.
struct EventArg {
    EventArg(const std::wstring& text) : text(text.c_str()), length(text.size()) {}
    EventArg(const wchar_t* text) : text(text), length(std::char_traits<wchar_t>::length(text)) {}
    EventArg(int32_t number) : number(number) {}

    const wchar_t* text = nullptr;
    std::size_t length = 0;
    int32_t number = 0;
};

constexpr std::size_t kEventTextSize = 256;  // terminator included

// Formats `format` with `args` into `buffer`. Output stops at 255 characters
// and is always terminated. %s takes the next text argument, %d the next
// number; "%%" is a percent sign; a conversion without an argument is empty.
// Returns the number of characters written.
std::size_t formatEventText(wchar_t (&buffer)[kEventTextSize], const wchar_t* format,
                            std::initializer_list<EventArg> args);

// Writes one record: the formatted text, the given type, and the source's next
// event ID. Allocates nothing; a failed write is ignored.
void reportEvent(EventSource& source, EventType type, const wchar_t* format,
                 std::initializer_list<EventArg> args = {});
