// Calls into parts of the sample subsystem that are not built yet: each does the safe nothing.
#include "core/song_model.h"
#include "core/track_events.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_state.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"

// ---- Song model neighbours ------------------------------------------------------------------

// Without cached renders there is nothing to drop: only the length is written.
void SetTrackItemLength(int16_t track, int note, int16_t length) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  if (notes && note >= 0 && note < Track(track).NoteCount) notes[note].triggerLength = length;
}

void UpdateTrackLength(int16_t) {}

// ---- Engine neighbours: curve caches marked stale after an edit while playing ----------------


// ---- Engine neighbours: the memory budget reads the cache (every slot free until it exists) ----
#include "samples/sample_cache.h"

bool GetCacheSlotSummary(int slot, CacheSlotSummary* summary) {
  if (slot < 0 || slot >= SampleCacheSlotCount || !summary) return false;
  *summary = CacheSlotSummary{-1, -1, 0, 0};
  return true;
}
void FreeCacheSlot(int) {}
// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/mp3_encoder.h"
#include "samples/sample_stream.h"
#include "samples/effect_curves.h"
#include "samples/wave_editor.h"

void LoadMp3Encoder() {}
void UnloadMp3Encoder() {}
void CloseWaveEditor() {}
bool WaveEditorIsOpen() { return false; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/beat_tapper.h"
#include "samples/wave_editor.h"

void BeatTapperTick() {}
void WaveEditorPlayCursorTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "samples/beat_tapper.h"
#include "samples/mixdown.h"

int BeatTapperKey(int, int) { return 0; }
void DetectMaximumLevel() {}

// ---- Song file neighbours -------------------------------------------------------------------
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"

void RebuildTrackEffects(int16_t, int) {}
void LoadTrackEffectPresets(int) {}


// ---- Effect chain neighbours: kernels still to come leave the sound as it is ----------------
#include "samples/effect_kernels.h"

bool ApplyDelayEffect(int16_t, float*, const float*, int32_t, int, int32_t, int, int, int) { return true; }
bool ApplyFlanger(int16_t, float*, const float*, const float*, int32_t, int32_t, int, int, int) { return true; }
bool ApplyModulator(int16_t, float*, const float*, const float*, int32_t, int32_t, int, int, int) { return true; }
bool ApplyReverse(int16_t, float*, const float*, int32_t, int32_t, int, int, int) { return true; }
bool ApplyPitchShift(int16_t, float*, const float*, int32_t, int32_t, int, int, int) { return true; }
bool ApplyStepReverse(int16_t, float*, int32_t, int32_t, int, int32_t, int, int32_t) { return true; }
bool ApplyStepPitchShift(int16_t, const float* source, int32_t sourceFrames, float* work,
                         int32_t workFrames, int32_t* produced, int, int, int32_t) {
  int32_t n = sourceFrames < workFrames ? sourceFrames : workFrames;
  if (n < 0) n = 0;
  for (int32_t i = 0; i < 2 * n; ++i) work[i] = source[i];
  if (produced) *produced = n;
  return true;
}
