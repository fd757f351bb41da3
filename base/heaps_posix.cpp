// The native build has no private heaps: creation gives 0, so every index is served by the
// general-purpose allocator and the calls below are never reached with a heap.
#include "base/heaps.h"

namespace heap_platform {

void* Create() { return nullptr; }
void Destroy(void*) {}
void* Alloc(void*, size_t, bool) { return nullptr; }
void* Realloc(void*, void*, size_t) { return nullptr; }
bool Free(void*, void*) { return false; }
size_t Size(void*, const void*) { return 0; }
void Compact(void*) {}

}  // namespace heap_platform
