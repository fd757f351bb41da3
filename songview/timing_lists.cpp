// The lists of the cell pop-up that change how a track lies in time: the step size of a step
// track (or the bars a step spans), the timing length of the timing column (a delay, intro,
// quantise, reverse or pitch-shift length) and the play mode; and their check box, which turns a
// track's timing to triplets, skips the end of an intro or limits a sound to single bars.
#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "base/settings_file.h"
#include "browser/track_length.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_windows.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/track_windows.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "midi/midi_output.h"
#include "song/track_events.h"
#include "songview/cell_picker.h"
#include "songview/grid_cells.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "songview/track_rows.h"
#include "songview/track_texts.h"

namespace {

// The first five entries are a single step lasting the number of bars in kStepDivisors; from entry
// 5 on the value is the number of steps in a bar. The two step tables must keep this split at 5,
// which the functions below rely on.
const int kStraightSteps[10] = {1, 1, 1, 1, 1, 2, 4, 8, 16, 32};
const int kTripletSteps[9] = {1, 1, 1, 1, 1, 3, 6, 12, 24};
const int kStepDivisors[5] = {16, 8, 4, 2, 1};

// Pattern mode of a note or cutoff track (effect tracks use the flag for their note gate).
bool InPatternMode(int t) { return Track(t).Kind != 3 && Track(t).OnePitch != 0; }

// How far into the step table a track's list starts.
int StepShift(int t) {
  // A shift of 5 leaves out the single-step entries, so the list starts at 1/2 bar or 1/3 bar.
  // Kind 6 keeps the last of them, "1 bar", as its entry 0.
  if (Track(t).Kind == 3 || InPatternMode(t)) return 5;
  if (Track(t).Kind == 6) return 4;
  return 0;
}

bool TripletGrid(int t) { return StepsPerBar(t) == 24; }

void RedrawTimingCell(int t, int code) {
  const TrackColumn* c = FindColumn(code);
  // FindColumn gives null when the column isn't there, and then there is nothing to redraw.
  if (!c) return;
  MainSurface s;
  if (s) DrawTrackCellGuarded(*s, t, *c, 0);
}

void RedrawTimingRow(int t) {
  MainSurface s;
  if (s) DrawTrackRow(*s, t, 1);
}

void RedrawLengthCells(int t) {
  RedrawTimingCell(t, 2);
  MainSurface s;
  if (s) DrawTrackSequenceCell(*s, t);
}

// The timing list's scale: reverse and pitch-shift lengths, triplet or straight lengths.
enum class TimingScale { Reverse, Quantise, Triplet, Straight };

// The order of the tests matters: the two effect kinds win over the column's mode, and an intro
// (mode 2) stays on the straight scale even when TripletDelay is set.
TimingScale ScaleOf(int t) {
  const TrackRecord& r = Track(t);
  const int mode = TimingListMode(t);
  if (r.Kind == 3 && (r.SubKind == 4 || r.SubKind == 127)) return TimingScale::Reverse;
  if (mode == 3) return TimingScale::Quantise;
  if (r.TripletDelay && mode != 2) return TimingScale::Triplet;
  return TimingScale::Straight;
}

// In 128ths of a bar, from the whole bar down to 1/16.
const int kReverseLengths[5] = {128, 64, 32, 16, 8};

// Entry n of a scale of eighths (eighths 16 straight, 12 triplet): the whole bar, the eighths
// down from it, then 4, 2 and 1.
int ScaleLength(int n, int eighths) {
  // With 16 eighths, entry 0 is 128, entry 1 is 120, entry 15 is 8, and entries 16 to 18 are 4, 2
  // and 1. With 12 the same pattern runs from 96 and ends at entry 14.
  if (n == 0) return eighths * 8;
  if (n >= eighths) return n == eighths ? 4 : n == eighths + 1 ? 2 : 1;
  return (eighths - n) * 8;
}

}  // namespace

// ---- Kind 6: step sizes -----------------------------------------------------------------------

bool StepSizeForEntry(int t, int n, int* steps, int* divisor) {
  // The outputs are written only when the entry exists. For a straight track of Kind 6, entry 2
  // becomes table entry 6, which is 4 steps.
  const int e = n + StepShift(t);
  const bool triplet = TripletGrid(t);
  if (n < 0 || e > (triplet ? 8 : 9)) return false;
  *steps = triplet ? kTripletSteps[e] : kStraightSteps[e];
  *divisor = e < 5 ? kStepDivisors[e] : 1;
  return true;
}

// The reverse of StepSizeForEntry, used to mark the current choice. A setting that the track's
// list doesn't hold falls back to entry 0.
int EntryForStepSize(int t, int steps, int divisor) {
  if (steps > 32) return 0;
  const TrackRecord& r = Track(t);
  if (steps == 1) {
    if (r.Kind > 2) return 0;
    if (divisor >= 16) return 0;
    // Counts how far the divisor has come down: 8 gives entry 1, 4 gives 2, 2 gives 3 and 1 gives
    // 4.
    return 1 + (divisor < 8) + (divisor < 4) + (divisor < 2);
  }
  const bool triplet = TripletGrid(t);
  const int* table = triplet ? kTripletSteps : kStraightSteps;
  const int size = triplet ? 9 : 10;
  // Starts at 5 because the entries before it all hold 1 and were dealt with above.
  for (int e = 5; e < size; ++e)
    if (table[e] == steps) {
      const int n = e - StepShift(t);
      return n < 0 ? 0 : n;
    }
  return 0;
}

// With one step the divisor is a number of bars, except that 16 is shown as "Off". With more steps
// the text is a fraction of a bar. False means the list has no entry n.
bool AddStepSizeEntry(int t, int n, PickerEntry* e) {
  int steps = 0, divisor = 0;
  if (!StepSizeForEntry(t, n, &steps, &divisor)) return false;
  if (steps == 1 && divisor == 1) std::snprintf(e->text, sizeof e->text, "1 bar");
  else if (steps == 1 && divisor == 16) std::snprintf(e->text, sizeof e->text, "Off");
  else if (steps == 1) std::snprintf(e->text, sizeof e->text, "%d bars", divisor);
  else std::snprintf(e->text, sizeof e->text, "1/%d bar", steps);
  e->data = static_cast<int16_t>(n);
  return true;
}

int CurrentStepSizeEntry(int t) { return EntryForStepSize(t, Track(t).Steps, Track(t).NoteLengthInSteps); }

void ChooseStepSize(int t, int entry) {
  int steps = 0, divisor = 0;
  if (!StepSizeForEntry(t, entry, &steps, &divisor)) return;
  const int16_t track = static_cast<int16_t>(t);
  TrackRecord& r = Track(t);
  LockMixerForTrack(track);
  const int oldSteps = r.Steps;
  // The old step length on a scale of 1920 to the bar: 8 steps give 240, and one step over two
  // bars gives 3840. A zero step count is treated as 1 to avoid dividing by it.
  const int oldLength = oldSteps == 1 ? r.NoteLengthInSteps * 1920 : 1920 / (oldSteps > 0 ? oldSteps : 1);
  const int pattern = r.OnePitch;
  // Has to run while the track still has its old step count, as the notes are converted from the
  // old setting to the new one. The pattern flag is the same on both sides.
  ConvertTrackSteps(track, oldSteps, pattern, steps, pattern);
  r.Steps = static_cast<uint16_t>(steps);
  r.NoteLengthInSteps = static_cast<uint8_t>(divisor);
  if (IsSimpleTriggerTrack(t)) {
    NoteEvent* notes = BlocksOfTrack(t).Notes;
    // Notes of a simple trigger track take the old step as their own length, so the new step size
    // doesn't alter how long they last. Even 16 bars, 30720, fits in int16_t.
    for (int i = 0; notes && i < r.NoteCount; ++i) notes[i].triggerLength = static_cast<int16_t>(oldLength);
  }
  SelectTrack(track);
  // The sequence length depends on the new step setting, so it is updated before the cells that
  // show it are redrawn.
  UpdateSequenceLength(track);
  RedrawLengthCells(t);
  EndRecordingOnTrackChange(track);
  if (NoteWindowShows(track, 0)) RefreshNoteWindow();
  UnlockMixerForTrack(track);
  MarkSongModified();
}

// ---- Kind 9: timing lengths -------------------------------------------------------------------

int TimingListMode(int t) {
  // Tracks that aren't note tracks have just the delay-like length, whatever the timing column is
  // set to show.
  if (!IsNoteTrack(t)) return 0;
  return TimingColumnMode;
}

int TimingLengthForEntry(int t, int n) {
  switch (ScaleOf(t)) {
    case TimingScale::Reverse: return n >= 0 && n <= 4 ? kReverseLengths[n] : 4;
    // On this scale the entry number itself is the value stored in Quantise, not a length.
    case TimingScale::Quantise: return n;
    case TimingScale::Triplet: return ScaleLength(n, 12);
    case TimingScale::Straight: return ScaleLength(n, 16);
  }
  return 0;
}

bool AddTimingEntry(int t, int n, PickerEntry* e) {
  e->data = static_cast<int16_t>(n);
  if (n == 0) {
    // Entry 0 means a whole bar for Kind 3 and no timing for the rest; ChooseTimingLength stores
    // it accordingly.
    std::snprintf(e->text, sizeof e->text, "%s", Track(t).Kind == 3 ? "1 bar" : "Off");
    return true;
  }
  const TimingScale scale = ScaleOf(t);
  // The last entry of each list, 18 being 1/128 bar on the straight scale. The intro list stops at
  // 16, which is 4/128 or 1/32 bar.
  int last = 18;
  if (scale == TimingScale::Reverse) last = 4;
  else if (scale == TimingScale::Quantise) last = 7;
  else if (scale == TimingScale::Triplet) last = 14;
  else if (TimingListMode(t) == 2) last = 16;
  if (n > last) return false;
  char text[260];
  if (scale == TimingScale::Quantise) NoteLengthText(t, n, text, 0);
  else BarFractionText(t, text, TimingLengthForEntry(t, n));
  std::snprintf(e->text, sizeof e->text, "%s bar", text);
  // The text may already read "1 bar", and adding the unit again would give "1 bar bar".
  if (std::strcmp(text, "1 bar") == 0) std::snprintf(e->text, sizeof e->text, "1 bar");
  return true;
}

// Undoes TimingLengthForEntry for the stored value. A length of zero and a whole bar both give
// entry 0, whose meaning depends on the kind of track.
int CurrentTimingEntry(int t) {
  const TrackRecord& r = Track(t);
  const TimingScale scale = ScaleOf(t);
  if (scale == TimingScale::Quantise) return r.Quantise;
  const int length = TimingListMode(t) == 2 ? static_cast<int>(r.Intro) : static_cast<int>(r.Delay);
  if (length == 0) return 0;
  if (scale == TimingScale::Reverse) {
    for (int i = 0; i < 5; ++i)
      if (kReverseLengths[i] == length) return i;
    return 0;
  }
  const bool triplet = scale == TimingScale::Triplet;
  if (length == (triplet ? 96 : 128)) return 0;
  const int lastThree = triplet ? 12 : 16;
  if (length == 4) return lastThree;
  if (length == 2) return lastThree + 1;
  if (length == 1) return lastThree + 2;
  // A straight length of 40 gives 16 - 5 = 11, and entry 11 is 40 again. Lengths between two steps
  // are divided down, and anything longer than the bar ends at entry 0.
  const int n = (triplet ? 12 : 16) - length / 8;
  return n < 0 ? 0 : n;
}

void ChooseTimingLength(int t, int n) {
  const int16_t track = static_cast<int16_t>(t);
  TrackRecord& r = Track(t);
  const int mode = TimingListMode(t);
  const int m = TimingLengthForEntry(t, n);
  LockMixerForTrack(track);
  if (mode == 2) {
    r.Intro = static_cast<int16_t>(n == 0 ? 0 : m);
  } else if (mode == 3) {
    r.Quantise = static_cast<int16_t>(n);
    // Choosing a quantise length also resets the strength, so an earlier setting is lost.
    r.QuantiseStrength = 127;
  } else {
    // Entry 0 is stored as 0 for a note track but as the full bar, 128 or 96, for an effect track.
    r.Delay = static_cast<int16_t>(n == 0 && IsNoteTrack(t) ? 0 : m);
  }
  SelectTrack(track);
  UnlockMixerForTrack(track);
  MarkSongModified();
  RedrawTimingCell(t, 39);
}

// ---- Kind 14: play modes ----------------------------------------------------------------------

bool AddPlayModeEntry(int t, int n, PickerEntry* e) {
  const TrackRecord& r = Track(t);
  e->data = static_cast<int16_t>(n);
  const char* text = nullptr;
  if (r.Kind == 0 && r.MultisampleSet) {
    // A sample set has a single entry that only names what it is; ChoosePlayMode ignores a click
    // on it.
    if (n == 0) text = IsSampleSetMidiTrack(static_cast<int16_t>(t)) ? "Midi Drum Sounds" : "MultiSample Sounds";
  } else if (r.Kind == 3) {
    static const char* const k[3] = {"Whole Bars", "Pattern", "Sequence"};
    if (n < 3) text = k[n];
  } else if (r.Kind == 6) {
    static const char* const k[3] = {"Whole Bars", "Pattern", "Notes"};
    if (n < 3) text = k[n];
  } else {
    static const char* const k[4] = {"Single Play", "Percussion", "Notes", "Beat Splicer"};
    // The fourth entry needs a sound track that isn't an instrument; other tracks end at "Notes".
    const int count = IsSoundTrack(t) && !IsInstrumentTrack(t) ? 4 : 3;
    if (n < count) text = k[n];
  }
  if (!text) return false;
  std::snprintf(e->text, sizeof e->text, "%s", text);
  return true;
}

// Returns the entry number as AddPlayModeEntry lists it. More than 32 steps means the sound plays
// in whole bars, which is entry 0, so that is tested before OnePitch.
int CurrentPlayModeEntry(int t) {
  const TrackRecord& r = Track(t);
  if (r.Kind == 3) return r.PatternSource;
  if ((r.Kind == 0 && r.MultisampleSet) || r.Steps > 32) return 0;
  if (r.OnePitch) return 1;
  return r.SliceLevel ? 3 : 2;
}

namespace {

void ChooseEffectPlayMode(int t, int entry, int previous) {
  const int16_t track = static_cast<int16_t>(t);
  CloseTrackWindows(t);
  TrackRecord& r = Track(t);
  // oldPosition is read next, because the code below overwrites PatternPositionMode and still has
  // to know the former value.
  LockMixerForTrack(track);
  const int oldPosition = r.PatternPositionMode;
  r.PatternSource = static_cast<uint8_t>(entry);
  const int16_t owner = FindOwnerTrack(track);
  // A pattern on an effect takes over the triplet setting of the note track that owns it, so both
  // run on the same grid. Without such an owner it is straight.
  const int c = owner >= 0 && IsNoteTrack(owner) ? Track(owner).Triplet : 0;
  // Each mode keeps only the data it plays: whole bars drops notes and control events, a pattern
  // keeps the notes, a sequence keeps the control events. The dropped data isn't stored anywhere
  // here.
  if (entry == 0) {
    r.Steps = 33;
    r.PatternPositionMode = 0;
    r.Triplet = 0;
    r.OnePitch = 0;
    ClearTrackNotes(track);
    ClearTrackControlEvents(track);
  } else if (entry == 1) {
    if (r.PatternPositionMode >= 5) r.PatternPositionMode = 0;
    r.Triplet = static_cast<uint8_t>(c);
    r.Steps = static_cast<uint16_t>(c ? 12 : 8);
    r.OnePitch = 1;
    ClearTrackControlEvents(track);
  } else {
    r.Triplet = 0;
    r.PatternResolution = static_cast<int16_t>(c ? 24 : 32);
    r.Steps = 33;
    r.OnePitch = 0;
    ClearTrackNotes(track);
  }
  // Coming from whole bars, the position mode is 0 at this point unless it was set before, and a
  // pattern or sequence then starts with 1.
  if (entry != 0 && previous == 0 && r.PatternPositionMode == 0) r.PatternPositionMode = 1;
  // With position mode 5 the track's grid cells belong to the sequence, so they are emptied when
  // another mode is chosen. Only the cells that held something are redrawn.
  if (oldPosition == 5 && entry != 2) {
    for (int b = 0; b < SongHead.BarCount; ++b) {
      if (GridRow(b)[t] == 0) continue;
      GridRow(b)[t] = 0;
      DrawGridCell(b, t, nullptr);
    }
    MainSurface s;
    if (s) DrawTrackSequenceCell(*s, t);
  }
  SelectTrack(track);
  UnlockMixerForTrack(track);
  UpdateSequenceLength(track);
  MarkSongModified();
  RedrawTimingRow(t);
}

}  // namespace

void ChoosePlayMode(int t, int entry, int previous) {
  TrackRecord& r = Track(t);
  if (r.Kind == 3) {
    ChooseEffectPlayMode(t, entry, previous);
    return;
  }
  if (r.Kind == 0 && r.MultisampleSet) return;  // its one entry changes nothing
  const int16_t track = static_cast<int16_t>(t);
  // Entries 2 and 3 work with the track's note windows, which would otherwise go on showing a mode
  // that is about to end.
  if (previous >= 2) CloseTrackWindows(t);
  LockMixerForTrack(track);
  // The old step count and pattern flag are kept for ConvertTrackSteps, which needs both sides of
  // the change.
  const int oldSteps = r.Steps;
  const int oldPattern = r.OnePitch;
  const int pattern = entry < 2 ? 1 : 0;
  int k = oldSteps;
  if (entry == 0) {
    k = 33;
  } else if (entry == 1) {
    if (previous == 0) {
      r.Triplet = 0;
      r.StepCut = 0;
      k = 8;
    } else {
      // Coming from notes without steps, a pattern starts at a quarter of the grid: 24 steps per
      // bar give 6. The loop then doubles k while the notes don't fall on it, so 6 can become 12
      // and then 24, where it stops.
      k = oldSteps == 1 ? StepsPerBar(t) / 4 : oldSteps;
      while (k <= 23 && k > 0 && TrackNotesOffGrid(t, 0)) {
        const int was = r.Steps;
        // The step count is set for the length of one test, which judges the notes by the track's
        // current steps, and put back so that the conversion still starts from the old state.
        r.Steps = static_cast<uint16_t>(k);
        const bool off = TrackNotesOffGrid(t, 0) != 0;
        r.Steps = static_cast<uint16_t>(was);
        if (!off) break;
        k *= 2;
      }
      // Remembers that the track had steps of its own before it became a pattern. Going back to
      // notes reads this flag to decide between keeping the steps and returning to 1.
      r.StepCut = static_cast<uint8_t>(oldSteps != 1 ? 1 : 0);
    }
  } else {
    // From single play there are no steps to carry over, so the track starts with 1. A switch
    // between entries 2 and 3 leaves k at the old step count.
    if (previous == 0) {
      r.Triplet = 0;
      k = 1;
    } else if (previous == 1) {
      k = r.StepCut ? oldSteps : 1;
    }
  }
  ConvertTrackSteps(track, oldSteps, oldPattern, k, pattern);
  r.OnePitch = static_cast<uint8_t>(pattern);
  r.Steps = static_cast<uint16_t>(k);
  r.NoteLengthInSteps = 1;
  // A non-zero SliceLevel is what tells entry 3 from entry 2 later on. It comes from the settings
  // file, or is 5 when the key isn't there; other entries clear it.
  r.SliceLevel = static_cast<uint8_t>(entry == 3 ? ReadIniInt("Defaults", "TSize", 5, SettingsFilePath) : 0);
  SelectTrack(track);
  UpdateSequenceLength(track);
  if (pattern) RelayTrackSoundCells(t);
  RedrawLengthCells(t);
  EndRecordingOnTrackChange(track);
  // Quantise has no meaning once the steps stand for whole bars.
  if (k >= 33) r.Quantise = 0;
  if (entry == 0) {
    // The bar length is taken from the sound first, and the cells are then laid out again with it,
    // as the earlier relay used the previous length.
    SetTrackBarsFromSound(t);
    RelayTrackSoundCells(t);
  }
  RedrawTimingCell(t, 39);
  RedrawTimingCell(t, 23);
  if (r.SliceLevel) RedrawPendingTrackCells(t);
  UnlockMixerForTrack(track);
  MarkSongModified();
  RedrawTimingRow(t);
}

// ---- Captions and the check box ----------------------------------------------------------------

void DescribeTimingPicker(int kind, int t, char* caption, int* help, char* checkBox, int* checked) {
  const TrackRecord& r = Track(t);
  const int number = t + 1;
  // The caller's buffers must hold 300 characters for the caption and 32 for the check box. An
  // empty check box text is left where the list has none, such as quantise and reverse.
  checkBox[0] = 0;
  *checked = 0;
  if (kind == PickerStepSizes) {
    std::snprintf(caption, 300, "Track %d Play Length", number);
    *help = 39;
    std::snprintf(checkBox, 32, "Triplets");
    *checked = r.Triplet ? 1 : 0;
    return;
  }
  if (kind == PickerPlayModes) {
    std::snprintf(caption, 300, "Track %d Play Mode", number);
    *help = 38;
    if (r.Kind != 3) {
      std::snprintf(checkBox, 32, "Single Bar Edit");
      *checked = r.SingleBarEdit ? 1 : 0;
    }
    return;
  }
  // The column's mode is tested before the effect kinds. That causes no clash, as TimingListMode
  // is 0 for tracks that aren't note tracks.
  const int mode = TimingListMode(t);
  if (mode == 2) {
    std::snprintf(caption, 300, "Track %d Intro", number);
    *help = 36;
    std::snprintf(checkBox, 32, "Skip End");
    *checked = r.SkipEnd ? 1 : 0;
  } else if (mode == 3) {
    std::snprintf(caption, 300, "Track %d Quantise", number);
    *help = 37;
  } else if (r.Kind == 3 && r.SubKind == 4) {
    std::snprintf(caption, 300, "Track %d Reverse", number);
    *help = 35;
  } else if (r.Kind == 3 && r.SubKind == 127) {
    std::snprintf(caption, 300, "Track %d Pitch Shift", number);
    *help = 35;
  } else {
    std::snprintf(caption, 300, "Track %d Delay", number);
    *help = 35;
    std::snprintf(checkBox, 32, "Triplets");
    *checked = r.TripletDelay ? 1 : 0;
  }
}

namespace {

// Delay lengths between the straight and the triplet scale: whole eighths of a bar (16 of 128,
// 12 of 96) keep their length; a length that has no counterpart becomes fallback.
void ToggleTripletDelay(TrackRecord& r, int fallback) {
  // A straight 48 becomes 36 and 36 goes back to 48. A straight 4 isn't a multiple of 16, so it
  // becomes fallback and can't be recovered, while 0 stays 0 both ways.
  const int length = r.Delay;
  if (r.TripletDelay) {
    r.TripletDelay = 0;
    r.Delay = static_cast<int16_t>(length % 12 == 0 ? length * 4 / 3 : fallback);
  } else {
    r.TripletDelay = 1;
    r.Delay = static_cast<int16_t>(length % 16 == 0 ? length * 3 / 4 : fallback);
  }
}

// The triplet step setting that a straight one turns into, and back.
int TripletStepSetting(int t, int s) {
  if (s == 1 || s > 32) return 1;
  // Patterns and tracks that aren't note tracks jump to a finer grid: 2 or 4 steps become 12, and
  // 3 or 6 become 8.
  if (InPatternMode(t) || !IsNoteTrack(t)) {
    if (s == 2 || s == 4) return 12;
    if (s == 3 || s == 6) return 8;
  }
  // The other straight sizes grow by half and the triplet ones shrink by a third, so 8 becomes 12
  // and goes back to 8. 32 isn't restored: it turns into 24, and 24 into 16.
  if (s == 2 || s == 4 || s == 8 || s == 16) return s * 3 / 2;
  if (s == 3 || s == 6 || s == 12) return s * 2 / 3;
  if (s == 32) return 24;
  return 16;
}

bool IsTripletSetting(int s) { return s == 3 || s == 6 || s == 12 || s == 24; }

// A step mask's bit of position p (bit 31 = step 0).
int32_t StepBit(int p) { return static_cast<int32_t>(1u << (31 - p)); }

// Moves every bar's step bits between the straight and the triplet positions.
void RemapStepMatrix(int32_t* matrix, int bars, int unit, bool toTriplets, bool patternOnly) {
  // Pairs up positions that stand for the same place in the beat. With unit 4, straight 0, 4, 8,
  // 12 go with triplet 0, 4, 6, 10: each group of 8 straight positions fills 6 triplet ones, and
  // the off-beat lands on the last third.
  int straight[32], triplet[32], pairs = 0;
  int q = 0;
  for (int p = 0; p <= 30 && pairs < 32; p += unit) {
    straight[pairs] = p;
    triplet[pairs] = q;
    ++pairs;
    q += unit / 2;
    // The extra half unit falls on every second position only, which gives the uneven steps of 4
    // and 2 in the example.
    if (p % (2 * unit) == 0) q += unit / 2;
  }
  for (int b = 0; b < bars; ++b)
    for (int key = patternOnly ? 36 : 0; key <= (patternOnly ? 36 : 72); ++key) {
      // Each bar has 73 masks in a row, one per key. In pattern mode only key 36 is in use.
      int32_t& mask = matrix[b * 73 + key];
      // Built separately so that a bit just moved isn't read as the source of another pair. Bits
      // at positions without a partner are dropped.
      int32_t out = 0;
      for (int i = 0; i < pairs; ++i) {
        const int from = toTriplets ? straight[i] : triplet[i];
        const int to = toTriplets ? triplet[i] : straight[i];
        // The position is tested before StepBit, which would shift by a negative amount for
        // anything above 31.
        if (from < 32 && to < 32 && (mask & StepBit(from))) out |= StepBit(to);
      }
      mask = out;
    }
}

void ToggleStepTriplets(int t) {
  TrackRecord& r = Track(t);
  const int old = r.Steps;
  const int next = TripletStepSetting(t, old);
  const bool wasTriplet = r.Triplet != 0;
  const int eightGrid = wasTriplet ? 12 : 8;
  const int was = r.Steps;
  // Puts the notes against a plain grid of 8, or 12 for a triplet track, for one test. Notes that
  // miss it need the finer pairs of unit 2; the rest are matched with unit 4.
  r.Steps = static_cast<uint16_t>(eightGrid);
  const int unit = TrackNotesOffGrid(t, 0) ? 2 : 4;
  r.Steps = static_cast<uint16_t>(was);
  int32_t* matrix = nullptr;
  // The matrix must be built while the old steps and triplet flag are still set. Tracks without
  // notes, or with whole-bar steps above 32, only change their settings.
  const int bars = old >= 1 && old <= 32 && r.NoteCount > 0
                       ? BuildStepMatrix(t, nullptr, 0, -1, &matrix, nullptr, nullptr, nullptr, nullptr)
                       : 0;
  r.Steps = static_cast<uint16_t>(next);
  // A step count of 3, 6, 12 or 24 was a triplet one already, so the flag goes off whatever it
  // said before.
  r.Triplet = static_cast<uint8_t>(IsTripletSetting(old) ? 0 : (wasTriplet ? 0 : 1));
  if (matrix && bars > 0) {
    RemapStepMatrix(matrix, bars, unit, !wasTriplet, InPatternMode(t));
    // Writes the moved bits back as notes, which is done with the new step count already in the
    // record.
    ResortTrackNotes(t, matrix, 1, bars);
  }
  if (matrix) FreeEventBuffer(matrix);
}

}  // namespace

// One press toggles whichever flag the open list's check box stands for, then redraws the cells
// that depend on it. The mixer lock covers the change and the redraw.
void PressTimingCheckBox(int kind, int t) {
  const int16_t track = static_cast<int16_t>(t);
  TrackRecord& r = Track(t);
  CloseMixerWindow(5);
  LockMixerForTrack(track);
  if (kind == PickerPlayModes) {
    if (r.SingleBarEdit) {
      for (int b = 0; b < SongHead.BarCount; ++b)
        if (GridRow(b)[t] > 1) GridRow(b)[t] = 0;
      r.SingleBarEdit = 0;
    } else {
      r.SingleBarEdit = 1;
    }
    // When the flag has just been set this returns at once, since single-bar tracks are not laid
    // out again. Their cells stay as they are.
    RelayTrackSoundCells(t);
  } else if (kind == PickerTimingLengths && TimingListMode(t) == 2) {
    r.SkipEnd = static_cast<int16_t>(r.SkipEnd ? 0 : 1);
  } else if (kind == PickerTimingLengths && IsNoteTrack(t)) {
    ToggleTripletDelay(r, 0);
  } else if (kind == PickerTimingLengths && r.Kind == 3 && (r.SubKind == 125 || r.SubKind == 21)) {
    const int oldLength = r.Delay;
    // The fallback is 2 rather than 0, so an effect never ends up without a length when its old
    // one has no counterpart.
    ToggleTripletDelay(r, 2);
    // Read from the length before the toggle, as the call above has already changed r.Delay.
    const bool tripletLength = oldLength == 3 || oldLength == 6 || oldLength == 12 || oldLength == 24;
    r.Triplet = static_cast<uint8_t>(r.Triplet || tripletLength ? 0 : 1);
  } else if (kind == PickerStepSizes) {
    ToggleStepTriplets(t);
  }
  MarkSongModified();
  {
    // The inner block gives the surface back before the redraws below fetch their own.
    MainSurface s;
    if (s) DrawTrackSequenceCell(*s, t);
  }
  RedrawTimingCell(t, 39);
  RedrawLengthCells(t);
  RedrawAutomationRows(nullptr, track, 1);
  if (kind == PickerPlayModes)
    for (int b = 0; b < SongHead.BarCount; ++b) DrawGridCell(b, t, nullptr);
  SelectTrack(track);
  UnlockMixerForTrack(track);
}
