// The program's private heaps. All memory of the sequencer comes from six heaps chosen by index;
// every allocation is zero-filled (except HeapAllocRaw) and, while BufferGuardEnabled is set,
// carries 128 zeroed bytes behind the requested size. Every free clears the caller's pointer, and
// the two big audio heaps are compacted after each free.
//
// A heap whose handle is 0 (before CreatePrivateHeaps, after DestroyPrivateHeaps, after a failed
// creation, and always in the native build, which has no heaps) is served by the general-purpose
// allocator with the same rules.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PrivateHeapCount = 6;

// Heap indexes.
enum : int {
  GeneralHeap = 0,   // song memory, track arrays, window buffers, everything else
  SampleHeap = 1,    // the rendered-sample cache and the sample DSP buffers
  PlaybackHeap = 2,  // preview and playback buffers, the wave editor's buffers
  PluginHeap = 3,    // plug-in host buffers
  UnusedHeap = 4,
  AsioHeap = 5,      // ASIO buffers
};

// Bytes of zeroes kept behind every block while the guard is on.
constexpr size_t BufferGuardBytes = 128;

// The heap handles (HANDLEs on Windows), 0 where the general-purpose allocator serves. Written only
// by CreatePrivateHeaps and DestroyPrivateHeaps, at start-up and shut-down, before the worker
// threads start and after they end.
extern void* PrivateHeapTable[PrivateHeapCount];

// 1 at start; the "-nobufferguard" switch clears it before the heaps are used.
extern int BufferGuardEnabled;

// Creates the six heaps in index order: growable, serialised. A failed creation leaves 0.
void CreatePrivateHeaps();
// Destroys the six heaps in index order and sets every handle to 0.
void DestroyPrivateHeaps();

// Tests make allocations fail: while a hook is set, every request it answers true for gives null.
using HeapFailureHook = bool (*)(int index, size_t bytes);
void SetHeapFailureHook(HeapFailureHook hook);

// Requests of the calling thread that a heap refused (a failing hook's included), counted since the
// thread began: code that must tell refused memory from its other failures compares the count
// before and after its work.
uint32_t HeapRefusalsOfThisThread();

// A zero-filled block of bytes (+128 with the guard; a request of 0 becomes 1), or null.
void* HeapAllocZero(int index, size_t bytes);
// The same size rule without clearing the requested part (the guard is still zero).
void* HeapAllocRaw(int index, size_t bytes);
// Resizes a block (a null block is allocated afresh). Bytes beyond the old size are zero and,
// with the guard, the last 128 bytes of the new block are zeroed again. Returns null on failure
// and the old block then stays valid.
void* HeapReallocZero(int index, void* block, size_t bytes);
// Frees *pointer and sets it to null; does nothing when *pointer (or pointer) is null. A free on
// heap 1 or 2 compacts that heap.
void HeapFreeNull(int index, void** pointer);
template <typename T>
inline void HeapFreeNull(int index, T** pointer) {
  if (!pointer) return;
  void* block = *pointer;
  HeapFreeNull(index, &block);
  *pointer = static_cast<T*>(block);
}

// The size of a block as its heap handed it out (guard included); 0 for a null block.
size_t HeapBlockSize(int index, const void* block);
// How many times a heap has been compacted since the program started.
uint32_t CountHeapCompactions(int index);
// Blocks of a heap handed out and not yet freed, counted since the program started (a leak
// shows as a count that does not come back).
int64_t CountHeapBlocks(int index);

// The platform's heap calls, used by the functions above for a heap with a non-zero handle.
// Windows: the Win32 heap functions. Native: there are no heaps; creation gives 0.
namespace heap_platform {
void* Create();
void Destroy(void* heap);
void* Alloc(void* heap, size_t bytes, bool zero);
// Growth is zero-filled; null on failure with the old block untouched.
void* Realloc(void* heap, void* block, size_t bytes);
bool Free(void* heap, void* block);
size_t Size(void* heap, const void* block);
void Compact(void* heap);
}  // namespace heap_platform
