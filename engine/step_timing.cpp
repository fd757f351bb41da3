/*
 * Turns a track's sorted note list and its song grid into answers about when a note sounds, how
 * long it lasts and which note it follows or is cut by. Most searches go through PatternAt, which
 * resolves a song bar to a pattern plus the steps silenced by an intro or a tail, and then look
 * either in a step matrix or in the note list. FillStepStarts has to build the matrix and key list
 * before FindNoteForKeyStep, StepsWithNotesNear or a key search in NextNoteCutoff can use them.
 * Nothing is kept between calls; results depend on the arguments and the current song tables.
 */
#include "engine/step_timing.h"

#include <cstdlib>
#include <cstring>

#include "browser/track_length.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "midi/live_quantise.h"
#include "midi/midi_output.h"
#include "samples/effect_state.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"

namespace {

// Guards every lookup through Track() below: the table must exist, and the index must lie under
// both the song's own track count and the fixed maximum.
bool ValidTrack(int track) {
  return TrackTable && track >= 0 && track < SongHead.TrackCount && track < MaxTrackCount;
}

const NoteEvent* TrackNotes(int track) { return BlocksOfTrack(track).Notes; }
// Gives 0 when the track has no note block, whatever its stored count says, so loops over the
// count never touch a null list.
int TrackNoteCount(int track) { return TrackNotes(track) ? static_cast<int>(Track(track).NoteCount) : 0; }

// Where a song bar stands for the note searches: its pattern (-1 none), whether it ends the
// search at a step, and whether the bar is a stop cell.
struct BarPattern {
  bool hasRow;
  bool stop;          // the cell is a stop marker (-2)
  int pattern;        // the bar of the sequence, negative for none
  int introStart;     // steps before it do not sound in an intro bar (0 otherwise)
  int tailCut;        // steps at or after 32 - cut do not sound (0 none)
};

// Intro bars come first: when a lead-in runs into this bar, its pattern and start step replace the
// grid cell, which is then not read at all. Otherwise the cell is the pattern number plus 1, so an
// empty cell (0) gives -1 and a stop cell (-2) gives -3 with stop set. A bar outside the song
// leaves hasRow false, which callers take as the end of their search.
BarPattern PatternAt(int track, int songBar) {
  BarPattern p{false, false, -1, 0, 0};
  if (songBar < 0 || MapSongBar(songBar) < 0) return p;
  p.hasRow = true;
  int lead = 0;
  int run = TrackLeadInBeforeBar(track, songBar, &lead);
  if (run > 0) {
    p.pattern = run - 1;
    p.introStart = lead;
    return p;
  }
  int16_t cell = SongBarCell(track, songBar);
  if (cell == -2) p.stop = true;
  p.pattern = cell - 1;
  int cut = TrackTailIntoNextBar(track, songBar);
  // A tail of 8 steps, for example, gives tailCut 24, so steps 24 and later of this bar are
  // silent.
  if (cut > 0) p.tailCut = 32 - cut;
  return p;
}

// A step at which the search through a bar ends: before an intro's start or inside a tail cut.
bool StepSilenced(const BarPattern& p, int step) {
  if (p.introStart > 0 && step < p.introStart) return true;
  if (p.tailCut > 0 && step >= p.tailCut) return true;
  return false;
}

// Bounds are checked here so that callers may pass a pattern beyond the filled matrix and simply
// get no note. The word is made unsigned before the shift, because step 0 sits in the sign bit.
bool MatrixBit(const int32_t* matrix, int patternCount, int pattern, int key, int step) {
  if (!matrix || pattern < 0 || pattern >= patternCount || key < 0 || key >= StepMatrixKeys ||
      step < 0 || step > 31)
    return false;
  uint32_t word = static_cast<uint32_t>(matrix[pattern * StepMatrixKeys + key]);
  return (word >> (31 - step)) & 1u;
}

// Steps of a note's own length (1/1920 of a bar), rounded up.
int LengthToSteps(int steps, int length) {
  // Adding 0.99 before truncation rounds up: with 32 steps, length 60 is exactly 1 step, while
  // length 61 gives 2.
  return static_cast<int>(0.99 + static_cast<double>(steps) * length / 1920.0);
}

// Steps values from 33 up count whole bars instead of grid steps: NextNoteCutoff takes Steps - 32
// as the bars to look ahead, so 34 means two bars.
bool IsStepSequence(const TrackRecord& r) { return r.Steps < 33; }

}  // namespace

int StepsPerBarByTriplet(int track) {
  if (!ValidTrack(track)) return 32;
  return Track(track).TripletDelay ? 24 : 32;
}

int FillStepStarts(int track, uint8_t* keyList, int32_t* matrix, int capacityWords) {
  // The key list is cleared before the checks, so a caller gets an empty list rather than stale
  // marks when 0 is returned.
  if (keyList) std::memset(keyList, 0, StepMatrixKeys);
  if (!ValidTrack(track) || (matrix && capacityWords < StepMatrixKeys)) return 0;
  const int steps = StepsPerBar(track);
  int patterns = Track(track).LengthInBars + 1;
  if (patterns < 1) patterns = 1;
  if (matrix) {
    // A matrix that is too small keeps the first patterns only; 200 words hold 2 patterns of 73.
    // The key list then covers just those patterns too, because the loop below stops at the same
    // limit.
    if (patterns > capacityWords / StepMatrixKeys) patterns = capacityWords / StepMatrixKeys;
    std::memset(matrix, 0, sizeof(int32_t) * static_cast<size_t>(patterns) * StepMatrixKeys);
  }
  const NoteEvent* notes = TrackNotes(track);
  const int count = TrackNoteCount(track);
  for (int i = 0; i < count; ++i) {
    const NoteEvent& n = notes[i];
    if (n.key < 0 || n.key >= StepMatrixKeys) continue;
    // With 32 steps, time 70 is pattern 2, step 6, and sets bit 25 of the key's word.
    int pattern = n.time / steps, step = n.time % steps;
    if (pattern >= patterns) break;  // the list is sorted by time
    if (keyList) keyList[n.key] = 1;
    if (matrix) matrix[pattern * StepMatrixKeys + n.key] |= static_cast<int32_t>(0x80000000u >> step);
  }
  return patterns;
}

int FindNoteForKeyStep(int track, int key, int step, int bar, const int32_t* matrix,
                       int patternCount) {
  if (!ValidTrack(track)) return -1;
  const int depth = Track(track).NoteLengthInSteps;
  // Walks back through as many bars as NoteLengthInSteps, testing the same step in each. A bar
  // that is missing, empty or silent at that step ends the search at once, so a note further back
  // is not found across a gap.
  for (int back = 0; back < depth && bar - back >= 0; ++back) {
    BarPattern p = PatternAt(track, bar - back);
    if (!p.hasRow || StepSilenced(p, step) || p.pattern < 0) return -1;
    if (MatrixBit(matrix, patternCount, p.pattern, key, step)) return back;
  }
  return -1;
}

int TrackBarHasMarkedNote(int track, int row) {
  if (!ValidTrack(track) || !IsNoteTrack(track)) return 0;
  const TrackRecord& r = Track(track);
  if (!IsStepSequence(r) || row < 0 || row >= SongHead.BarCount) return 0;
  if (static_cast<int8_t>(r.BeatSettings[0][0]) < 0) return 1;
  int16_t cell = GetGridCell(row, track);
  if (cell <= 0) return 0;
  const int time = (cell - 1) * StepsPerBar(track);
  int first = 0, stop = 0;
  // The range covers the pattern's first step only, so the loop sees just notes that start on the
  // bar line. Either the note's own fine offset or its key's pitch setting can pull it ahead of
  // the line.
  FindNoteRange(track, time, time, &first, &stop);
  const NoteEvent* notes = TrackNotes(track);
  for (int i = first; i < stop && notes; ++i) {
    const NoteEvent& n = notes[i];
    if (n.time != time) continue;
    if (n.fine < 0) return 1;
    if (n.key >= 0 && n.key < KeyRows && static_cast<int8_t>(r.PitchSettings[n.key][0]) < 0) return 1;
  }
  return 0;
}

// The note may sound for its length in steps plus one more. With 32 steps, a bar of 96000 frames
// and a length of 240, that is 4 steps, and the limit is 96000 x 5 / 32 = 15000 frames. The value
// in *frames is only ever lowered.
void NoteLengthLimit(int track, const NoteEvent* note, int64_t* frames, int64_t barFrames) {
  if (!ValidTrack(track) || !frames) return;
  const TrackRecord& r = Track(track);
  if (!IsStepSequence(r) || r.OnePitch || r.Steps == 0) return;
  const int steps = StepsPerBar(track);
  // The default length is converted from grid steps to timing steps: 2 steps of a 16-step grid are
  // 4 of 32. The note's own length can shorten this but not extend it.
  int d = steps * r.NoteLengthInSteps / r.Steps;
  if (IsSimpleTriggerTrack(track) && note) d = LengthToSteps(steps, note->triggerLength);
  if (note && note->length > 0) {
    int own = LengthToSteps(steps, note->length);
    if (own < d) d = own;
  }
  int64_t limit = barFrames * (d + 1) / steps;
  if (limit < *frames) *frames = limit;
}

// Looks forward bar by bar for the first cutting note or stop cell, then converts the distance in
// steps to frames. *frames is both the length to shorten and, for several track kinds, the source
// of the step length, so it must hold the full note length on entry.
int NextNoteCutoff(int track, int64_t* frames, int step, int* key, int bar, int64_t barFrames,
                   const uint8_t* keyList, bool barIsPattern) {
  if (!ValidTrack(track) || !frames || !key) return 0;
  const TrackRecord& r = Track(track);
  const bool fixedLength = !IsStepSequence(r);
  if (IsSampleTrack(track)) {
    if (fixedLength) return 0;
    if (r.OnePitch && (r.StepCut || r.GridValue != 0)) return 0;
  }
  const int steps = StepsPerBar(track);
  // A step pushed just outside its bar by an offset is moved into the neighbouring bar, once; more
  // than one bar of overshoot is not handled.
  if (step < 0) step += steps, --bar;
  else if (step >= steps) step -= steps, ++bar;
  const int reach = r.Steps <= 32 ? r.NoteLengthInSteps : r.Steps - 32;
  const int ownKey = *key;
  int bestDistance = -1, bestKey = ownKey, bestDisplacement = 0;
  for (int s = 0; s <= reach; ++s) {
    const int b = bar + s;
    const int from = s == 0 ? step + 1 : 0;
    int pattern;
    if (barIsPattern) {
      pattern = b;
    } else {
      BarPattern p = PatternAt(track, b);
      if (!p.hasRow || StepSilenced(p, s == 0 ? step : 0)) break;
      if (p.stop) {
        // A stop cell cuts at its bar line: from step 24 of 32, a stop in the next bar is 8 steps
        // away.
        bestDistance = steps * s - step;
        bestDisplacement = 0;
        break;
      }
      pattern = p.pattern;
    }
    if (pattern < 0) break;
    // Without a key search, either for bar-length tracks or for a missing key list, the loop goes
    // on only to look for stop cells.
    if (fixedLength || !keyList) continue;
    if (s == 0 && from >= steps) continue;
    for (int k = 0; k < StepMatrixKeys; ++k) {
      if (!keyList[k]) continue;
      bool candidate = k == ownKey || r.StepCut;
      if (!candidate) {
        // On a multisample set, two keys cut each other when no flagged key lies above the lower
        // one up to the higher one, which means they share a sample. With flags at 36 and 48, key
        // 47 cuts a note on 40, but key 50 does not.
        if (r.MultisampleSet && !IsSampleSetMidiTrack(static_cast<int16_t>(track))) {
          int lo = k < ownKey ? k : ownKey, hi = k < ownKey ? ownKey : k;
          candidate = true;
          for (int j = lo + 1; j <= hi && j < StepMatrixKeys; ++j)
            if (r.KeySampleFlags[j]) candidate = false;
        } else {
          candidate = r.OnePitch != 0;
        }
      }
      if (!candidate) continue;
      int displacement = 0;
      const int base = pattern * steps;
      int offset = FindNextNoteForKey(track, base + from, base + steps - 1, k, &displacement, b);
      if (offset < 0) continue;
      // In the note's own bar the search began one step after it, hence the + 1. In later bars the
      // rest of the first bar is added: from step 28 of 32, a hit at step 4 of the next bar is 4 +
      // 4 = 8 steps away.
      int distance = s == 0 ? offset + 1 : offset + (steps - step) + steps * (s - 1);
      if (distance > 0 && (bestDistance < 0 || distance < bestDistance)) {
        bestDistance = distance;
        bestKey = k;
        bestDisplacement = displacement;
      }
    }
    // Later bars can only hold more distant notes, so the first bar with a hit ends the search.
    if (bestDistance >= 0) break;
  }
  // From here on *key names the cutting note, even if the cut proves no shorter than the note and
  // 0 is returned. A stop cell leaves the note's own key.
  if (bestDistance < 0) return 0;
  *key = bestKey;
  // L is the length of one step in frames. Where it comes from *frames, it is divided by the steps
  // those frames span: 48000 frames for 8 steps of a 16-step grid give 48000 x 16 / (32 x 8) =
  // 3000.
  double L;
  if (r.Kind == 0) {
    const int row = barIsPattern ? bar : MapSongBar(bar);
    barFrames = SamplesPerBar(row);
    L = static_cast<double>(barFrames / steps);
  } else if (r.Steps >= 33) {
    L = static_cast<double>(*frames / ((r.Steps - 32) * steps));
  } else if (r.OnePitch && !r.StepCut) {
    L = static_cast<double>(*frames / steps);
  } else {
    int denominator = steps * (r.NoteLengthInSteps ? r.NoteLengthInSteps : 1);
    L = static_cast<double>(*frames * r.Steps / denominator);
  }
  // The cutting note's displacement counts in 1/128 of a step and shifts the cut either way.
  double cut = static_cast<double>(bestDisplacement) * static_cast<double>(barFrames) /
                   (static_cast<double>(steps) * 128.0) +
               L * bestDistance;
  // A negative displacement on a note one step away could leave less than a step; the cut is held
  // at one full step.
  if (cut > 0 && cut < L) cut = L;
  const int64_t cutFrames = static_cast<int64_t>(cut);
  if (cutFrames < *frames) {
    *frames = cutFrames;
    return 1;
  }
  return 0;
}

int NearestNoteBefore(int track, int from, int to, int* key) {
  if (!ValidTrack(track)) return -1;
  int first = 0, stop = 0;
  FindNoteRange(track, from, to, &first, &stop);
  const NoteEvent* notes = TrackNotes(track);
  int best = -1, bestFine = 0, bestKey = -1;
  for (int i = first; i < stop && notes; ++i) {
    const NoteEvent& n = notes[i];
    if (n.time < from || n.time > to) continue;
    int distance = to - n.time;
    // Of notes on the same step, the one with the larger fine offset starts later and so counts as
    // nearer.
    if (best < 0 || distance < best || (distance == best && n.fine > bestFine)) {
      best = distance;
      bestFine = n.fine;
      bestKey = n.key;
    }
  }
  if (best >= 0 && key) *key = bestKey;
  return best;
}

int PreviousNoteKey(int track, int64_t frames, int step, int* key, int barsBack, int songBar) {
  if (!ValidTrack(track) || !key) return 0;
  const TrackRecord& r = Track(track);
  if (r.OnePitch || !IsStepSequence(r) || frames < 1) return 0;
  const int steps = StepsPerBar(track);
  int bar = songBar - barsBack;
  if (step < 0) step += steps, --bar;
  // The search starts at the step before the note.
  --step;
  if (step < 0) step = steps - 1, --bar;
  const int depth = r.NoteLengthInSteps + 1;
  // The first bar is searched up to the step before the note, earlier ones up to their last step.
  // A note on step 0 of bar 5 therefore starts looking at the last step of bar 4. A missing, empty
  // or silent bar ends the search with no glide.
  for (int visited = 0; visited < depth && bar >= 0; ++visited, --bar, step = steps - 1) {
    BarPattern p = PatternAt(track, bar);
    if (!p.hasRow || StepSilenced(p, step) || p.pattern < 0) return 0;
    const int base = p.pattern * steps;
    if (NearestNoteBefore(track, base, base + step, key) >= 0) return 1;
  }
  return 0;
}

// A fade is dropped only if a neighbour touches this note exactly and its key is as many slices
// away as its start is. With slices of 8 steps, key 36 at step 0 lasting 8 steps joins key 37 at
// step 8. Any early return leaves both fades on.
void LegatoState(int track, const NoteEvent* note, bool* fadeIn, bool* fadeOut) {
  if (fadeIn) *fadeIn = true;
  if (fadeOut) *fadeOut = true;
  if (!ValidTrack(track) || !note) return;
  const TrackRecord& r = Track(track);
  if (r.KeyLayout == 1 || note->fine != 0 || !r.SliceLevel) return;
  const int steps = StepsPerBar(track);
  const int slice = StepSizeForLevel(track, r.SliceLevel - 1);
  if (slice <= 0) return;
  const NoteEvent* notes = TrackNotes(track);
  const int count = TrackNoteCount(track);
  // A note of length 0 lasts the track's default note length, given in its grid steps.
  const int defaultSteps = r.Steps >= 1 && r.Steps <= 32 ? steps * r.NoteLengthInSteps / r.Steps : slice;
  // A note's end in steps, or -1 when it is no whole number of steps (which ends the search).
  auto endOf = [&](const NoteEvent& n) -> int {
    if (n.fine != 0) return -1;
    if (n.length == 0) return n.time + defaultSteps;
    // Kept in whole numbers so ends can be compared exactly: with 32 steps, length 240 ends 4
    // steps on, while length 100 falls between steps.
    if ((n.length * steps) % 1920 != 0) return -1;
    return n.time + n.length * steps / 1920;
  };
  // Slices between two keys, counting forwards from key 36 and backwards below it.
  auto slicesBetween = [](int fromKey, int toKey) {
    return toKey >= 36 ? toKey - fromKey : fromKey - toKey;
  };
  int self = -1;
  // Matching by time and key as well as by address lets the caller pass a copy of the note.
  for (int i = 0; i < count; ++i)
    if (&notes[i] == note || (notes[i].time == note->time && notes[i].key == note->key)) {
      self = i;
      break;
    }
  if (self < 0) return;
  const int ownEnd = endOf(*note);
  for (int i = self - 1; i >= 0 && fadeIn; --i) {
    const NoteEvent& p = notes[i];
    int end = endOf(p);
    if (end < 0) break;
    if (end == note->time && (note->time - p.time) % slice == 0 &&
        slicesBetween(p.key, note->key) == (note->time - p.time) / slice) {
      *fadeIn = false;
      break;
    }
  }
  for (int i = self + 1; i < count && fadeOut && ownEnd >= 0; ++i) {
    const NoteEvent& n = notes[i];
    if (endOf(n) < 0) break;
    if (ownEnd == n.time && (n.time - note->time) % slice == 0 &&
        slicesBetween(note->key, n.key) == (n.time - note->time) / slice) {
      *fadeOut = false;
      break;
    }
  }
}

int64_t GlideOffset(int slide, int fromKey, int toKey, int* difference, int64_t barFrames) {
  if (difference) *difference = toKey - fromKey;
  // The distance is taken without sign, so gliding down lasts as long as gliding up. For 96000 bar
  // frames, 12 keys and slide 64 the result is 12000 frames. The 64-bit bar length comes first, so
  // the products do not overflow int.
  return barFrames * std::abs(toKey - fromKey) * slide / 6144;
}

// Subtracts each entry's count until the lane fits. With counts 2, 3 and so on, lane 4 is repeat 2
// of entry 1.
void SplitAcrossLanes(int lane, const int16_t counts[8], int* entry, int* repeat) {
  for (int e = 0; e < 8; ++e) {
    if (lane > counts[e]) {
      lane -= counts[e];
      continue;
    }
    if (entry) *entry = e;
    if (repeat) *repeat = lane;
    return;
  }
  if (entry) *entry = 7;
  if (repeat) *repeat = lane;
}

// Both ends are included, so a count of 0 tests just the one bar. The value starts at 255, which
// stands for no value, so a bar where the lookup leaves it alone does not count as active.
int IsEffectCodeActiveForTrack(int track, int code, int bar, int positiveOnly, int which,
                               int count) {
  if (count < 0) return 0;
  for (int b = bar; b <= bar + count; ++b) {
    int value = 255;
    if (GetEffectStateAtStep(static_cast<int16_t>(track), b, 95, code, &value, nullptr, 0, which,
                             -1, 1))
      return 1;
    if (positiveOnly ? (value >= 1 && value <= 127) : value != 255) return 1;
  }
  return 0;
}

// Visits the same bars as FindNoteForKeyStep but ignores silenced steps, which is why it may
// report too many steps but not too few. The two loops must keep the same depth and stop
// conditions, or the render would miss notes.
uint32_t StepsWithNotesNear(int track, int key, int bar, const int32_t* matrix, int patternCount) {
  if (!ValidTrack(track) || !matrix || key < 0 || key >= StepMatrixKeys) return 0;
  const int depth = Track(track).NoteLengthInSteps;
  uint32_t bits = 0;
  for (int back = 0; back < depth && bar - back >= 0; ++back) {
    BarPattern p = PatternAt(track, bar - back);
    if (!p.hasRow || p.pattern < 0) break;
    // A pattern that did not fit into the matrix is skipped, not read past its end.
    if (p.pattern < patternCount) bits |= static_cast<uint32_t>(matrix[p.pattern * StepMatrixKeys + key]);
  }
  return bits;
}
