// The audio memory budget: how much of the machine's memory the rendered-sample cache may use,
// how much of it is rendered before playback starts, and the load figures shown on the meters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "samples/sample_cache.h"

// Bytes the cache may use: physical memory / the [Audio] "CacheSize" divisor, computed in 64 bits
// and capped at the process's address space (so a 32-bit build never budgets more than it can
// address, and a large machine never wraps the figure).
extern std::atomic<uint64_t> AudioMemoryBudget;
// Bytes to render before playback starts, by [Audio] "CacheLoad".
extern std::atomic<uint64_t> PreloadBudget;
// Physical memory in MB, rounded as the Audio Settings dialog shows it.
extern uint32_t TotalMemoryMB;

// The divisor of physical memory for a "CacheSize" value: 0 gives 32, 1 16, 2 8, 4 2, any other 4.
uint32_t CacheSizeDivisor(int cacheSize);
// The budget for a physical memory size, a divisor and the address space cap.
uint64_t BudgetForMemory(uint64_t physicalBytes, uint32_t divisor, uint64_t addressSpace);
// The preload share of a budget for a "CacheLoad" value: 0 none, 1 an eighth, 2 a quarter, 3 a
// half, 4 all, any other value the budget / the CacheSize divisor.
uint64_t PreloadShare(uint64_t budget, int cacheLoad, uint32_t divisor);
// trunc(bytes / 1048576 + 0.9).
uint32_t MemoryMegabytes(uint64_t bytes);

// Computes the budget, the preload share and TotalMemoryMB from the system's memory status and
// the settings (every start of playback, and the Audio Settings dialog).
void ComputeAudioMemoryBudget();

// The system's memory status.
struct MemoryStatus {
  uint64_t totalPhysical;  // bytes of physical memory
  uint64_t addressSpace;   // bytes of virtual address space of this process
};
// Reads it; false when the system does not tell.
bool ReadMemoryStatus(MemoryStatus* status);
// Tests may answer in its place; null restores the system's answer.
using MemoryStatusFn = bool (*)(MemoryStatus* status);
void SetMemoryStatusSource(MemoryStatusFn source);

// ---- Load figures ------------------------------------------------------------------------------

constexpr int LoadTrackCount = 999;
// Milliseconds last spent on each track: table 0 at the first part of a mix buffer (its render,
// effect processing, note repeats), table 1 in the latest render of one of its sounds into the
// sample cache. The timed flag marks tracks that were measured.
extern std::atomic<int32_t> TrackLoadTimes[2][LoadTrackCount];
extern std::atomic<uint8_t> TrackTimedFlags[LoadTrackCount];
// The engine load last shown on the main meter, 0..100.
extern std::atomic<int16_t> EngineLoadPercent;

void RecordTrackLoadTime(int16_t track, int32_t ms, int table);
void ClearTrackLoadTimes();
// The mixer's meter cell of a track's load: 0, or 129 and up.
int TrackLoadMeterValue(int16_t track);
// Computes and stores the engine load 0..100.
int UpdateEngineLoad();

// ---- The budget applied to the sample cache -----------------------------------------------------

// Bytes of all used cache slots (8 a frame).
uint64_t AudioMemoryInUse();
// The budget is at least the memory in use.
bool IsAudioMemoryAvailable();
// A zero-filled block of the sample heap for a cache buffer, or null when the budget refuses it
// (with two or fewer bars ready while playing, a render goes ahead beyond the budget).
// While a mixdown renders a bar, the bar's sounds go ahead beyond the budget.
void* AllocateSampleMemory(size_t bytes);
// Cache buffers refused so far (by the budget or by the heap).
extern std::atomic<uint32_t> SampleMemoryRefusals;
// Frees cached sounds the coming bars do not need: the ones not met again along the play order,
// then (unless onlyWhenShort) the ones met only beyond the look-ahead, until memory suffices.
// With onlyWhenShort nothing happens while memory is available.
void EvictCachedSounds(int onlyWhenShort);

// Frees one cached sound of a track whose share of slots is full: one not met again along the
// play order, else the one met farthest ahead beyond the bars prepared. 0 when every sound of
// the track is needed by a bar prepared (the render waits for the Mixer to move on).
int EvictTrackSound(int16_t track);

// The cache as the budget reads it; the sample cache's own by default, tests may set their own
// (null members restore the cache's).
struct CacheSlotSource {
  bool (*summary)(int slot, CacheSlotSummary* out);
  void (*free)(int slot);
};
void SetCacheSlotSource(const CacheSlotSource& source);
