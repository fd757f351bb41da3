/*
 * Hands out, resizes and frees memory by heap index, with the guard bytes added to each request.
 * The handle in PrivateHeapTable decides for each call whether the platform heap or the
 * general-purpose allocator serves it, and nothing in a block records which one did. A block must
 * therefore be resized and freed under the same index and the same handle state as when it was
 * allocated. Successful allocations, frees and compactions are counted per heap, refusals per
 * thread.
 */
#include "base/heaps.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

void* PrivateHeapTable[PrivateHeapCount] = {};
int BufferGuardEnabled = 1;

namespace {

std::atomic<uint32_t> g_compactions[PrivateHeapCount];
std::atomic<int64_t> g_blocks[PrivateHeapCount];
std::atomic<HeapFailureHook> g_failure_hook{nullptr};
thread_local uint32_t t_refusals = 0;

// A bad index gives null without passing through here, so it does not count as refused memory.
void* Refused() {
  ++t_refusals;
  return nullptr;
}

bool FailedOnPurpose(int index, size_t bytes) {
  HeapFailureHook hook = g_failure_hook.load(std::memory_order_relaxed);
  return hook && hook(index, bytes);
}

bool ValidIndex(int index) { return index >= 0 && index < PrivateHeapCount; }

// The size asked of the heap for a request of bytes: the guard added, never 0. False when the sum
// does not fit.
bool RequestSize(size_t bytes, size_t* request) {
  size_t extra = BufferGuardEnabled ? BufferGuardBytes : 0;
  // Tested before adding, as the sum would wrap round to a tiny request. With the guard 100
  // becomes 228 and 0 becomes 128, so the minimum of 1 applies only without it.
  if (bytes > SIZE_MAX - extra) return false;
  *request = bytes + extra;
  if (*request == 0) *request = 1;
  return true;
}

void ClearGuard(void* block, size_t request) {
  // The guard is the tail of the request: for 100 bytes asked and a request of 228 it covers
  // offsets 100 to 227.
  if (BufferGuardEnabled && request >= BufferGuardBytes)
    std::memset(static_cast<char*>(block) + request - BufferGuardBytes, 0, BufferGuardBytes);
}

// The general-purpose allocator keeps each block's size in a small header in front of it, so that
// a reallocation knows exactly which bytes are new.
struct alignas(std::max_align_t) GeneralHeader {
  size_t size;
};

GeneralHeader* HeaderOf(const void* block) {
  return reinterpret_cast<GeneralHeader*>(const_cast<char*>(static_cast<const char*>(block)) -
                                          sizeof(GeneralHeader));
}

void* GeneralAlloc(size_t bytes, bool zero) {
  if (bytes > SIZE_MAX - sizeof(GeneralHeader)) return nullptr;
  size_t total = sizeof(GeneralHeader) + bytes;
  void* raw = zero ? std::calloc(1, total) : std::malloc(total);
  if (!raw) return nullptr;
  GeneralHeader* header = static_cast<GeneralHeader*>(raw);
  header->size = bytes;
  return header + 1;
}

void* GeneralRealloc(void* block, size_t bytes) {
  if (bytes > SIZE_MAX - sizeof(GeneralHeader)) return nullptr;
  GeneralHeader* header = HeaderOf(block);
  size_t old = header->size;
  // The header moves with the block, so its address is taken anew afterwards. The size is written
  // only after success, which leaves a block that could not grow with its old, correct size.
  void* raw = std::realloc(header, sizeof(GeneralHeader) + bytes);
  if (!raw) return nullptr;
  header = static_cast<GeneralHeader*>(raw);
  header->size = bytes;
  if (bytes > old) std::memset(reinterpret_cast<char*>(header + 1) + old, 0, bytes - old);
  return header + 1;
}

void GeneralFree(void* block) { std::free(HeaderOf(block)); }

void* Allocate(int index, size_t bytes, bool zero) {
  if (!ValidIndex(index)) return nullptr;
  if (FailedOnPurpose(index, bytes)) return Refused();
  size_t request;
  if (!RequestSize(bytes, &request)) return Refused();
  void* heap = PrivateHeapTable[index];
  void* block = heap ? heap_platform::Alloc(heap, request, zero) : GeneralAlloc(request, zero);
  if (!block) return Refused();
  // A zeroed block already has a zero guard.
  if (!zero) ClearGuard(block, request);
  g_blocks[index].fetch_add(1, std::memory_order_relaxed);
  return block;
}

}  // namespace

void SetHeapFailureHook(HeapFailureHook hook) { g_failure_hook.store(hook); }

uint32_t HeapRefusalsOfThisThread() { return t_refusals; }

void CreatePrivateHeaps() {
  for (int i = 0; i < PrivateHeapCount; ++i) PrivateHeapTable[i] = heap_platform::Create();
}

// Blocks of a private heap must be freed before this: once the handle is 0, HeapFreeNull would
// look for a general-purpose header in front of them.
void DestroyPrivateHeaps() {
  for (int i = 0; i < PrivateHeapCount; ++i) {
    if (PrivateHeapTable[i]) heap_platform::Destroy(PrivateHeapTable[i]);
    PrivateHeapTable[i] = nullptr;
  }
}

void* HeapAllocZero(int index, size_t bytes) { return Allocate(index, bytes, true); }

void* HeapAllocRaw(int index, size_t bytes) { return Allocate(index, bytes, false); }

void* HeapReallocZero(int index, void* block, size_t bytes) {
  if (!block) return HeapAllocZero(index, bytes);
  if (!ValidIndex(index)) return nullptr;
  if (FailedOnPurpose(index, bytes)) return Refused();
  size_t request;
  if (!RequestSize(bytes, &request)) return Refused();
  void* heap = PrivateHeapTable[index];
  void* resized =
      heap ? heap_platform::Realloc(heap, block, request) : GeneralRealloc(block, request);
  if (!resized) return Refused();
  // Shrinking needs this: from 200 to 100 bytes the new guard at 100 to 227 lies partly on the
  // caller's old data. The block count stays the same, as a resize neither adds nor removes a
  // block.
  ClearGuard(resized, request);
  return resized;
}

void HeapFreeNull(int index, void** pointer) {
  if (!pointer || !*pointer || !ValidIndex(index)) return;
  g_blocks[index].fetch_sub(1, std::memory_order_relaxed);
  void* heap = PrivateHeapTable[index];
  if (!heap) {
    GeneralFree(*pointer);
    *pointer = nullptr;
    return;
  }
  bool freed = heap_platform::Free(heap, *pointer);
  // The pointer is cleared whatever the heap says; only a successful free compacts.
  *pointer = nullptr;
  // Blocks of the general-purpose allocator have returned above, so only a real heap is compacted
  // and counted.
  if (freed && (index == SampleHeap || index == PlaybackHeap)) {
    heap_platform::Compact(heap);
    g_compactions[index].fetch_add(1, std::memory_order_relaxed);
  }
}

size_t HeapBlockSize(int index, const void* block) {
  if (!block || !ValidIndex(index)) return 0;
  void* heap = PrivateHeapTable[index];
  // Both ways include the guard, since the header stores the enlarged request: 228 for 100 bytes
  // asked.
  return heap ? heap_platform::Size(heap, block) : HeaderOf(block)->size;
}

int64_t CountHeapBlocks(int index) {
  return ValidIndex(index) ? g_blocks[index].load(std::memory_order_relaxed) : 0;
}

uint32_t CountHeapCompactions(int index) {
  return ValidIndex(index) ? g_compactions[index].load(std::memory_order_relaxed) : 0;
}
