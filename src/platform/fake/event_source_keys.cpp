// The event sources' keys of the fake world.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

uint32_t writeEventSourceKey(const wchar_t* source, const std::wstring& messageFile, uint32_t typesSupported) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::WriteEventSourceKey, error)) return error;
    // Writing a source again replaces its message file and types; nothing checks that the message
    // file exists.
    world().eventSourceKeys[source] = fake::EventSourceKey{messageFile, typesSupported};
    return 0;
}

uint32_t deleteEventSourceKey(const wchar_t* source) {
    Guard guard(world().lock);
    uint32_t error;
    if (world().shouldFail(Call::DeleteEventSourceKey, error)) return error;
    // Deleting a source that has no key still returns 0, as erasing a missing key does nothing.
    world().eventSourceKeys.erase(source);
    return 0;
}

}  // namespace platform
