// The rendered-sample cache: a share of slots per track, each one ready segment of float stereo frames at the
// engine rate (already pitched, stretched to the song tempo, shaped and, for tracks played by
// key, one copy per key). The "File" thread renders the coming bars into it; the Mixer only looks
// slots up and adds them.
//
// A slot is keyed by (track, variant, tempo at the bar); the variant is 1 for every track played
// by steps or notes (length codes of 32 or less). A slot becomes visible when its track number is
// stored, the last step of a render (with release order); readers load it with acquire order and
// may then read every other field of the slot.
#pragma once

#include <atomic>
#include <cstdint>

#include "samples/sample_render.h"

// Each track has a share of slots of its own, enough for the bars the look-ahead keeps ready
// (10 ahead, the current one and 2 behind) with a variant more for a sound running over bars, so
// that a song of every track sounding in every bar never runs out of slots: the memory budget
// alone limits what is cached. The share of track t is slots t x CacheSlotsPerTrack on.
constexpr int CacheTrackCount = 999;
constexpr int CacheSlotsPerTrack = 16;
constexpr int SampleCacheSlotCount = CacheTrackCount * CacheSlotsPerTrack;
constexpr int CacheKeyCount = RenderKeyCount;  // 73 keys, key 36 the sound at its own pitch

struct SampleCacheSlot {
  // Buffer (float stereo frames from the sample heap; the key copies follow one another), the
  // frames of one copy, the allocated bytes, the variant (-1 after a failed render) and the
  // source span read.
  SampleSegment Segment;
  int16_t LevelAtRender;       // the track's volume byte when rendered
  int16_t Relevelled;          // the level was changed in place after rendering
  std::atomic<int16_t> Track;  // the owner; -1 free. Stored last by a render (release).
  uint16_t TempoKey;           // tempo at the rendered bar, hundredths of a BPM
  int32_t LongestNote;         // trigger tracks: longest note in 1/1920 bar; else 0
  int32_t KeyOffsets[CacheKeyCount];  // frame offset of each key's copy, -1 none
  int32_t KeyLengths[CacheKeyCount];  // frames of each key's copy, 0 none
};
extern SampleCacheSlot SampleCache[SampleCacheSlotCount];

// ---- Rendering and look-up ------------------------------------------------------------------

// Renders the sound `variant` of a track for the grid row `row` into a free slot, unless the slot
// exists already. 1 when the slot exists or was rendered; 0 on failure (no free slot, a missing
// file, refused memory, or abandoned because a File-thread lock is waiting): the slot stays free.
// Runs on the "File" thread, or on the interface thread with the File thread held.
int RenderSampleToCache(int16_t track, int16_t variant, int row);
// The slot keyed (track, variant, tempo at the row), or -1. Lock-free; the Mixer's look-up.
int FindCacheSlot(int16_t track, int16_t variant, int row);
// The first slot of a track's share (-1 for a track outside the table).
inline int FirstCacheSlotOfTrack(int track) {
  return track >= 0 && track < CacheTrackCount ? track * CacheSlotsPerTrack : -1;
}
// The slot of an index for reading, or null for a free slot or an index outside the table. The
// pointer is good while the caller keeps the track from being dropped (the Mixer's own hold).
const SampleCacheSlot* CacheSlotAt(int slot);
// The frames of one key's copy in a slot: its first frame (stereo pairs) and its frame count
// through `frames`; null when the slot holds no copy of the key.
const float* CacheSlotKeyFrames(const SampleCacheSlot& slot, int key, int32_t* frames);
// 1 when the track has at least one slot and every slot of the track holds a copy of the key.
int IsKeyCached(int16_t track, int key);

// ---- Dropping and relevelling ----------------------------------------------------------------

// Frees a slot's buffer and marks it free (track and variant -1, tempo key and source start 0).
void FreeCacheSlot(int slot);
// Every slot (start-up, a song closed or reloaded as a whole).
void FreeAllCacheSlots();
// Every slot of a track, under the track's Mixer hold.
void DropTrackFromCache(int16_t track);
// Every slot of the tracks from a section track down to the next section track.
void DropSectionFromCache(int16_t track);
// Every sample track with a sound over bars whose groove value is set.
void DropGrooveTracksFromCache();
// The slots rescaled in place by a volume change (playback start).
void DropRelevelledSlots();
// Applies a new track volume to its cached sounds: while playing, step sounds are rescaled in
// place; otherwise (or for sounds over bars) the track is dropped.
void RelevelTrackCache(int16_t track);
// Tracks inserted: the slots of tracks from `first` on move to track + count.
void RenumberCacheTracks(int16_t first, int16_t count);

// Stores a note's trigger length and drops the track's cached renders that it outgrows.
void SetTrackItemLength(int16_t track, int note, int16_t length);
// Re-times a rendered bar of a sound over bars in 32 slices by the song's groove.
void GrooveRetimeSegment(int16_t track, SampleCacheSlot* slot);

// ---- What the engine's memory budget reads of the cache ------------------------------------------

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
