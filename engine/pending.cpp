// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"

int16_t OutputSlotsInUse = 1;
int16_t OutputDeviceCount = 1;
int16_t DeviceLatencyMs = 50;
int16_t CacheSizeSetting = 2;
int16_t CacheLoadSetting = 0;
int16_t PreviewBufferSpeedSetting = 1;

void HaltWorkerThreadsForReport() {}
void StopAllPreviews() {}

// Until the song model's tempo is read: every bar at 120 BPM.
uint16_t GetTempoAtBar(int) { return 12000; }
int64_t SamplesPerBar(int row) { return SamplesPerBarAtTempo(GetTempoAtBar(row)); }

// ---- Song model neighbours: holds, bar mapping, timing, playback preparation ---------------
#include "core/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"

void LockMixerForTrack(int16_t) {}
void UnlockMixerForTrack(int16_t) {}
void LockFileThreadForTrack(int16_t) {}
void UnlockFileThreadForTrack(int16_t) {}
void LockPreviewThreads(int) {}
void UnlockPreviewThreads(int) {}

void ReprepareTrackAhead(int16_t) {}
void ReprepareAllAhead(int) {}
int16_t AuditionState = 0;
int16_t AuditionTrack = -1;

// The two bar-mapping rules are plain reads of the model, so they are whole here already.
int StepsPerBar(int track) {
  if (track < 0 || track >= SongHead.TrackCount) return 32;
  const TrackRecord& r = Track(track);
  if (r.Triplet) return 24;
  if (r.Kind == 3 && r.PatternSource == 2 && r.PatternResolution != 32) return 24;
  return 32;
}

int LastUsedBar(bool allTracks) {
  for (int b = SongHead.BarCount - 1; b >= 0; --b) {
    const int16_t* row = GridRow(b);
    if (row[GridTempoCell] != 0 || row[GridBookmarkCell] != 0) return b + 1;
    for (int t = 0; t < SongHead.TrackCount; ++t)
      if (row[t] != 0 && (allTracks || Track(t).Enabled)) return b + 1;
  }
  return 1;
}
