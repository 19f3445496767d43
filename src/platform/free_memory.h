#pragma once
// Hands memory the heap holds but no longer uses back to the system. A client that lives for weeks
// in the tray should not keep the high-water mark of every page it ever showed; the allocator keeps
// freed memory for reuse unless told otherwise. Costs a walk of the heap: call it when things are
// quiet, not per event.
namespace tavro::platform {

void releaseFreeMemory();

} // namespace tavro::platform
