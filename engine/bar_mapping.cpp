/*
 * Translates song bars into grid rows and start frames, by arithmetic while LoopMapping is on and
 * otherwise through the PlayOrder and BarStarts tables. MapSongBar and BarStartSample test the
 * same flag, so a run sets its mapping before asking either. The other functions work from the
 * grid, the track settings and the mix division.
 */
#include "engine/bar_mapping.h"

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_host.h"
#include "samples/effect_curves.h"

BarLoopMapping LoopMapping = {};
std::atomic<uint16_t> BuffersPerBarOverride{0};

void SetBarLoopMapping(int16_t on, int64_t framesPerBar, int16_t firstRow, int16_t length,
                       int16_t firstSongBar) {
  LoopMapping.on = on;
  LoopMapping.framesPerBar = framesPerBar;
  LoopMapping.firstRow = firstRow;
  LoopMapping.length = length;
  LoopMapping.firstSongBar = firstSongBar;
}

int MapSongBar(int songBar) {
  if (songBar < 0) return -1;
  if (LoopMapping.on) {
    int b = songBar - LoopMapping.firstSongBar;
    if (b < 0) return -2;
    // With firstRow 8, length 4 and firstSongBar 2, song bar 7 gives b = 5 and wraps to row 9.
    if (LoopMapping.length > 0) return LoopMapping.firstRow + b % LoopMapping.length;
    return LoopMapping.firstRow + b;
  }
  if (songBar >= PlayOrderSize) return -1;
  return PlayOrder[songBar];
}

int64_t BarStartSample(int songBar) {
  if (songBar < 0) return 0;
  // Count-in bars take time too, so firstSongBar is not subtracted: song bar 2 starts at 2 *
  // framesPerBar.
  if (LoopMapping.on) return static_cast<int64_t>(songBar) * LoopMapping.framesPerBar;
  if (songBar >= PlayOrderSize) return -1;
  return BarStarts[songBar];
}

uint16_t PlaybackBuffersPerBar() {
  const uint16_t division = MixBuffersPerBar.load(std::memory_order_relaxed);
  return division ? division : 1;
}

uint16_t BuffersPerBar() {
  uint16_t override = BuffersPerBarOverride.load(std::memory_order_relaxed);
  // Unlike PlaybackBuffersPerBar, this passes on a zero division.
  return override ? override : MixBuffersPerBar.load(std::memory_order_relaxed);
}

int LastUsedBar(bool allTracks) {
  if (!BarGrid) return 1;
  const int tracks = SongHead.TrackCount < MaxTrackCount ? SongHead.TrackCount : MaxTrackCount;
  for (int bar = SongHead.BarCount - 1; bar >= 0; --bar) {
    const int16_t* row = GridRow(bar);
    // Tempo changes and bookmarks count even when allTracks is false.
    if (row[GridTempoCell] != 0 || row[GridBookmarkCell] != 0) return bar + 1;
    for (int t = 0; t < tracks; ++t)
      if (row[t] != 0 && (allTracks || Track(t).Enabled)) return bar + 1;
  }
  return 1;
}

int StepsPerBar(int track) {
  if (!TrackTable || track < 0 || track >= SongHead.TrackCount) return 32;
  const TrackRecord& r = Track(track);
  // Triplet is tested first, so it gives 24 whatever the pattern settings.
  if (r.Triplet) return 24;
  if (r.Kind == 3 && r.PatternSource == 2 && r.PatternResolution != 32) return 24;
  return 32;
}

void MoveTrackSoundRange(int16_t track, int from, int to) {
  if (from == to) return;
  // While stopped an open plug-in editor that follows recorded automation shows the new values.
  if (!IsPlaying) ApplyPluginAutomationNow(track, 0);
  InvalidateEffectCache(track, from, to);
}
