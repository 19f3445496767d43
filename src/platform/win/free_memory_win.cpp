#include "platform/free_memory.h"
#include <malloc.h>
#include <windows.h>

namespace tavro::platform {

void releaseFreeMemory() {
    _heapmin();                            // the C runtime's heap
    HeapCompact(GetProcessHeap(), 0);      // coalesces and decommits the process heap's free blocks
}

} // namespace tavro::platform
