/*
 * Works out what an effect track does in one song bar as 384 tick values, and writes the grid
 * cells those values come from. GetEffectCurve maps the bar to a grid row, finds the value in
 * force, ramps and shapes it, then gates it by notes or scales it by a step pattern before a
 * second shaping. GetAutomationCurve and GetEffectValueAtStep build on that result. Curves for the
 * bar set by SetEffectCurveCacheBar are shared between threads through a float cache with sequence
 * numbers and stale flags. Whatever changes a cell must mark the caches stale after the write, as
 * SetEffectGridValue does.
 */
#include "samples/effect_curves.h"

#include <algorithm>
#include <cstring>

#include "base/heaps.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "midi/midi_instruments.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_tracks.h"
#include "samples/sample_convert.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

// The table is the order every list of effect kinds shows.
const EffectKind EffectKindTable[EffectKindCount] = {
    {"Compressor", 14}, {"Delay", 125},        {"Distortion", 5},   {"Echo", 21},
    {"Equaliser", 15},  {"Expander", 122},     {"Filter", 2},       {"Harmoniser", 19},
    {"Flanger", 13},    {"Modulator", 8},      {"Note Settings", 121}, {"Pitch Shift", 127},
    {"Reverb", 20},     {"Reverse", 4},        {"Stereo", 10},      {"Tone Control", 11},
    {"Volume", 7},      {"XG Reverb", 91},     {"XG Chorus", 93},   {"XG Variation", 94},
};

// Zero-initialised, so Curves is null and both cache functions turn callers away until
// AllocateEffectCurveCache has run.
EffectCurveCacheState EffectCurveCache{};
std::atomic<int32_t> MixPickerBar{-1};

namespace {

// A per-track sequence number guards each cached curve: odd while a writer fills it, so a reader
// on another thread never takes a half-written curve.
std::atomic<uint32_t> CacheVersion[MaxTrackCount];
// Kept apart from the sequence number so that an edit can mark a curve without waiting for a
// writer that holds the number odd.
std::atomic<uint8_t> CacheStale[MaxTrackCount];
// Counts the marks that make cached curves stale (edits and a change of the cached bar). A curve
// worked out while one came stays stale, since it may have read the cells from before it.
std::atomic<uint32_t> CurveEdits{0};

// The cell value in force before an edit gesture began (track -1: none).
std::atomic<int16_t> EditedTrack{-1};
// Stays -1 for effect kinds whose edits are heard at once. EditedTrack is stored last with release
// order, so a reader that sees the track also sees this bar and the cell.
std::atomic<int32_t> EditedBar{-1};
std::atomic<int16_t> EditedCell{-1};

// Tests both limits because the song's table and the fixed arrays of MaxTrackCount entries are
// indexed with the same number.
bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount && track < MaxTrackCount; }

void FillCurve(float* curve, float value) { std::fill(curve, curve + EffectCurveTicks, value); }

bool IsValueCell(int cell) { return cell >= EffectCellValueBase && cell <= EffectCellValueBase + 127; }

// Rows outside the grid read as 0, the same as an empty cell. The track is not checked here, so
// callers validate it first.
int16_t CellAt(int bar, int track) {
  if (bar < 0 || bar >= SongHead.BarCount) return 0;
  return GetGridCell(bar, track);
}

// These automation tracks carry no continuous value: they are kept out of bar gating and out of
// the averages of GetAutomationCurve.
bool IsPresetOrProgramAutomation(const TrackRecord& r) {
  return r.SubKind == EffectAutomation && r.AutomationTarget == 2 &&
         (r.PluginItem == 2 || r.PluginItem == 3);
}

// Stores a curve in the float cache when it is for the bar the cache serves; `edits` is the count
// of marks read before the curve was worked out.
void StoreInCache(int16_t track, int songBar, const float* curve, uint32_t edits) {
  EffectCurveCacheState& c = EffectCurveCache;
  if (!c.Curves || track >= c.Tracks || songBar != c.Bar.load(std::memory_order_acquire)) return;
  uint32_t v = CacheVersion[track].load(std::memory_order_relaxed);
  // An odd number, or a lost exchange, means another writer owns the slot. Dropping the store
  // costs only a later recalculation, as the caller already has its curve.
  if ((v & 1) ||
      !CacheVersion[track].compare_exchange_strong(v, v + 1, std::memory_order_acq_rel))
    return;  // another thread is storing it
  std::memcpy(c.Curves + static_cast<size_t>(track) * EffectCurveTicks, curve,
              EffectCurveTicks * sizeof(float));
  // The flag is cleared before the count is compared, and a mark raises the count before it sets
  // the flag. So either this thread sees the new count or the mark's 1 lands after this 0. If the
  // count was 7 at the start and is 8 now, the curve stays stale.
  CacheStale[track].store(0, std::memory_order_seq_cst);
  if (CurveEdits.load(std::memory_order_seq_cst) != edits) CacheStale[track].store(1, std::memory_order_seq_cst);
  // With v = 4 the number was 5 during the copy and becomes 6 here, so a reader that began at 4
  // sees the difference and rejects its copy.
  CacheVersion[track].store(v + 2, std::memory_order_release);
}

// Returns false on any doubt, and the buffer may then hold a half-copied curve. GetEffectCurve
// refills it before going on.
bool LoadFromCache(int16_t track, int songBar, float* curve) {
  EffectCurveCacheState& c = EffectCurveCache;
  if (!c.Curves || track >= c.Tracks || songBar != c.Bar.load(std::memory_order_acquire)) return false;
  uint32_t v = CacheVersion[track].load(std::memory_order_acquire);
  if ((v & 1) || CacheStale[track].load(std::memory_order_acquire)) return false;
  std::memcpy(curve, c.Curves + static_cast<size_t>(track) * EffectCurveTicks,
              EffectCurveTicks * sizeof(float));
  // Keeps the copy's reads ahead of the second look at the sequence number; without it the check
  // could pass on values read afterwards.
  std::atomic_thread_fence(std::memory_order_acquire);
  return CacheVersion[track].load(std::memory_order_relaxed) == v &&
         !CacheStale[track].load(std::memory_order_relaxed);
}

// A note of any key (key < 0) or of the key in the window of a step ending at time.
bool NoteInStepWindow(int track, int time, int key) {
  if (key >= 0) return FindNoteInWindow(track, time, key) > 0;
  const TrackRecord& r = Track(track);
  if (r.Steps == 0 || !BlocksOfTrack(track).Notes) return false;
  // The window is one of the track's own steps wide: with 96 steps per bar and Steps 16, w is 6,
  // and time 20 asks for notes from 15 to 20.
  int w = StepsPerBar(track) / std::max<int>(1, r.Steps);
  int first = 0, stop = 0;
  FindNoteRange(track, std::max(0, time - w + 1), time, &first, &stop);
  return stop > first;
}

}  // namespace

// ---- Caches ---------------------------------------------------------------------------------

void FreeEffectCurveCache() {
  EffectCurveCacheState& c = EffectCurveCache;
  HeapFreeNull(GeneralHeap, &c.Curves);
  HeapFreeNull(GeneralHeap, &c.Curves16);
  // With 0 tracks the bounds test in the cache functions rejects every track number.
  c.Tracks = 0;
}

void AllocateEffectCurveCache() {
  FreeEffectCurveCache();
  EffectCurveCacheState& c = EffectCurveCache;
  int tracks = std::min<int>(SongHead.TrackCount, MaxTrackCount);
  if (tracks > 0) {
    c.Curves16 = static_cast<int16_t*>(
        HeapAllocZero(GeneralHeap, static_cast<size_t>(tracks) * EffectCurveTicks * sizeof(int16_t)));
    c.Curves = static_cast<float*>(
        HeapAllocZero(GeneralHeap, static_cast<size_t>(tracks) * EffectCurveTicks * sizeof(float)));
    // Both buffers or neither: after a failed allocation curves are still worked out, just on
    // every call.
    if (!c.Curves || !c.Curves16) {
      FreeEffectCurveCache();
      return;
    }
    c.Tracks = tracks;
  }
  // The new buffers hold zeros, and 0 is a legal effect value, so without these marks a silent
  // curve would be served as a real one.
  MarkEffectCurvesDirty();
  MarkTrackCurvesDirty();
}

void MarkEffectCurvesDirty() {
  for (std::atomic<uint8_t>& stale : EffectCurveCache.PortStale) stale.store(1, std::memory_order_release);
}

void MarkTrackCurvesDirty() {
  // Raised before the flags are set; StoreInCache depends on this order to notice a mark that
  // arrives while it is storing.
  CurveEdits.fetch_add(1, std::memory_order_seq_cst);
  for (int t = 0; t < MaxTrackCount; ++t) CacheStale[t].store(1, std::memory_order_seq_cst);
  MixPickerBar.store(-1);
}

void SetEffectCurveCacheBar(int songBar) {
  // Asking for the same bar again keeps the curves already cached for it.
  if (EffectCurveCache.Bar.load() == songBar) return;
  CurveEdits.fetch_add(1, std::memory_order_seq_cst);
  // The new bar goes between the count and the flags. A writer that still saw the old bar either
  // finds the count changed or has its curve marked by the loop below; flags set earlier could be
  // cleared again by such a writer.
  EffectCurveCache.Bar.store(songBar, std::memory_order_release);
  for (int t = 0; t < MaxTrackCount; ++t) CacheStale[t].store(1, std::memory_order_seq_cst);
}

// ---- Shapes and kinds -----------------------------------------------------------------------

bool IsBipolarEffectTrack(int16_t track) {
  if (!ValidTrack(track) || !IsTrackUsed(track) || !IsEffectTrack(track)) return false;
  const TrackRecord& r = Track(track);
  int code = r.SubKind;
  int option = r.TrackParameter;
  if (code == EffectPitchShift) return true;
  if (code == EffectAutomation) {
    if (r.AutomationTarget == 4) return true;
    if (r.AutomationTarget == 2 && r.PluginItem == 1) {
      // The named controller targets that rest at 64: pan, pitch bend, resonance, brightness,
      // attack and release.
      int cc = r.MidiController;
      return cc == 10 || cc == 128 || cc == 71 || cc == 74 || cc == 73 || cc == 72;
    }
    return false;
  }
  // For Note Settings the chosen parameter decides whether the values have a centre.
  if (code == EffectNoteSettings) return option == 0 || option == 2 || option == 3 || option == 5;
  // Under a MIDI track with an instrument, the controller the effect is sent as decides, and only
  // 10 is centred. This overrides the built-in rule below, so Stereo sent as another controller
  // counts as one-sided.
  int16_t owner = FindOwnerTrack(track);
  if (owner >= 0 && IsMidiTrack(owner) && Track(owner).MidiInstrument >= 0)
    return MidiEffectEntryController(Track(owner).MidiInstrument, code) == 10;
  if (code == EffectStereo || code == EffectToneControl) return true;
  return code == EffectVolume && option != 0;
}

bool IsBarGateEffectTrack(int16_t track) {
  if (!ValidTrack(track) || !IsTrackUsed(track) || !IsEffectTrack(track)) return false;
  const TrackRecord& r = Track(track);
  // In mode 5 the cell is a 1-based pattern bar and not a level, so GetEffectCurve must not decode
  // it as a value.
  return r.PatternSource == 2 && r.PatternPositionMode == 5 && !IsPresetOrProgramAutomation(r);
}

namespace {

// One value through a law setting (1 level law, 2 inverse, anything else the inverse law);
// `swap` exchanges the two directions.
float ShapeOne(float x, int setting, bool bipolar, bool swap) {
  auto law = [swap](bool forward, float v) {
    if (swap) forward = !forward;
    return forward ? LevelToGain(v) : GainToLevel(v);
  };
  if (bipolar) {
    // Each half is stretched to the full range, bent and squeezed back: 96 gives h = 64 and g =
    // 64, so the result is law(64) / 2 + 64, and 32 gives law(64) / 2. The halves use opposite
    // directions, which makes the bend mirror around the centre.
    float h = x >= 64 ? 64.0f : 0.0f;
    float g = (x - h) * 2;
    bool forward = (setting == 1 && h == 0) || (setting == 2 && h == 64);
    return law(forward, g) / 2 + h;
  }
  return law(setting == 1, x);
}

}  // namespace

void ShapeEffectCurve(int16_t track, float* curve, int which) {
  if (!ValidTrack(track) || !curve) return;
  const TrackRecord& r = Track(track);
  int setting = which == 2 ? r.GridValueLaw : r.CurveValueLaw;
  if (setting == 0) return;
  bool bipolar = IsBipolarEffectTrack(track);
  // Off ticks are skipped because -1 is a marker, and the law could turn it into a level.
  for (int i = 0; i < EffectCurveTicks; ++i)
    if (curve[i] != EffectCurveNone) curve[i] = ShapeOne(curve[i], setting, bipolar, false);
}

int ShapeEffectValue(int16_t track, int value, bool inverse, int which) {
  // The ends 0 and 127 stay fixed whatever the law, and so does anything outside the range, such
  // as -1.
  if (!ValidTrack(track) || value < 1 || value > 126) return value;
  const TrackRecord& r = Track(track);
  int setting = which == 2 ? r.GridValueLaw : r.CurveValueLaw;
  if (setting == 0) return value;
  // The 0.99 offsets work with the truncating cast so that the two directions round opposite ways:
  // a shaped 40.2 becomes 41 going forward and 39 going back.
  float x = static_cast<float>(value) + (inverse ? 0.0f : 0.99f);
  float y = ShapeOne(x, setting, IsBipolarEffectTrack(track), inverse);
  return static_cast<int>(inverse ? y - 0.99f : y + 0.99f);
}

// ---- Patterns and gates ---------------------------------------------------------------------

int GetPatternValuesForBar(int16_t track, int patternBar, int16_t* values) {
  // The fill value equals PatternValueHold, so a tick without an entry later means "keep the
  // previous value".
  std::fill(values, values + EffectCurveTicks, static_cast<int16_t>(-1));
  if (!ValidTrack(track) || patternBar < 0) return -1;
  const ControlEvent* list = BlocksOfTrack(track).Controls;
  if (!list) return -1;
  // Entry positions run on through the whole pattern: pattern bar 2 covers positions 768 to 1151.
  int32_t start = patternBar * EffectCurveTicks;
  int32_t first = 0, stop = 0;
  FindControlEventRange(track, start, start + EffectCurveTicks - 1, &first, &stop);
  for (int32_t i = first; i < stop; ++i) {
    int32_t tick = list[i].position - start;
    if (tick >= 0 && tick < EffectCurveTicks) values[tick] = list[i].value;
  }
  // The entry just before the bar supplies the value held into it. This can be PatternValueOff,
  // which GetEffectCurve handles.
  return first > 0 ? static_cast<int16_t>(list[first - 1].value) : -1;
}

int GetRetriggeredPatternValues(int16_t track, int row, int16_t* values) {
  std::fill(values, values + EffectCurveTicks, static_cast<int16_t>(-1));
  if (!ValidTrack(track)) return -1;
  int16_t owner = FindOwnerTrack(track);
  if (owner < 0 || Track(owner).Steps > 32) return -1;
  // The owner's sequence bar (1-based) that plays in this row.
  int d = -1;
  // The nearest owner cell at or above the row starts a sequence, and later rows count on from it:
  // cell 3 at row 8 makes row 10 play bar 5.
  for (int n = std::min<int>(row, SongHead.BarCount - 1); n >= 0; --n) {
    int c = CellAt(n, owner);
    if (c > 0) {
      d = row - n + c;
      break;
    }
  }
  if (d < 1) return -1;
  int s = StepsPerBar(owner);
  if (s <= 0) return -1;
  const NoteEvent* notes = BlocksOfTrack(owner).Notes;
  int count = Track(owner).NoteCount;
  bool marked[EffectCurveTicks] = {};
  bool anyMark = false;
  int since = -1;
  // Stopping at the first note past the bar relies on the notes being sorted by time.
  for (int i = 0; notes && i < count && notes[i].time < s * d; ++i) {
    int p = notes[i].time;
    if (p <= (d - 1) * s) {
      // Ticks elapsed between this note and the start of the bar; the last such note wins. With s
      // = 96, d = 5 and p = 360 this is 1920 - 1440 - 384 = 96, so the bar opens 96 ticks into the
      // pattern.
      since = d * EffectCurveTicks - p * EffectCurveTicks / s - EffectCurveTicks;
    } else {
      // Notes inside the bar become restart ticks: with s = 96 and d = 5, a note at 408 lies 24
      // steps in and marks tick 96.
      int tick = (p - (d - 1) * s) * (EffectCurveTicks / s);
      if (tick >= 0 && tick < EffectCurveTicks) {
        marked[tick] = true;
        anyMark = true;
      }
    }
  }
  if (since < 0) return -1;
  const ControlEvent* list = BlocksOfTrack(track).Controls;
  if (!list) return -1;
  int32_t first = 0, stop = 0;
  FindControlEventRange(track, since, since + EffectCurveTicks - 1, &first, &stop);
  int firstMark = EffectCurveTicks;
  for (int t = 0; t < EffectCurveTicks; ++t)
    if (marked[t]) {
      firstMark = t;
      break;
    }
  // Up to the first restart the pattern simply runs on from where the earlier note has brought it.
  for (int32_t i = first; i < stop; ++i) {
    int tick = list[i].position - since;
    if (tick > firstMark) break;
    if (tick >= 0 && tick < EffectCurveTicks) values[tick] = list[i].value;
  }
  if (anyMark) {
    int16_t pattern[EffectCurveTicks];
    std::fill(pattern, pattern + EffectCurveTicks, static_cast<int16_t>(-1));
    int32_t f2 = 0, s2 = 0;
    FindControlEventRange(track, 0, EffectCurveTicks - 1, &f2, &s2);
    for (int32_t i = f2; i < s2; ++i) {
      int tick = list[i].position;
      if (tick >= 0 && tick < EffectCurveTicks) pattern[tick] = list[i].value;
    }
    int lastMark = -1;
    // From the first mark on, every tick reads the pattern relative to the latest mark. With marks
    // at 96 and 288, tick 100 reads entry 4 and tick 300 reads entry 12.
    for (int t = 0; t < EffectCurveTicks; ++t) {
      if (marked[t]) lastMark = t;
      if (lastMark >= 0) values[t] = pattern[t - lastMark];
    }
  }
  return first > 0 ? static_cast<int16_t>(list[first - 1].value) : -1;
}

// Only takes values away: ticks of steps with a note keep what the caller put there, so the curve
// must be filled first. With useOwnSteps the key argument is replaced.
void GateCurveByNotes(int16_t track, float* curve, bool useOwnSteps, int patternIndex, int key) {
  if (!ValidTrack(track) || !curve) return;
  int s = StepsPerBar(track);
  int n = s;
  if (useOwnSteps) {
    n = Track(track).Steps;
    if (n < 1 || n > 32) n = s;
    key = 36;
  }
  // With 16 steps each one spans 24 ticks, so an empty step 3 clears ticks 72 to 95. For pattern 2
  // and 96 steps per bar, that step is looked up at 2 * 96 + 3 * 96 / 16 = 210.
  int ticksPerStep = EffectCurveTicks / n;
  for (int i = 0; i < n; ++i) {
    bool note;
    if (useOwnSteps)
      note = FindNoteAfter(track, patternIndex * s + i * s / n, key) > 0;
    else
      note = NoteInStepWindow(track, patternIndex * s + i, key);
    if (!note) std::fill(curve + i * ticksPerStep, curve + (i + 1) * ticksPerStep, EffectCurveNone);
  }
}

// ---- The curve of a bar ---------------------------------------------------------------------

int GetEffectCellForCurve(int16_t track, int bar) {
  // The track is read first with acquire order, to match the release store in SetEffectGridValue.
  // The test bar >= 0 stops a request for bar -1 from matching the -1 that means no held bar.
  if (EditedTrack.load(std::memory_order_acquire) == track && EditedBar.load() == bar && bar >= 0)
    return EditedCell.load();
  return CellAt(bar, track);
}

// Every return of false leaves the curve all -1, so callers may read it without checking the
// answer. True does not promise values either, as gating can clear every tick.
bool GetEffectCurve(int16_t track, int songBar, float* curve, int gateKey) {
  float scratch[EffectCurveTicks];
  if (!curve) curve = scratch;  // only the answer is wanted
  if (!ValidTrack(track)) {
    FillCurve(curve, EffectCurveNone);
    return false;
  }
  int16_t owner = FindOwnerTrack(track);
  int row = MapSongBar(songBar);
  int nextRow = MapSongBar(songBar + 1);
  // A hit can answer true at once because only successful curves are stored; bars without an
  // effect are worked out again on each call.
  if (gateKey == -1 && LoadFromCache(track, songBar, curve)) return true;
  // Must be read before the first cell. Taken later, an edit made in between would go unnoticed
  // and an outdated curve would pass as fresh.
  const uint32_t edits = CurveEdits.load(std::memory_order_seq_cst);
  FillCurve(curve, EffectCurveNone);
  if (row < 0 || row >= SongHead.BarCount) return false;
  const TrackRecord& r = Track(track);

  if (r.Kind == TrackKindCutoff) {
    // A cutoff track's cell is a 1-based pattern bar, hence cell - 1 for the gate.
    int cell = CellAt(row, track);
    if (cell <= 0) return false;
    FillCurve(curve, r.SubKind == EffectVolume ? LevelToGain(r.Volume) : 0.0f);
    if (r.Steps < 33) GateCurveByNotes(track, curve, r.OnePitch != 0, cell - 1, gateKey);
    // A curve gated for one key is that key's only: the cache serves callers asking for any.
    if (gateKey == -1) StoreInCache(track, songBar, curve, edits);
    return true;
  }
  if (r.Kind != TrackKindEffect) return false;
  if (r.LengthInBars == 0 && r.PatternSource == 2) return false;
  // An effect under an inaudible sound track has no effect either, except on a preview track.
  if (owner >= 0 && IsSoundTrack(owner) && !IsTrackAudibleInPlayback(owner) &&
      !IsPreviewPluginTrack(track))
    return false;

  // The grid value.
  bool barGate = IsBarGateEffectTrack(track);
  float value = -1;
  int startRow = row;
  if (barGate) {
    // Full depth: the pattern's values then pass the scaling by v / 127 below unchanged.
    if (CellAt(row, track) > 0) value = 127;
  } else {
    // Searches upwards for the nearest non-empty cell, since an empty one continues the value
    // above it. Anything other than a value ends the search with the effect off.
    for (int n = row; n >= 0; --n) {
      int cell = GetEffectCellForCurve(track, n);
      if (cell == 0) continue;
      if (IsValueCell(cell)) {
        value = static_cast<float>(cell - EffectCellValueBase);
        startRow = n;
      } else if (cell == EffectCellStop && n == row && songBar > 0) {
        // The bar of a stop marker right after a value lets the effect fade out.
        int prevRow = MapSongBar(songBar - 1);
        if (prevRow >= 0 && IsValueCell(GetEffectCellForCurve(track, prevRow))) return true;
      }
      break;
    }
  }
  if (value < 0) return false;
  FillCurve(curve, value);

  // Ramp towards the next value entry: a staircase of 384 / steps ticks.
  if (r.RampSteps > 0 && !barGate) {
    // Only the nearest entry below counts. A stop marker there ends the search, and the value
    // stays flat up to it.
    int next = -1, nextEntryRow = -1;
    for (int n = row + 1; n < SongHead.BarCount; ++n) {
      int cell = GetEffectCellForCurve(track, n);
      if (cell == 0) continue;
      if (IsValueCell(cell)) {
        next = cell - EffectCellValueBase;
        nextEntryRow = n;
      }
      break;
    }
    if (next >= 0 && next != value) {
      // RampSteps 16 gives stairs of 24 ticks. The minimum keeps the step from becoming 0, which
      // the remainder below could not take.
      int step = std::max(1, EffectCurveTicks / std::min<int>(r.RampSteps, EffectCurveTicks));
      // The ramp spans all bars between the two entries. From 20 at row 4 to 100 at row 8 it is
      // 1536 ticks, so row 6 starts at 20 + 80 * 768 / 1536 = 60 and its next 24-tick stair is
      // 61.25.
      double span = static_cast<double>(nextEntryRow - startRow) * EffectCurveTicks;
      for (int i = 0; i < EffectCurveTicks; ++i) {
        if (i > 0 && i % step != 0)
          curve[i] = curve[i - 1];
        else
          curve[i] = static_cast<float>(
              value + (next - value) * ((row - startRow) * EffectCurveTicks + i) / span);
      }
    }
  }
  ShapeEffectCurve(track, curve, 2);
  // Without a pattern the grid value is the whole result, and CurveValueLaw is not applied.
  if (r.PatternSource == 0) {
    StoreInCache(track, songBar, curve, edits);
    return true;
  }

  // Where in the pattern this bar plays.
  int length = std::max<int>(1, r.LengthInBars);
  int mode = r.PatternPositionMode;
  int pos = row, nextPos = nextRow;
  if (mode == 3) {
    if (owner < 0) {
      mode = 1;
    } else {
      // Mode 3 counts from the latest row where the owner starts at its bar 1, then continues as
      // mode 2. If there is no such row, the row of the effect value stays the origin.
      for (int n = row; n >= 0; --n)
        if (CellAt(n, owner) == 1) {
          startRow = n;
          break;
        }
      mode = 2;
    }
  }
  // nextPos is the pattern bar that follows and serves only the smoothing of the last step. It can
  // turn negative when the song jumps back, which counts as no next value. As an example, mode 1
  // with length 4 plays pattern bar 2 in row 10.
  switch (mode) {
    case 1:
      pos = row % length;
      nextPos = nextRow < 0 ? -1 : nextRow % length;
      break;
    case 2:
      pos = row - startRow;
      nextPos = nextRow < 0 ? -1 : nextRow - startRow;
      break;
    case 5: {
      pos = CellAt(row, track) - 1;
      int c = nextRow < 0 ? 0 : CellAt(nextRow, track);
      nextPos = c > 0 ? c - 1 : -1;
      break;
    }
    case 4:
      pos = 0;
      nextPos = 1;
      break;
    default:
      nextPos = nextRow < 0 ? -1 : nextRow;
      break;
  }

  // Here the track's notes act as the pattern, leaving the grid value on steps with a note. Mode 4
  // is left out because its position depends on the owner's notes.
  if (r.PatternSource == 1 && mode != 4) {
    GateCurveByNotes(track, curve, true, pos, -1);
    ShapeEffectCurve(track, curve, 1);
    StoreInCache(track, songBar, curve, edits);
    return true;
  }

  // The step pattern of this bar.
  int resolution = r.PatternResolution;
  if (resolution < 1 || resolution > EffectCurveTicks) resolution = 32;
  int stepLen = EffectCurveTicks / resolution;
  int16_t values[EffectCurveTicks];
  int held = mode == 4 ? GetRetriggeredPatternValues(track, row, values)
                       : GetPatternValuesForBar(track, pos, values);
  // An off entry carried in from before the bar becomes -1, the same number as EffectCurveNone, so
  // the bar starts switched off.
  if (held == PatternValueOff) held = -1;
  float P[EffectCurveTicks];
  float heldValue = static_cast<float>(held);
  // Entries are taken only at step starts. At resolution 32 these are ticks 0, 12, 24 and so on,
  // and an entry at tick 5 is ignored.
  for (int i = 0; i < EffectCurveTicks; ++i) {
    if (i % stepLen == 0) {
      int v = values[i];
      if (v == PatternValueOff)
        heldValue = EffectCurveNone;
      else if (v != PatternValueHold)
        heldValue = static_cast<float>(v);
    }
    P[i] = heldValue;
  }

  // Smoothing between the first values of successive steps.
  if (r.PatternSmoothing != 0) {
    // Stays -1 when the next bar has no plain value on its first step; the last step of this bar
    // is then left flat.
    float nextVal = -1;
    if (nextPos >= 0) {
      int v = GetStepEntryValue(track, nextPos * EffectCurveTicks);
      if (v >= 0) nextVal = static_cast<float>(v);
    }
    // A step is smoothed only when it and its successor are above 0 and it differs from the step
    // before it, so off steps and repeats keep their value.
    auto smooth = [&](int len, auto fill) {
      float previous = -1;
      for (int k = 0; k < EffectCurveTicks; k += len) {
        float a = P[k];
        float b = k + len < EffectCurveTicks ? P[k + len] : nextVal;
        bool changed = k == 0 || a != previous;
        previous = a;
        if (a > 0 && b > 0 && changed) fill(k, a, b);
      }
    };
    // Writes intermediate points 4 ticks apart, which are the ticks GetEffectValueAtStep reads.
    // Going from 30 to 60 at resolution 32 gives 40 at tick 4 and 50 at tick 8.
    if (resolution == 32)
      smooth(12, [&](int k, float a, float b) {
        P[k + 4] = (2 * a + b) / 3;
        P[k + 8] = (a + 2 * b) / 3;
      });
    else if (resolution == 24)
      smooth(16, [&](int k, float a, float b) {
        P[k + 4] = (3 * a + b) / 4;
        P[k + 8] = (a + b) / 2;
        P[k + 12] = (a + 3 * b) / 4;
      });
    // Must follow the pass above, because it fills the ticks between those points: 40 and 50 get
    // 42.5, 45 and 47.5 between them.
    if (r.PatternSmoothing == 384)
      smooth(4, [&](int k, float a, float b) {
        P[k + 1] = (3 * a + b) / 4;
        P[k + 2] = (a + b) / 2;
        P[k + 3] = (a + 3 * b) / 4;
      });
  }

  // The grid value is the depth of the pattern.
  bool bipolar = IsBipolarEffectTrack(track);
  // With grid value 64, a pattern value of 100 becomes 50.4 on a one-sided track. On a centred one
  // only the distance from 64 shrinks, giving 82.1, and depth 0 rests at 64 instead of 0.
  for (int i = 0; i < EffectCurveTicks; ++i) {
    float p = P[i], v = curve[i];
    if (p == EffectCurveNone)
      curve[i] = EffectCurveNone;
    else if (bipolar)
      curve[i] = p > 64 ? 64 + (p - 64) * v / 127 : 64 - (64 - p) * v / 127;
    else
      curve[i] = p * v / 127;
  }
  ShapeEffectCurve(track, curve, 1);
  StoreInCache(track, songBar, curve, edits);
  return true;
}

bool GetAutomationCurve(int16_t track, int songBar, float* curve, int parameter, bool foldGroups) {
  if (!curve) return false;
  int group = 0;
  if (foldGroups) {
    // With folding, one number carries both the group and the parameter: 160 is group 2, parameter
    // 10.
    group = parameter / 75;
    parameter %= 75;
  }
  FillCurve(curve, EffectCurveNone);
  if (MapSongBar(songBar) < 0 || !ValidTrack(track)) return false;
  // The numbers match AutomationTarget, so an automation track counts only when it aims at this
  // type of track.
  int kind;
  if (GetXgEffectBlock(track) >= 0)
    kind = 1;
  else if (IsPluginTrack(track, 1))
    kind = 2;
  else if (IsEffectTrack(track))
    kind = 3;
  else
    return false;
  if (IsPluginEditorLive(track)) return false;

  float sum[EffectCurveTicks];
  float one[EffectCurveTicks];
  FillCurve(sum, 0);
  bool any[EffectCurveTicks] = {};
  int counting = 0;
  int last = std::min<int>(SongHead.HighestUsedTrack, SongHead.TrackCount - 1);
  // The automation tracks belong to the track directly above their block. Unused and plug-in
  // instrument tracks are passed over, and the first other track ends the block.
  for (int t = track + 1; t <= last; ++t) {
    if (!IsTrackUsed(t) || IsPluginInstrumentTrack(static_cast<int16_t>(t))) continue;
    const TrackRecord& r = Track(t);
    if (r.Kind != TrackKindEffect || r.SubKind != EffectAutomation) break;
    if (!IsTrackAudibleInPlayback(static_cast<int16_t>(t)) || r.AutomationTarget != kind) continue;
    bool item = foldGroups ? (r.PluginItem == 1 && GetInstrumentChannelAbove(static_cast<int16_t>(t)) == group)
                           : r.PluginItem == 0;
    if (!item || IsPresetOrProgramAutomation(r) || r.TrackParameter != parameter) continue;
    if (!GetEffectCurve(static_cast<int16_t>(t), songBar, one, -1)) continue;
    ++counting;
    for (int i = 0; i < EffectCurveTicks; ++i)
      if (one[i] != EffectCurveNone) {
        sum[i] += one[i];
        any[i] = true;
      }
    // A single contributor is copied as it is, which keeps its off ticks; averaging starts with
    // the second.
    if (counting == 1) std::memcpy(curve, one, sizeof one);
  }
  if (counting > 1)
    for (int i = 0; i < EffectCurveTicks; ++i) curve[i] = any[i] ? sum[i] / counting : EffectCurveNone;
  // An effect track falls back to its own Volume wherever no automation supplies a value.
  if (kind == 3)
    for (int i = 0; i < EffectCurveTicks; ++i)
      if (curve[i] == EffectCurveNone) curve[i] = Track(track).Volume;
  // False also covers a constant curve, which is still filled in, so a caller can take the fixed
  // value from curve[0].
  for (int i = 1; i < EffectCurveTicks; ++i)
    if (curve[i] != curve[0]) return true;
  return false;
}

float GetEffectValueAtStep(int16_t track, int songBar, int step, int* variesOut, int gateKey) {
  float c[EffectCurveTicks];
  GetEffectCurve(track, songBar, c, gateKey);
  if (variesOut) {
    // The flag is only ever set, so the caller must clear it beforehand.
    for (int i = 1; i < EffectCurveTicks; ++i)
      if (c[i] != c[0]) {
        *variesOut = 1;
        break;
      }
  }
  // A bar has 96 steps of 4 ticks: step 10 reads tick 40, and anything past the end reads tick
  // 380.
  int tick = std::clamp(step, 0, 95) * 4;
  return c[tick];
}

// ---- Grid cells -----------------------------------------------------------------------------

int GetEffectGridValue(int16_t track, int bar, int focusBar, bool interpolate) {
  if (!ValidTrack(track)) return 0;
  int cell = CellAt(bar, track);
  bool ramp = Track(track).RampSteps != 0;
  // Without a ramp an empty cell shows nothing, except at the focus bar, where the value carried
  // down from above is looked up.
  if (!ramp && bar != focusBar) return cell;
  if (cell != 0) return cell;
  int l = 0, m = -1;
  for (int n = bar - 1; n >= 0; --n)
    if ((l = CellAt(n, track)) != 0) {
      m = n;
      break;
    }
  if (m < 0 || l == EffectCellStop) return 0;
  if (!ramp) return l;
  int rgt = EffectCellStop, t = -1;
  for (int n = bar + 1; n < SongHead.BarCount; ++n) {
    int c = CellAt(n, track);
    if (c != 0) {
      rgt = c;
      t = n;
      break;
    }
  }
  // rgt starts as a stop marker, so finding no later entry and finding a stop both mean there is
  // nothing to ramp towards.
  if (rgt == EffectCellStop || rgt == l) return bar == focusBar ? l : 0;
  if (!interpolate) return l;
  // Works on stored cells, as the base of 129 cancels out: 149 at bar 4 and 229 at bar 8 give 189
  // at bar 6, which is the value 60.
  return l + (rgt - l) * (bar - m) / (t - m);
}

void GetEffectCellRedrawRange(int16_t track, int bar, int* first, int* last) {
  *first = *last = bar;
  if (!ValidTrack(track)) return;
  // Without a ramp only one row changes. If it lies above the view, both ends move to the first
  // visible bar.
  if (Track(track).RampSteps == 0) {
    if (*first < FirstVisibleBar) *first = FirstVisibleBar;
    if (*last < *first) *last = *first;
    return;
  }
  // With a ramp, every bar between the neighbouring values changes: entries at 4 and 12 around bar
  // 8 give 5 to 11. A side with a stop marker or no entry does not extend the range.
  for (int n = bar - 1; n >= 0; --n) {
    int c = CellAt(n, track);
    if (c == 0) continue;
    if (IsValueCell(c)) *first = n + 1;
    break;
  }
  for (int n = bar + 1; n < SongHead.BarCount; ++n) {
    int c = CellAt(n, track);
    if (c == 0) continue;
    if (IsValueCell(c)) *last = n - 1;
    break;
  }
  if (*first > bar) *first = bar;
  if (*last < bar) *last = bar;
}

// None of the arguments is read; every track's curve is marked, whichever track was edited.
void InvalidateEffectCache(int16_t, int, int) {
  // Forget the edit gesture's memory: from now on the curve reads the grid.
  EditedTrack.store(-1, std::memory_order_release);
  EditedBar.store(-1);
  EditedCell.store(-1);
  MarkTrackCurvesDirty();
  MarkEffectCurvesDirty();
}

void SetEffectGridValue(int16_t track, int value, int bar, bool finished) {
  if (bar == -1) bar = SelectionFirstBar;
  if (bar < 0 || !ValidTrack(track) || !IsEffectTrack(track)) return;
  // Keeps at least one row below the edited one: writing row 15 of a 16-row grid first asks for 17
  // rows.
  if (bar >= SongHead.BarCount - 1 && !ResizeBarGrid(bar + 2, true)) return;
  if (bar >= SongHead.BarCount) return;
  // Value -1 gives 127, the stop marker; 0 and anything below -1 give 128, which is stored as 0; 1
  // gives 129, which is effect value 0.
  int cell = 128 + (value < -1 ? 0 : value);
  int present = GetGridCell(bar, track);
  int old = present >= EffectCellValueBase ? present - EffectCellValueBase : -1;
  // Runs on the first call for a track and remembers the cell before it is overwritten. For the
  // kinds listed, the curve goes on using that old cell until the gesture ends; later calls must
  // not replace it with an intermediate value.
  if (EditedTrack.load() != track) {
    int code = Track(track).SubKind;
    bool holdsBar = code == EffectDelay || code == EffectHarmoniser ||
                    ((code == EffectPitchShift || code == EffectReverse) && Track(track).TrackParameter == 1);
    EditedBar.store(holdsBar ? bar : -1);
    EditedCell.store(static_cast<int16_t>(holdsBar ? present : -1));
    EditedTrack.store(track, std::memory_order_release);
  }
  const int16_t stored = static_cast<int16_t>(cell == 128 ? 0 : cell);
  GridRow(bar)[track] = stored;
  int first = bar, last = bar;
  GetEffectCellRedrawRange(track, bar, &first, &last);
  for (int b = first; b <= last; ++b) DrawGridCell(b, track, nullptr);
  // The marks come after the cell is written. Made earlier, they could be answered by a curve
  // worked out from the old cell and then stored as fresh.
  MarkTrackCurvesDirty();
  MarkEffectCurvesDirty();
  if (!finished) return;
  // Compared as stored cells: clearing a stop marker is a change although neither is a value.
  if (present != stored) {
    InvalidateEffectCache(track, old, cell - EffectCellValueBase);
    MarkSongModified();
    UpdatePlayMarkers();
  } else {
    // The gesture ends without a change: the curve reads the grid again.
    EditedTrack.store(-1, std::memory_order_release);
  }
}
