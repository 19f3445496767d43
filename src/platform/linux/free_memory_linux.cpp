#include "platform/free_memory.h"
#include <malloc.h>

namespace tavro::platform {

void releaseFreeMemory() {
#ifdef __GLIBC__
    malloc_trim(0); // also returns whole free pages inside the heap, not only its top
#endif
}

} // namespace tavro::platform
