// Fills the event-log seam for the engine host (see src/CMakeLists.txt):
// records are kept in memory instead of going to the system, so the host can
// print them.
#include "recording_event_log.h"

#include <map>
#include <mutex>

#include "platform/platform.h"

namespace {

std::mutex& lock() {
    static std::mutex instance;
    return instance;
}

std::vector<KeptRecord>& records() {
    static std::vector<KeptRecord> instance;
    return instance;
}

// One handle per source name, so records can be told apart by source.
std::map<std::wstring, int>& sources() {
    static std::map<std::wstring, int> instance;
    return instance;
}

}  // namespace

std::vector<KeptRecord> takeRecords() {
    std::lock_guard<std::mutex> guard(lock());
    std::vector<KeptRecord> taken;
    taken.swap(records());
    return taken;
}

namespace platform {

Handle registerEventSource(const wchar_t* sourceName) {
    std::lock_guard<std::mutex> guard(lock());
    auto inserted = sources().emplace(sourceName, 0);
    return const_cast<std::wstring*>(&inserted.first->first);
}

void reportEvent(Handle source, uint16_t type, uint32_t eventId, const wchar_t* text) {
    std::lock_guard<std::mutex> guard(lock());
    records().push_back({*static_cast<const std::wstring*>(source), type, eventId, text});
}

}  // namespace platform
