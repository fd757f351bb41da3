// The Effects Toolbox's shapes and level commands over the note window's selection of an effect
// track: pattern-step mode writes the track's step entries tick by tick, bar-level mode its bar
// cells. A shape runs between the lower and upper level edges, which slide linearly from the
// range's start pair to its end pair; Raise and Lower move only levels inside the band, so that
// held presses never push a level out of it.
#include "sequencer/effects_toolbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "plugins/plugin_host.h"
#include "samples/effect_curves.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/track_grouping.h"
#include "ui/colours.h"
#include "ui/draw_surface.h"
#include "ui/palette.h"

EffectsBandRecord EffectsBand = {0, 127, 0, 127};
// A pressed value of -1 means that no button is held.
EffectsToolboxStateRecord EffectsToolbox = {-1, 0, 0, {0, 0, 0}, 0};

namespace {

const char* const kShapeNames[EffectsShapeCount] = {"Sine", "Cosine", "Triangle", "Sawtooth", "Square", "Random"};
// The position in each table is the choice that EffectsCycleLength turns into a length, so order
// and arithmetic must change together. Here choice 2 gives 2^9 = 512 columns, which is 16 bars of
// 32 steps.
const char* const kLengths32[] = {"1 cycle", "1/2 cycle", "16 bars",  "8 bars",   "4 bars",  "2 bars",
                                  "1 bar",   "1/2 bar",   "1/4 bar",  "1/8 bar",  "1/16 bar"};
// Down to a whole bar the lengths are 3 times a power of two: choice 6 gives 3 * 8 = 24 columns.
// From choice 7 on they are plain powers of two: 8, 4 and 2 columns for 1/3, 1/6 and 1/12 bar.
const char* const kLengths24[] = {"1 cycle", "1/2 cycle", "16 bars", "8 bars",  "4 bars",
                                  "2 bars",  "1 bar",     "1/3 bar", "1/6 bar", "1/12 bar"};
// From the third entry on, EffectsToolboxGenerate adds 4 to the choice before the length is worked
// out.
const char* const kLengthsBars[] = {"1 cycle", "1/2 cycle", "32 bars", "16 bars", "8 bars", "4 bars", "2 bars"};
const char* const kLengths96[] = {"1 cycle", "1/2 cycle", "4 bars",   "2 bars",   "1 bar",
                                  "1/2 bar", "1/4 bar",   "1/12 bar", "1/24 bar", "1/48 bar"};
const char* const kLengths384[] = {"1 cycle",  "1/2 cycle", "1 bars",   "1/2 bar",  "1/4 bar",
                                   "1/8 bar",  "1/16 bar",  "1/48 bar", "1/96 bar", "1/192 bar"};

constexpr uint32_t FirstRepeatGapMs = 500;
constexpr double TwoPi = 6.283185307179586;

bool EffectsTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

bool Steps24(int16_t track) { return StepsPerBar(track) == 24; }

// The range of a command: ticks of pattern-step mode or bars of bar-level mode.
struct LevelRange {
  int32_t s, e, n;
  int ticksPerColumn;
  bool barLevel;
};

// Fills the range from the selected columns. It returns false, leaving the output untouched,
// without a valid track, in mode 0, without selected columns or for a reversed range. On success n
// is at least 1, so callers may divide by it.
bool RangeNow(LevelRange* out) {
  if (!EffectsTrackValid() || NoteView.mode == 0) return false;
  const NoteEditRange r = NoteEditRangeNow();
  if (!r.columnsSelected || r.end < r.start) return false;
  out->s = r.start;
  out->e = r.end;
  out->n = r.end - r.start + 1;
  out->barLevel = NoteView.mode == 2;
  out->ticksPerColumn = out->barLevel ? 1 : NoteViewTicksPerColumn();
  return true;
}

// The level of a bar, -1 when the bar has none (or lies past the song).
int BarLevel(int16_t track, int bar) {
  if (bar < 0 || bar >= SongHead.BarCount) return -1;
  // A bar cell stores a level as 129 + level, so cell 179 is level 50 and cells below 129 hold no
  // level.
  const int cell = GridRow(bar)[track];
  return cell >= 129 ? cell - 129 : -1;
}

void SetBarLevel(int16_t track, int bar, int level) {
  if (bar < 0 || bar >= SongHead.BarCount) return;
  // SetEffectGridValue takes the level plus one, which keeps level 0 distinct from an empty bar.
  SetEffectGridValue(track, level + 1, bar, true);
  RefreshMixerTrack(track);
  ApplyPluginAutomationNow(track, 0);
}

// The band of Raise, Lower and Mirror at a position, in whole levels.
void WholeBand(const LevelRange& r, int32_t i, int* low, int* high) {
  // The divisor is the number of positions, so k stays below 1. With a low edge from 0 to 100 over
  // four bars, the bars get 0, 25, 50 and 75.
  const double k = static_cast<double>(i - r.s) / r.n;
  *low = static_cast<int>(EffectsBand.startLow + k * (EffectsBand.endLow - EffectsBand.startLow));
  *high = static_cast<int>(EffectsBand.startHigh + k * (EffectsBand.endHigh - EffectsBand.startHigh));
}

// The engine drops the effect values it cached for the track's steps.
void DropCachedStepValues(int16_t track) {
  if (NoteView.mode == 1) MoveTrackSoundRange(track, 0, 1);
}

// The closing steps shared by the shapes, Mirror and Reverse. Mirror passes false for
// lengthChanged because it only gives new values to entries that already exist.
void FinishLevelEdit(int16_t track, bool lengthChanged) {
  DropCachedStepValues(track);
  if (lengthChanged) UpdateSequenceLength(track);
  ResetNoteViewCache();
  RepaintNoteView(1);
  MarkSongModified();
  EnsureEffectTrackPlaced();
}

// A level a rounding error below a whole number counts as that number (the crest of a sine
// reaches the upper edge).
int WholeLevel(double v) { return static_cast<int>(v + 1e-7); }

// Exponents of 0 and below give 1, and the cap at 20 keeps the shift within an int.
int Power2(int exponent) { return exponent <= 0 ? 1 : 1 << std::min(exponent, 20); }

}  // namespace

const char* EffectsShapeName(int shape) { return shape >= 0 && shape < EffectsShapeCount ? kShapeNames[shape] : ""; }

// The group picks both the list of length names and the slot in EffectsLengthChoices, so each kind
// of grid remembers its own length.
int EffectsLengthGroup() {
  if (NoteView.mode == 2) return 1;
  if (NoteView.mode != 1 || !EffectsTrackValid()) return 0;
  const int resolution = Track(NoteWindowTrack).PatternResolution;
  return resolution == 96 ? 2 : resolution == 384 ? 3 : 0;
}

int EffectsLengthItems(int group, bool steps24, const char* const** items) {
  switch (group) {
    case 1: *items = kLengthsBars; return 7;
    case 2: *items = kLengths96; return 10;
    case 3: *items = kLengths384; return 10;
    default:
      *items = steps24 ? kLengths24 : kLengths32;
      return steps24 ? 10 : 11;
  }
}

// The remembered choice is clamped to the current list, since the 32-step and 24-step lists share
// a group: choice 10 stored with eleven items becomes 9 when only ten are offered.
int EffectsRememberedLength() {
  const int group = EffectsLengthGroup();
  const char* const* items = nullptr;
  const int count = EffectsLengthItems(group, EffectsTrackValid() && Steps24(NoteWindowTrack), &items);
  const int choice = EffectsLengthChoices[group];
  return choice < 0 ? 0 : choice >= count ? count - 1 : choice;
}

void StoreEffectsLengthChoice(int choice) {
  // A negative choice leaves the remembered one as it was.
  if (choice < 0) return;
  EffectsLengthChoices[EffectsLengthGroup()] = static_cast<int16_t>(choice);
}

// Returns the cycle in ticks, or in bars in bar-level mode, and never less than 1, because callers
// use it as a modulus. Choice 0 fits one cycle into the range and choice 1 half a cycle, hence 2 *
// n. Further choices are fixed lengths in columns, scaled to ticks by g.
int32_t EffectsCycleLength(int shape, int choice, int32_t n, int ticksPerColumn, int stepsPerBar, bool barLevel) {
  const int32_t g = barLevel ? 1 : ticksPerColumn;
  const int steps = barLevel ? 32 : stepsPerBar;
  int32_t q;
  // Random has no cycle to fit into the range. Its first two choices mean a new value at each
  // position or at every second one.
  if (shape == ShapeRandom && (choice == 0 || choice == 1)) q = choice + 1;
  else if (choice <= 0) q = n;
  else if (choice == 1) q = 2 * n;
  else if (steps == 24) q = choice <= 6 ? 3 * Power2(9 - choice) * g : Power2(10 - choice) * g;
  else q = Power2(11 - choice) * g;
  return q < 1 ? 1 : q;
}

// Tells whether a tick may carry a level when levels are limited to the owner track's note steps.
// It answers true wherever that limit does not apply: the option is off, the owner is not a note
// track, or the two grids do not match.
bool OwnerStepHasNote(int32_t tick) {
  if (!EffectsTrackValid()) return true;
  const int16_t track = NoteWindowTrack;
  const int16_t owner = FindOwnerTrack(track);
  if (owner < 0 || owner >= SongHead.TrackCount || !NoteView.noteStepsOnly || !IsNoteTrack(owner)) return true;
  if (Track(owner).Steps > 32) return true;
  const int ownerSteps = StepsPerBar(owner);
  if (Track(track).PatternResolution <= 32 && Track(track).PatternResolution != ownerSteps) return true;
  const int ticksPerStep = TicksPerBar / ownerSteps;
  // Only the first tick of an owner step can coincide with a note, so the ticks between steps are
  // refused.
  if (tick % ticksPerStep != 0) return false;
  int first = 0, stop = 0;
  const int step = tick / ticksPerStep;
  FindNoteRange(owner, step, step, &first, &stop);
  return stop > first;
}

// Writes a shape over the selected range. a and b are the band's edges at the start, c and d those
// at the end, in either order. EffectsShapeLine ignores them and joins the levels already at the
// two ends of the range. With merge set, the result is averaged with the level that is there.
void GenerateEffectShape(int shape, int choice, double a, double b, double c, double d, int merge) {
  LevelRange r{};
  if (!RangeNow(&r)) return;
  const int16_t track = NoteWindowTrack;
  BeginUndoableChange(track, static_cast<int16_t>(NoteView.mode + (shape == EffectsShapeLine ? 124 : 122)));
  const int32_t q = EffectsCycleLength(shape, choice, r.n, r.ticksPerColumn, StepsPerBar(track), r.barLevel);
  double value = 0, lineStart = 0, lineEnd = 0;
  int32_t phase = 0;
  bool squareHigh = false;
  // A cycle of 1 would give a half of 0, which the square's modulus cannot take.
  const int32_t halfCycle = q / 2 > 0 ? q / 2 : 1;
  if (shape == EffectsShapeLine) {
    if (r.barLevel) {
      auto endValue = [&](int bar) {
        if (bar >= SongHead.BarCount - 1) return 0;
        const int v = GridRow(bar)[track] - 129;
        return v < 0 ? 0 : v;
      };
      // Both ends are read before the loop starts, because the loop overwrites them.
      lineStart = endValue(r.s);
      lineEnd = endValue(r.e);
    } else {
      // The end moves back to the first tick of its column, where the end level is read. With 12
      // ticks per column an end of 47 becomes 36, and the loop stops there too.
      r.e = r.ticksPerColumn * (r.e / r.ticksPerColumn);
      const int m = GetStepEntryValue(track, r.s), z = GetStepEntryValue(track, r.e);
      lineStart = m < 0 ? 0 : m;
      lineEnd = z < 0 ? 0 : z;
    }
  }
  for (int32_t i = r.s; i <= r.e; ++i) {
    const int32_t k = i - r.s;
    // The larger value of each pair forms the upper edge, so swapped ends do not turn the shape
    // over.
    const double upper = std::max(a, b) + k * (std::max(c, d) - std::max(a, b)) / r.n;
    const double lower = std::min(a, b) + k * (std::min(c, d) - std::min(a, b)) / r.n;
    const double height = upper - lower;
    switch (shape) {
      // The sine starts halfway up the band. With q = 8 it reaches the upper edge at k = 2 and the
      // lower one at k = 6.
      case ShapeSine: value = lower + height * (std::sin(TwoPi * (k % q) / q) + 1) / 2; break;
      case ShapeCosine: value = lower + height * (std::cos(TwoPi * (k % q) / q) + 1) / 2; break;
      case ShapeTriangle:
        // The phase advances by 2 per position, so it passes q halfway through the cycle and the
        // slope turns. With q = 4 the phases 0, 2, 4 and 6 give heights of 0, 1/2, 1 and 1/2.
        phase = k % q == 0 ? 0 : phase + 2;
        value = phase < q ? lower + height * phase / q : lower + height * (2.0 * q - phase) / q;
        break;
      // The ramp stops one step short of the upper edge: q = 4 gives 0, 1/4, 1/2 and 3/4 of the
      // height.
      case ShapeSawtooth: value = lower + height * static_cast<double>(k % q) / q; break;
      case ShapeSquare:
        if (k % halfCycle == 0) {
          // The flag starts false and flips at k = 0, so the first half is high. The value is
          // taken at the flip and held, which keeps each half flat even where the band slides.
          squareHigh = !squareHigh;
          value = squareHigh ? upper : lower;
        }
        break;
      case ShapeRandom:
        // One draw is held for q positions.
        if (k % q == 0) value = lower + RandomBelow(static_cast<int>(height));
        break;
      // The line divides by the distance between its ends, not by n, so it meets the end level
      // exactly. A range of one position keeps its start level.
      default: value = r.e > r.s ? lineStart + (lineEnd - lineStart) * k / (r.e - r.s) : lineStart; break;
    }
    double v = value;
    if (r.barLevel) {
      // A selection can reach past the song's last bar, and those bars have no cell to read.
      if (i >= SongHead.BarCount) continue;
      const int cell = GridRow(i)[track];
      // Only an existing level is averaged: 50 over an old 100 gives 75, while an empty bar takes
      // the new value unchanged.
      if (merge && cell >= 129) v = (v + cell - 129) * 0.5;
      SetBarLevel(track, i, WholeLevel(v));
    } else {
      const int old = GetStepEntryValue(track, i);
      if (merge && old >= 0) v = (v + old) * 0.5;
      // Ticks refused by OwnerStepHasNote are written as -1, no entry, so levels left there from
      // before go as well.
      SetStepEntry(track, i, OwnerStepHasNote(i) ? WholeLevel(v) : -1, 0);
    }
  }
  FinishLevelEdit(track, true);
}

// Moves the levels by one. It opens no undo step and does not mark the song modified:
// EffectsToolboxPress and EffectsToolboxRelease do that once around all repeats of a held button.
void RaiseOrLowerLevels(int up) {
  LevelRange r{};
  if (!RangeNow(&r)) return;
  const int16_t track = NoteWindowTrack;
  const int m = up ? 1 : -1;
  int low = 0, high = 0;
  if (r.barLevel) {
    for (int32_t bar = r.s; bar <= r.e; ++bar) {
      const int v = BarLevel(track, bar);
      WholeBand(r, bar, &low, &high);
      // The test is on the level after the move. With a band of 20 to 100, Raise takes levels 19
      // to 99 and Lower takes 21 to 101, so a level stops at the edge.
      if (v >= 0 && v >= low - m && v <= high - m) SetBarLevel(track, bar, v + m);
    }
  } else {
    int32_t first = 0, stop = 0;
    FindControlEventRange(track, r.s, r.e, &first, &stop);
    ControlEvent* list = BlocksOfTrack(track).Controls;
    // The values are changed in place under the mixer lock. Positions stay the same, so the list
    // keeps its order and length.
    LockMixerForTrack(track);
    for (int32_t i = first; i < stop && list; ++i) {
      const int v = list[i].value;
      WholeBand(r, list[i].position, &low, &high);
      if (v >= low - m && v <= high - m) list[i].value = static_cast<int16_t>(v + m);
    }
    UnlockMixerForTrack(track);
    DropCachedStepValues(track);
  }
  ResetNoteViewCache();
  RepaintNoteView(1);
}

void MirrorLevelsInBand() {
  if (!EffectsTrackValid()) return;
  const int16_t track = NoteWindowTrack;
  BeginUndoableChange(track, static_cast<int16_t>(NoteView.mode + 118));
  LevelRange r{};
  if (!RangeNow(&r)) return;
  int low = 0, high = 0;
  if (r.barLevel) {
    for (int32_t bar = r.s; bar <= r.e; ++bar) {
      const int v = BarLevel(track, bar);
      WholeBand(r, bar, &low, &high);
      // The level is reflected about the middle of the band: in 20 to 100, level 30 becomes 90.
      // Levels outside are left alone, as their image would lie outside too.
      if (v >= 0 && v >= low && v <= high) SetBarLevel(track, bar, low + high - v);
    }
  } else {
    int32_t first = 0, stop = 0;
    FindControlEventRange(track, r.s, r.e, &first, &stop);
    for (int32_t i = first; i < stop; ++i) {
      // The entry is copied, and the list is looked up afresh on each turn, because SetStepEntry
      // works on the same list in between.
      const ControlEvent entry = BlocksOfTrack(track).Controls[i];
      const int v = entry.value;
      WholeBand(r, entry.position, &low, &high);
      if (v >= low && v <= high) SetStepEntry(track, entry.position, low + high - v, 0);
    }
  }
  FinishLevelEdit(track, false);
}

void ReverseLevels() {
  if (!EffectsTrackValid()) return;
  const int16_t track = NoteWindowTrack;
  BeginUndoableChange(track, static_cast<int16_t>(NoteView.mode + 120));
  LevelRange r{};
  if (!RangeNow(&r)) return;
  if (r.barLevel) {
    const int32_t s = r.s, m = r.e;
    if (m == s) return;
    auto travelling = [&](int bar) {
      if (bar >= SongHead.BarCount) return 0;
      const int cell = GridRow(bar)[track];
      // Bar levels travel in the form SetEffectGridValue takes, level plus one, so level 50 in
      // cell 179 moves as 51 and an empty bar as 0.
      return cell < 127 ? 0 : cell - 128;
    };
    for (int32_t i = 0; i <= (m - s) / 2; ++i) {
      // Both values are read before either is written. With an odd count the middle bar is swapped
      // with itself.
      const int front = travelling(s + i), back = travelling(m - i);
      if (m - i < SongHead.BarCount) SetEffectGridValue(track, front, m - i, true);
      if (s + i < SongHead.BarCount) SetEffectGridValue(track, back, s + i, true);
    }
    // The mixer and the automation are brought up to date once after all swaps, not per bar as
    // SetBarLevel would do.
    RefreshMixerTrack(track);
    ApplyPluginAutomationNow(track, 0);
  } else {
    // m is the first tick of the last column. For ticks 0 to 47 with 12 per column it is 36, so
    // ticks 12 and 24 trade places and entries on column starts land on column starts again.
    const int32_t s = r.s, m = r.e + 1 - r.ticksPerColumn;
    if (m == s) return;
    ClearStepEntriesWithin(track, m);
    for (int32_t i = 0; i <= (m - s) / 2; ++i) {
      const int front = GetStepEntryValue(track, s + i), back = GetStepEntryValue(track, m - i);
      SetStepEntry(track, m - i, front, 0);
      SetStepEntry(track, s + i, back, 0);
    }
  }
  FinishLevelEdit(track, true);
}

void EffectsToolboxGenerate(int merge) {
  int choice = EffectsRememberedLength();
  // This aligns the bar list with the arithmetic of EffectsCycleLength: "32 bars" is item 2,
  // becomes 6 and gives 2^5 = 32, and "2 bars" is item 6, becomes 10 and gives 2.
  if (NoteView.mode == 2 && choice > 1) choice += 4;
  GenerateEffectShape(EffectsShape, choice, EffectsBand.startLow, EffectsBand.startHigh, EffectsBand.endLow,
                      EffectsBand.endHigh, merge);
}

// Only Raise (1) and Lower (2) open their undo step here, since they act while the button is held.
// The other commands run on release and open their own.
void EffectsToolboxPress(int code) {
  EffectsToolbox.pressed = static_cast<int16_t>(code);
  EffectsToolbox.repeats = 0;
  if (!EffectsTrackValid()) return;
  if (code == 1) BeginUndoableChange(NoteWindowTrack, 122);
  if (code == 2) BeginUndoableChange(NoteWindowTrack, 120);
}

void EffectsToolboxAutoRepeat(uint32_t now) {
  const int code = EffectsToolbox.pressed;
  if (code != 1 && code != 2) return;
  // The first call moves the levels at once, the second and third moves each wait 500 ms, and from
  // then on every call moves them. The unsigned difference stays right when the millisecond
  // counter wraps.
  if (EffectsToolbox.repeats > 0 && EffectsToolbox.repeats < 3 && now - EffectsToolbox.lastRepeat < FirstRepeatGapMs)
    return;
  RaiseOrLowerLevels(code == 1);
  ++EffectsToolbox.repeats;
  EffectsToolbox.lastRepeat = now;
}

void EffectsToolboxRelease() {
  const int code = EffectsToolbox.pressed;
  // The button is cleared before its command runs, so EffectsToolboxAutoRepeat finds nothing left
  // to repeat.
  EffectsToolbox.pressed = -1;
  if (!EffectsTrackValid()) return;
  switch (code) {
    case 1:
    case 2:
      // A click shorter than one timer step still moves the levels once.
      if (EffectsToolbox.repeats == 0) RaiseOrLowerLevels(code == 1);
      EnsureEffectTrackPlaced();
      MarkSongModified();
      break;
    // The line takes its ends from the track, so the edges passed are zeros and the length choice
    // has no effect.
    case 3: GenerateEffectShape(EffectsShapeLine, 1, 0, 0, 0, 0, 0); break;
    case 4: ReverseLevels(); break;
    case 5: MirrorLevelsInBand(); break;
    case 6: ClearNotes(1); break;
    case 7: EffectsToolboxGenerate(0); break;
    case 8: EffectsToolboxGenerate(1); break;
    default: break;
  }
  EffectsToolbox.repeats = 0;
}

namespace {

// Which scale a point lies on: 1 the start scale, 2 the end scale, 0 neither.
int ScaleAt(int x, int y) {
  const NoteWindowStateRecord& v = NoteView;
  if (v.mode == 0 || y < v.gridTop - 16 || y > v.gridTop + 272) return 0;
  if (x < v.gridLeft) return 1;
  if (x >= v.gridLeft + v.gridWidth) return 2;
  return 0;
}

int16_t ScaleValue(int y) {
  // Two pixels stand for one level, with 127 at the top of the grid: 100 pixels below it is 127 -
  // 50 = 77. Points beyond either end are clamped.
  const int value = 127 - (y - NoteView.gridTop) / 2;
  return static_cast<int16_t>(value < 0 ? 0 : value > 127 ? 127 : value);
}

void OrderEnds(int16_t* low, int16_t* high) {
  if (*high < *low) std::swap(*low, *high);
}

}  // namespace

// Handles the press on a scale and the drag that follows, and returns whether the mouse was used.
// bandDrag carries the grabbed end from one to the other: 1 and 2 are the low and high end of the
// start scale, 3 and 4 those of the end scale. A drag does not look at x, so it goes on when the
// pointer leaves the scale.
bool EffectsBandMouse(int x, int y, int drag) {
  EffectsBandRecord& band = EffectsBand;
  const int16_t value = ScaleValue(y);
  if (drag) {
    const int moving = EffectsToolbox.bandDrag;
    if (moving == 0) return false;
    int16_t* low = moving <= 2 ? &band.startLow : &band.endLow;
    int16_t* high = moving <= 2 ? &band.startHigh : &band.endHigh;
    // An end never passes the other one.
    if (moving % 2 == 1 && value <= *high) *low = value;
    if (moving % 2 == 0 && value >= *low) *high = value;
    // The end range follows a start scale drag, as it follows the press.
    if (moving <= 2) {
      band.endLow = band.startLow;
      band.endHigh = band.startHigh;
    }
    RepaintNoteView(3);
    return true;
  }
  const int scale = ScaleAt(x, y);
  if (scale == 0) return false;
  int16_t* low = scale == 1 ? &band.startLow : &band.endLow;
  int16_t* high = scale == 1 ? &band.startHigh : &band.endHigh;
  OrderEnds(low, high);
  // The press grabs the nearer end, the low one on a tie. In a band of 0 to 127 a press at 100 is
  // 27 away from the high end, so that becomes 100.
  const bool lowNearer = std::abs(value - *low) <= std::abs(value - *high);
  if (lowNearer) *low = value;
  else *high = value;
  // The start pair is copied to the end pair, so a sliding band is made by setting the start scale
  // first and the end scale after it.
  if (scale == 1) {
    band.endLow = band.startLow;
    band.endHigh = band.startHigh;
  }
  EffectsToolbox.bandDrag = static_cast<int16_t>((scale == 1 ? 1 : 3) + (lowNearer ? 0 : 1));
  RepaintNoteView(3);
  return true;
}

bool EffectsBandReset(int x, int y) {
  const int scale = ScaleAt(x, y);
  if (scale == 0) return false;
  // Resetting the start scale resets the end scale too, while a reset on the end scale leaves the
  // start pair alone.
  if (scale == 1) EffectsBand.startLow = 0, EffectsBand.startHigh = 127;
  EffectsBand.endLow = 0;
  EffectsBand.endHigh = 127;
  RepaintNoteView(3);
  return true;
}

void DrawToolboxRangeScales(DrawSurface& s, bool shown) {
  const NoteWindowStateRecord& v = NoteView;
  if (v.mode == 0) return;
  const int g = v.gridTop;
  const ColourValue back = ElementBrushColour(v.mode, ElementBrush::Background);
  const ColourValue bar = ElementBrushColour(v.mode, ElementBrush::Selection);
  const ColourValue pen = GetTextColour(v.mode);
  struct Scale {
    int barLeft, textLeft, textRight;
    int16_t low, high;
  };
  const int right = v.gridLeft + v.gridWidth;
  const Scale scales[2] = {{v.gridLeft - 7, 0, v.gridLeft - 8, EffectsBand.startLow, EffectsBand.startHigh},
                           {right + 2, right + 8, right + 31, EffectsBand.endLow, EffectsBand.endHigh}};
  for (const Scale& c : scales) {
    const int from = std::min(c.barLeft, c.textLeft), to = std::max(c.barLeft + 5, c.textRight);
    s.FillRect(UiRect{from, g - 8, to, g + 266}, back);
    // When the scales are hidden, the loop only clears their areas to the background.
    if (!shown) continue;
    const int low = std::min(c.low, c.high), high = std::max(c.low, c.high);
    // This is the inverse of ScaleValue: a level's two pixels begin at g + 254 - 2 * level. The
    // bar includes both end levels, so equal ends still show a bar two pixels high.
    const int top = g + 254 - 2 * high, bottom = g + 256 - 2 * low;
    s.FillRect(UiRect{c.barLeft, top, c.barLeft + 5, bottom}, bar);
    char text[8];
    std::snprintf(text, sizeof text, " %d ", high);
    s.Text(text, UiRect{c.textLeft, top - 8, c.textRight, top + 4}, TextCentre | TextSingleLine, UiFont::Small, pen);
    std::snprintf(text, sizeof text, " %d ", low);
    s.Text(text, UiRect{c.textLeft, bottom - 4, c.textRight, bottom + 8}, TextCentre | TextSingleLine, UiFont::Small, pen);
  }
}
