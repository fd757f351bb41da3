// Calls into parts of the sample subsystem that are not built yet: each does the safe nothing.
#include "core/song_model.h"
#include "core/track_events.h"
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
#include "samples/wave_editor.h"

void LoadMp3Encoder() {}
void UnloadMp3Encoder() {}
int16_t WaveEditorTrack = -1;
TrackRecord* WaveEditorRecord = nullptr;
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

// ---- Plug-in host neighbours: the progress dialog ---------------------------------------------
#include "samples/progress_dialog.h"

// No dialog is shown yet; the cancel flag is real, so jobs and their cancellers already agree.
ProgressDialogStateRecord ProgressDialogState{};
void OpenProgressDialog(WindowHandle, const char*) {}
void UpdateProgressDialog(int16_t, int16_t, const char*, const char*, int16_t) {}
void CloseProgressDialog() {}
void PumpProgressMessages() {}
