// The note window's five combo boxes: what each lists in each mode, which entry shows the track's
// value, and what choosing an entry changes; and the next and previous track command, which moves
// the window over the tracks that its mode can show. The window (note_window_win.cpp) only places
// the boxes and hands their close-ups here.
#include "sequencer/note_window_combos.h"

#include <cstring>

#include "app/note_preview.h"
#include "sequencer/note_recording.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/worker_threads.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_platform.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/song_view.h"

namespace {

constexpr const char* ScalingNames[] = {"Linear", "Log+", "Log-"};
constexpr const char* RetriggerNames[] = {"Off",           "Continuous Loop", "Bar Level",     "Note Sequence",
                                          "Sequence Note", "Single Bar Edit", "Midi Recording"};
constexpr const char* FaderNames[] = {"Off",    "1 Bar",  "1 / 2",  "1 / 4", "1 / 8",
                                      "1 / 16", "1 / 24", "1 / 32", "*1 / 96", "1 / 384"};
// Each value pairs by index with the name above it, so the two arrays must keep the same length
// and order. The ten entries exactly fill NoteComboMaxEntries; an eleventh would be dropped by
// Add.
constexpr int FaderValues[] = {0, 1, 2, 4, 8, 16, 24, 32, 96, 384};
constexpr const char* SplitNames32[] = {"1 Bar", "1/2", "1/4", "1/8", "1/16", "1/32"};
constexpr const char* SplitNames24[] = {"1 Bar", "1/3", "1/6", "1/12", "1/24"};
constexpr const char* RecordingBars[] = {"16 Bars", "8 Bars", "4 Bars", "2 Bars", "1 Bar"};
constexpr const char* PlacementNames[] = {"Centre Start", "Note Pitches", "Full Range"};
constexpr const char* QuantiseNames[] = {"1 / 24", "1 / 32", "1 / 96", "1 / 384"};
constexpr int QuantiseValues[] = {24, 32, 96, 384};

// Entries beyond NoteComboMaxEntries are dropped silently, which keeps the fixed arrays from
// overrunning. The text pointer is stored, not copied, so it has to outlive the list; the string
// literals used here do.
void Add(NoteComboList* list, const char* text, int value) {
  if (list->count >= NoteComboMaxEntries) return;
  list->items[list->count] = text;
  list->values[list->count] = value;
  ++list->count;
}

// Looks the entry up by its stored value rather than its position. A value that no entry carries
// leaves -1, so the box shows no choice.
void Select(NoteComboList* list, int value) {
  list->selected = -1;
  for (int i = 0; i < list->count; ++i)
    if (list->values[i] == value) list->selected = i;
}

bool ComboTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

// The mode-1 columns and scroll range follow the track's resolution.
void RelayStepColumns() {
  NoteWindowStateRecord& v = NoteView;
  // Must run after the track's resolution has been written, because the column count is derived
  // from it. The scroll range is sixteen times that: 512 for 32 columns, 384 for 24.
  v.columns = static_cast<int16_t>(NoteViewTicksPerColumn() == 12 ? 32 : 24);
  v.scrollRange = static_cast<int16_t>(16 * v.columns);
}

// The view stays on the bar at its left when the resolution changes from old to r.
void KeepViewOnBar(int old, int r) {
  // What a page spans depends on the resolution: 16 bars at 24 or 32, 4 bars at 96, a single bar
  // at 384. The position is first turned into an absolute bar and a quarter of it, then back into
  // page and column. Example: page 1, column 64 at 32 is bar 16 + 2 = 18; at 96 that becomes page
  // 4, column 24 * (4 * 2 + 0) = 192.
  NoteWindowStateRecord& v = NoteView;
  int bar = v.page, quarter = 0;
  if (old == 24 || old == 32) {
    bar = v.page * 16 + v.firstColumn / old;
  } else if (old == 96) {
    bar = v.page * 4 + v.firstColumn / 96;
    quarter = (v.firstColumn / 24) % 4;
  } else {
    quarter = (v.firstColumn / 96) % 4;
  }
  // A quarter within the bar is dropped here: the coarse grids always start the view on a whole
  // bar.
  if (r == 24 || r == 32) {
    v.page = static_cast<int16_t>(bar / 16);
    v.firstColumn = static_cast<int16_t>(r * (bar % 16));
  } else if (r == 96) {
    v.page = static_cast<int16_t>(bar / 4);
    v.firstColumn = static_cast<int16_t>(24 * (4 * (bar % 4) + quarter));
  } else {
    v.page = static_cast<int16_t>(bar);
    v.firstColumn = static_cast<int16_t>(96 * quarter);
  }
}

// Closes a change that the caller opened with BeginUndoableChange, so the new value must already
// be in the track record.
void FinishStepSetting(int16_t track) {
  CommitUndoableChange(track);
  UpdatePlayMarkers();
  UpdateSequenceLength(track);
  RefreshEffectsToolbox();
  MarkSongModified();
}

// Key-split length and placement change what the engine and the preview read: both are changed
// with the track and the preview threads held, and the preview sound is loaded again.
void SetKeySplit(int16_t track, int combo, int entry) {
  LockMixerForTrack(track);
  LockPreviewThreads(0);
  BeginUndoableChange(track, 140);
  TrackRecord& r = Track(track);
  // The split length is stored one above its entry because 0 means that the track has no key
  // split, in which case the list function shows neither box. "1 Bar" is therefore 1 and "1/4" is
  // 3. The placement is stored as the plain index.
  if (combo == 0) r.SliceLevel = static_cast<uint8_t>(entry + 1);
  else r.KeyLayout = static_cast<int16_t>(entry);
  ResetNoteViewCache();
  RepaintNoteView(-1);
  SelectTrack(track);
  UnlockMixerForTrack(track);
  // The name is copied into a buffer one byte longer and terminated there, since a name that fills
  // the whole field would have no end mark. An empty name loads nothing. The mixer is already
  // released at this point, while the preview threads stay held until the load is done.
  char path[sizeof r.FileName + 1];
  std::memcpy(path, r.FileName, sizeof r.FileName);
  path[sizeof r.FileName] = 0;
  if (path[0]) LoadPreviewSound(path, track, 0);
  UnlockPreviewThreads(0);
}

}  // namespace

void NoteWindowComboList(int combo, NoteComboList* list) {
  // The list starts as hidden, empty and without a selection, so every early return below leaves a
  // box that is not shown.
  std::memset(list, 0, sizeof *list);
  list->selected = -1;
  list->label = "";
  if (!ComboTrackValid()) return;
  const TrackRecord& r = Track(NoteWindowTrack);
  const int mode = NoteView.mode;
  if (mode == 0 && NoteRecordingActive) {
    // While recording the first box holds the recording's step (step entry) or quantise choice.
    if (combo != 0 || NoteRecordingMode == 15) return;
    const bool triplet = StepsPerBar(NoteWindowTrack) == 24;
    const int fractions = triplet ? 5 : 6;  // from "1 Bar" or "Off" on
    // Step entry puts four multi-bar lengths, values 0 to 3, ahead of the fractions, which then
    // count from 4: "1 Bar" is 4 and "1/4" on the 32 grid is 6. With six fractions this makes ten
    // entries, the most a list holds. In the other recording modes the same fractions count from
    // 0, with "Off" in first place.
    if (NoteRecordingMode == 2)
      for (int i = 0; i < 4; ++i) Add(list, RecordingBars[i], i);
    for (int i = 0; i < fractions; ++i) {
      const int value = NoteRecordingMode == 2 ? i + 4 : i;
      const char* text = i == 0 ? (NoteRecordingMode == 2 ? "1 Bar" : "Off") : (triplet ? SplitNames24[i] : SplitNames32[i]);
      Add(list, text, value);
    }
    // The two kinds of choice are remembered separately: slot 0 for step entry, slot 1 for
    // quantise.
    Select(list, RecordingChoice[NoteRecordingMode == 2 ? 0 : 1]);
    list->shown = list->count > 0;
    return;
  }
  if (mode == 0) {
    if (!r.SliceLevel) return;
    if (combo == 0) {
      const bool triplet = StepsPerBar(NoteWindowTrack) == 24;
      const int n = triplet ? 5 : 6;
      for (int i = 0; i < n; ++i) Add(list, triplet ? SplitNames24[i] : SplitNames32[i], i + 1);
      Select(list, r.SliceLevel);
    } else if (combo == 1) {
      for (int i = 0; i < 3; ++i) Add(list, PlacementNames[i], i);
      Select(list, r.KeyLayout);
    }
  } else if (mode == 1) {
    const int resolution = r.PatternResolution;
    if (combo == 0) {
      list->label = "Quantise";
      for (int i = 0; i < 4; ++i) Add(list, QuantiseNames[i], QuantiseValues[i]);
      Select(list, resolution);
    } else if (combo == 1) {
      list->label = "Retrigger";
      for (int i = 0; i < 7; ++i) Add(list, RetriggerNames[i], i);
      Select(list, r.PatternPositionMode);
    } else if (combo == 2) {
      list->label = "Autofill";
      Add(list, "Off", 0);
      // Autofill offers only grids finer than the track's own: at 32 both, at 96 only "1 / 384",
      // at 384 nothing but "Off".
      if (resolution < 96) Add(list, "1 / 96", 96);
      if (resolution < 384) Add(list, "1 / 384", 384);
      Select(list, r.PatternSmoothing);
    } else if (combo == 3) {
      for (int i = 0; i < 3; ++i) Add(list, ScalingNames[i], i);
      Select(list, r.CurveValueLaw);
    }
  } else if (mode == 2) {
    if (combo == 0) {
      list->label = "Bar Level Scaling";
      for (int i = 0; i < 3; ++i) Add(list, ScalingNames[i], i);
      Select(list, r.GridValueLaw);
    } else if (combo == 1) {
      list->label = "Auto Fader Resolution";
      for (int i = 0; i < 10; ++i) Add(list, FaderNames[i], FaderValues[i]);
      Select(list, r.GridValue);
    }
  }
  list->shown = list->count > 0;
}

void NoteWindowComboChosen(int combo, int entry) {
  if (!ComboTrackValid()) return;
  NoteComboList list;
  // Rebuilding the list turns the entry back into its field value and rejects a choice for a box
  // that is hidden or has fewer entries. This relies on mode, track and resolution being the same
  // as when the box was filled.
  NoteWindowComboList(combo, &list);
  if (!list.shown || entry < 0 || entry >= list.count) return;
  const int value = list.values[entry];
  const int16_t track = NoteWindowTrack;
  TrackRecord& r = Track(track);
  const int mode = NoteView.mode;
  if (mode == 0 && NoteRecordingActive) {
    SetRecordingChoice(value);
    return;
  }
  if (mode == 0) {
    // Takes the entry's index, not the value, since SetKeySplit adds the split length's offset
    // itself.
    SetKeySplit(track, combo, entry);
    return;
  }
  if ((mode == 1 && combo == 3) || (mode == 2 && combo == 0)) {
    BeginUndoableChange(track, 143);
    if (mode == 1) r.CurveValueLaw = static_cast<int16_t>(value);
    else r.GridValueLaw = static_cast<int16_t>(value);
    ResetNoteViewCache();
    RepaintNoteView(-1);
    DrawTrackRow(nullptr, track, 1);
    SelectTrack(track);
    return;
  }
  if (mode == 1 && combo == 2) {
    BeginUndoableChange(track, 143);
    if (value == r.PatternSmoothing) return;
    r.PatternSmoothing = static_cast<int16_t>(value);
    CommitUndoableChange(track);
    ReprepareTrackAhead(track);
    UpdateSequenceLength(track);
    RefreshEffectsToolbox();
    MarkSongModified();
    return;
  }
  if (mode == 1 && combo == 0) {
    BeginUndoableChange(track, 131);
    NoteView.noteStepsOnly = 0;
    const int old = r.PatternResolution;
    if (value != old) {
      // The selection is held in columns of the old resolution and would cover a different time
      // span in the new one, so it is dropped.
      NoteView.selFirst = NoteView.selLast = -1;
      NoteView.selByBars = NoteView.selByColumns = 0;
      r.PatternResolution = static_cast<int16_t>(value);
      // Keeps the rule of the Autofill list: a fill no finer than the new grid is switched off.
      // Going from 32 to 96 clears a fill of 96 but keeps one of 384.
      if (r.PatternSmoothing <= value) r.PatternSmoothing = 0;
      // The order matters: the view position is converted with the old and new resolution, then
      // the column layout is taken from the new one, and only then is the view scrolled. The boxes
      // are refilled last because the Autofill entries depend on the resolution.
      KeepViewOnBar(old, value);
      RelayStepColumns();
      ScrollNoteView(0, 0);
      RefillNoteWindowCombos();
    }
    FinishStepSetting(track);
    ResetNoteViewCache();
    RepaintNoteView(-1);
    return;
  }
  if (mode == 2 && combo == 1) {
    BeginUndoableChange(track, 143);
    const int old = r.GridValue;
    if (value == old) return;
    r.GridValue = static_cast<int16_t>(value);
    DrawTrackRow(nullptr, track, 1);
    FinishStepSetting(track);
    // The view is rebuilt only when the fader resolution goes from off to on or back. A change
    // from 4 to 8 updates the track row but leaves the note view as it is.
    if (!(old != 0 && value != 0)) {
      ResetNoteViewCache();
      RepaintNoteView(-1);
    }
    return;
  }
  if (mode == 1 && combo == 1) {
    const int old = r.PatternPositionMode;
    r.PatternPositionMode = static_cast<uint8_t>(value);
    // Single Bar Edit keeps its own cells: entering or leaving it empties the track's column.
    if ((old == 5 || value == 5) && BarGrid)
      for (int bar = 0; bar < SongHead.BarCount; ++bar) GridRow(bar)[track] = 0;
    DrawTrackRow(nullptr, track, 1);
    UpdatePlayMarkers();
    MarkSongModified();
  }
}

// Mode 0 takes tracks other than effect tracks (Kind 3), unless OnePitch is set. The other modes
// take only effect tracks: mode 2 any of them, mode 1 just those whose PatternSource is 2.
bool NoteWindowTrackQualifies(int16_t track, int mode) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return false;
  const TrackRecord& r = Track(track);
  const bool effect = r.Kind == 3;
  if (!effect && r.OnePitch) return false;
  if (mode == 0) return !effect;
  if (!effect) return false;
  return mode == 2 || r.PatternSource == 2;
}

int StepNoteWindowTrack(int from, bool forward) {
  if (NoteWindowTrack < 0) return 0;
  const bool fromShown = from == -2;
  if (fromShown) from = NoteWindowTrack;
  const int mode = NoteView.mode;
  const int count = SongHead.TrackCount;
  const int step = forward ? 1 : -1;
  // The first round runs from the starting track to the end of the song; the second, made only
  // when starting from the shown track, enters at the opposite end. With 8 tracks and track 6
  // shown, forward tries 7, then 0 to 5, and gives up on reaching 6 again. A start of -1 going
  // forward begins at track 0.
  for (int round = 0; round < (fromShown ? 2 : 1); ++round) {
    int t = round == 0 ? from + step : (forward ? 0 : count - 1);
    for (; t >= 0 && t < count; t += step) {
      if (round == 1 && t == NoteWindowTrack) return 0;
      if (!NoteWindowTrackQualifies(static_cast<int16_t>(t), mode)) continue;
      if (NoteRecordingActive) StopNoteRecordingMode();
      const int kind = Track(t).Kind;
      // OpenNoteWindow numbers its modes differently from NoteView.mode: the view's 1 and 2 are
      // opened as 2 and 3, while the view's 0 is opened as 1 for a track of Kind 1 and as 0 for
      // the rest.
      const int openKind = mode == 0 ? (kind == 1 ? 1 : 0) : mode + 1;
      OpenNoteWindow(static_cast<int16_t>(t), openKind);
      ScrollTrackIntoView(t);
      return 1;
    }
  }
  return 0;
}
