// The rendered-sample cache as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Stores a note's trigger length and drops the track's cached renders that it outgrows.
void SetTrackItemLength(int16_t track, int note, int16_t length);

// ---- What the engine's memory budget reads of the cache ------------------------------------------

constexpr int SampleCacheSlotCount = 512;

// A slot as the budget sees it: its owning track (-1 free), the sound it holds (its variant), the
// tempo it was rendered at and the frames its buffer holds.
struct CacheSlotSummary {
  int16_t track;
  int16_t variant;
  uint16_t tempoKey;
  int64_t frames;
};
// False for a slot index outside the table.
bool GetCacheSlotSummary(int slot, CacheSlotSummary* summary);
// Frees a slot's buffer and marks it free.
void FreeCacheSlot(int slot);
