// The rules the grid edits share about how a track's column is laid out.
#pragma once

#include <cstdint>

#include "song/song_model.h"
#include "samples/effect_curves.h"
#include "songview/sound_placement.h"

namespace grid_rules {

// The track's sound is laid out in runs (1 start, 2..n continuation); run-exempt tracks keep
// one value a bar.
inline bool LaidOutInRuns(int t) { return Track(t).SingleBarEdit == 0; }
inline bool RunExempt(int t) { return !LaidOutInRuns(t); }
inline bool BarGate(int t) { return IsBarGateEffectTrack(static_cast<int16_t>(t)); }
// A run track of kind 0..2 or 6 that is neither bar-gate nor run-exempt.
inline bool IsRunTrack(int t) {
  int k = Track(t).Kind;
  return (k <= 2 || k == 6) && !BarGate(t) && LaidOutInRuns(t);
}
inline int16_t& Cell(int bar, int t) { return GridRow(bar)[t]; }
// The effect value in force at a bar, 127 (none) when there is none.
inline int16_t InForce(int t, int bar) {
  if (bar < 0) return 127;
  int16_t v = static_cast<int16_t>(GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false));
  return v == 0 ? static_cast<int16_t>(127) : v;
}

// From bar `from` to the last bar (bars above 0): an empty cell after a cell m > 0 continues the
// run while m is below the sound's length; with cutAfterStop a cell above 1 right after a stop
// cell becomes 0. Returns whether anything changed.
inline bool RepairRuns(int t, int from, bool cutAfterStop) {
  bool changed = false;
  int length = TrackSoundBars(t);
  for (int b = from > 1 ? from : 1; b < SongHead.BarCount; ++b) {
    int16_t before = Cell(b - 1, t);
    int16_t& cell = Cell(b, t);
    if (cell == 0 && before > 0 && before < length) {
      cell = static_cast<int16_t>(before + 1);
      changed = true;
    } else if (cutAfterStop && cell > 1 && before == -2) {
      cell = 0;
      changed = true;
    }
  }
  return changed;
}

}  // namespace grid_rules
