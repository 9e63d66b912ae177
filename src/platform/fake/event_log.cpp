// Event sources and records of the fake world, kept for tests to read.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asHandle;
using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

Handle registerEventSource(const wchar_t* sourceName) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    // Recorded before the injected failure, so tests also see registrations that fail.
    w.registeredSources.push_back(sourceName);
    if (w.shouldFail(Call::RegisterEventSource, error)) return nullptr;
    // A name registered again keeps its first id and gets the same handle back; a new map entry
    // reads 0 and takes the next id.
    uintptr_t& id = w.sourceHandles[sourceName];
    if (id == 0) id = w.nextId++;
    return asHandle(id);
}

void reportEvent(Handle source, uint16_t type, uint32_t eventId, const wchar_t* text) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    if (!w.keepRecords) return;
    if (w.shouldFail(Call::ReportEvent, error) || source == nullptr) return;
    std::wstring name;
    // The record's source name is found by scanning ids; an unknown handle still gets a record,
    // with an empty name.
    for (const auto& [sourceName, id] : w.sourceHandles) {
        if (id == asId(source)) name = sourceName;
    }
    w.records.push_back(fake::Record{name, type, eventId, text});
    if (w.keepLog) w.timeline.push_back(std::wstring(L"record ") + text);
}

}  // namespace platform
