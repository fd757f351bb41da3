// The Win32 heaps behind the private heap table.
#include <windows.h>

#include "base/heaps.h"

namespace heap_platform {

// A maximum size of 0 makes the heap growable.
void* Create() { return HeapCreate(0, 0, 0); }

void Destroy(void* heap) { HeapDestroy(heap); }

void* Alloc(void* heap, size_t bytes, bool zero) {
  return HeapAlloc(heap, zero ? HEAP_ZERO_MEMORY : 0, bytes);
}

// When the block grows, the added bytes are zeroed; on failure the result is null and the old
// block stays valid.
void* Realloc(void* heap, void* block, size_t bytes) {
  return HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, bytes);
}

bool Free(void* heap, void* block) { return HeapFree(heap, 0, block) != 0; }

// HeapSize signals failure with -1, which becomes 0 here.
size_t Size(void* heap, const void* block) {
  SIZE_T size = HeapSize(heap, 0, block);
  return size == static_cast<SIZE_T>(-1) ? 0 : size;
}

void Compact(void* heap) { HeapCompact(heap, 0); }

}  // namespace heap_platform
