/*
 * Turns a message template and its arguments into one terminated wide-character buffer of at most
 * 255 characters and writes it as a record of an event source. formatEventText walks the template
 * once, sending each literal character and each expanded %s, %d or %% through append. append
 * refuses further characters once only the terminator's slot is left. reportEvent formats on its
 * own stack and then takes the source's next event ID.
 */
#include "eventlog/event_log.h"

#include "platform/platform.h"

EventSource::EventSource(const wchar_t* sourceName, uint32_t firstEventId)
    : handle(platform::registerEventSource(sourceName)), nextEventId(firstEventId) {}

namespace {

// Appends up to `length` characters while room is left; false once full.
bool append(wchar_t (&buffer)[kEventTextSize], std::size_t& used, const wchar_t* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // The last slot is kept for the terminator: with 255 characters written, `used + 1`
        // reaches 256 and nothing more goes in.
        if (used + 1 >= kEventTextSize) return false;
        buffer[used++] = text[i];
    }
    return true;
}

// Decimal text of a 32-bit number, without the standard library's locale
// machinery (and its allocations).
std::size_t decimal(int32_t number, wchar_t (&digits)[12]) {
    // Widened before negating, so -2147483648 becomes 2147483648 without overflow; ten digits and
    // a sign fit the 12 slots.
    int64_t value = number;
    bool negative = value < 0;
    if (negative) value = -value;
    wchar_t reversed[12];
    std::size_t count = 0;
    // A do-while so that zero still produces the single digit "0".
    do {
        reversed[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::size_t length = 0;
    if (negative) digits[length++] = L'-';
    while (count > 0) digits[length++] = reversed[--count];
    return length;
}

}  // namespace

std::size_t formatEventText(wchar_t (&buffer)[kEventTextSize], const wchar_t* format,
                            std::initializer_list<EventArg> args) {
    std::size_t used = 0;
    const EventArg* next = args.begin();
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        bool room = true;
        // A percent sign followed by any other character is copied as it stands; reading p[1]
        // stays in bounds because at worst it is the terminator.
        if (p[0] == L'%' && (p[1] == L's' || p[1] == L'd' || p[1] == L'%')) {
            wchar_t kind = *++p;
            if (kind == L'%') {
                room = append(buffer, used, p, 1);
            } else if (next != args.end()) {
                const EventArg& arg = *next++;
                if (kind == L's') {
                    // An argument built from a number has null text, so %s on it writes nothing.
                    room = append(buffer, used, arg.text, arg.text ? arg.length : 0);
                } else {
                    wchar_t digits[12];
                    room = append(buffer, used, digits, decimal(arg.number, digits));
                }
            }
        } else {
            room = append(buffer, used, p, 1);
        }
        if (!room) break;
    }
    // `used` is at most 255 here, so the terminator always lands inside the buffer.
    buffer[used] = L'\0';
    return used;
}

void reportEvent(EventSource& source, EventType type, const wchar_t* format,
                 std::initializer_list<EventArg> args) {
    wchar_t text[kEventTextSize];
    formatEventText(text, format, args);
    platform::reportEvent(source.handle, static_cast<uint16_t>(type), source.takeEventId(), text);
}
