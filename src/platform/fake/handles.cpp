// Closing the handles the fake hands out.
#include "platform/fake/fake_world.h"
#include "platform/platform.h"

using fake::asId;
using fake::Call;
using fake::Guard;
using fake::world;

namespace platform {

// Pipe ends are tracked one by one: closing one end leaves the other usable, and `badCloses`
// counts a close of an end already marked closed or of an id the world does not know.
void closeHandle(Handle handle) {
    Guard guard(world().lock);
    fake::World& w = world();
    uint32_t error;
    w.shouldFail(Call::CloseHandle, error);  // logged only: closing always succeeds
    uintptr_t id = asId(handle);
    if (fake::World::Pipe* pipe = world().pipeOf(handle)) {
        // The id picks which end's flag to clear. Any id other than `readId` is taken as the write
        // end.
        bool& open = id == pipe->readId ? pipe->readOpen : pipe->writeOpen;
        if (!open) ++w.badCloses;
        open = false;
        w.pipeEnds.erase(id);
        // Dropping the run once both ends are closed releases its chunks.
        if (!pipe->readOpen && !pipe->writeOpen) pipe->run = {};  // nothing reads it any more
        return;
    }
    // Ids that are not pipe ends are tried as open files, then as process handles. Only an id
    // found in neither counts as a bad close.
    if (w.openFiles.erase(id) == 0 && w.processHandles.erase(id) == 0) ++w.badCloses;
}

void findClose(Handle search) {
    Guard guard(world().lock);
    // Unknown or already closed search handles are counted in the same way as bad handle closes.
    if (world().searches.erase(asId(search)) == 0) ++world().badCloses;
}

void closeServiceHandle(Handle service) {
    Guard guard(world().lock);
    if (world().serviceHandles.erase(asId(service)) == 0) ++world().badCloses;
}

}  // namespace platform
