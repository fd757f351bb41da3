/*
 * Carries out the editing commands on the arrangement grid, on whole tracks or on a range of bars.
 * RunGridEditCommand picks the side from EditScope and holds the engine locks around the commands
 * that do not take them themselves. The larger edits share a pattern: the undo record is made
 * before the grid or the track table changes, and afterwards effects, rows, song length and
 * overview are brought up to date. Bars and tracks are selected through separate state,
 * SelectionFirstBar and SelectionLastBar against TrackSelectFlags. On tracks laid out in runs a
 * sound starts with 1 and counts upwards in the bars it covers, so edits that cut or move cells
 * call RepairRuns.
 */
#include "song/grid_edit.h"

#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "browser/track_length.h"
#include "app/edit_menu.h"
#include "base/file_io.h"
#include "song/grid_edit_rules.h"
#include "app/menu_state.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"
#include "engine/memory_budget.h"
#include "engine/playback.h"
#include "midi/midi_input.h"
#include "mixer/drum_key_names.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "sequencer/track_windows.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "ui/tooltip.h"

using grid_rules::Cell;

namespace {

// The second button is the default, so pressing Enter without reading does not agree to a removal.
int AskYesNo(const char* text, const char* title) {
  return ShowMessageDialog(MainWindow, text, title,
                           MessageYesNo | MessageIconQuestion | MessageDefaultButton2);
}

bool TrackHasCells(int t) { return TrackHasGridCells(t) != 0; }

// An instrument track whose plug-in note tracks below it hold grid cells.
bool InstrumentFeedHasEntries(int t) {
  if (!IsTrackUsed(t) || Track(t).Kind != 2 || IsPluginInstrumentTrack(static_cast<int16_t>(t)))
    return false;
  // Kind 3 tracks of SubKind 98 may stand between the instrument and its note tracks and are
  // stepped over; the first other used track that is no plug-in note track ends the search.
  for (int u = t + 1; u <= SongHead.HighestUsedTrack && u < SongHead.TrackCount; ++u) {
    if (!IsTrackUsed(u)) continue;
    if (Track(u).Kind == 3 && Track(u).SubKind == 98) continue;
    if (!IsPluginInstrumentTrack(static_cast<int16_t>(u))) break;
    if (TrackHasCells(u)) return true;
  }
  return false;
}

// A disabled instrument does not count as switched off while its note tracks still have cells, and
// Kind 4 never does.
bool SwitchedOff(int t) {
  return !Track(t).Enabled && Track(t).Kind != 4 && !InstrumentFeedHasEntries(t);
}

struct TidyVerdict {
  bool off;
  bool empty;
};

// Judges one track for TidyUp. Kinds 3, 5 and 6 share the fate of their owner: they go when it is
// switched off or has nothing on the grid, whatever their own cells say. Without an owner, or
// below one of Kind 4, they are judged by themselves.
TidyVerdict Survey(int t) {
  TidyVerdict v{SwitchedOff(t), false};
  int kind = Track(t).Kind;
  if (kind == 3 || kind == 5 || kind == 6) {
    int owner = FindOwnerTrack(static_cast<int16_t>(t));
    if (owner >= 0 && owner != t && owner < SongHead.TrackCount && Track(owner).Kind != 4) {
      if (SwitchedOff(owner))
        v.off = true;
      else if (Track(owner).Enabled && !TrackHasCells(owner) && !InstrumentFeedHasEntries(owner))
        v.empty = true;
      return v;
    }
  }
  // Kinds 4 and 5 are left out here, so having no cells does not make them empty.
  if ((kind <= 3 || kind == 6) && !TrackHasCells(t) && !InstrumentFeedHasEntries(t))
    v.empty = true;
  return v;
}

void ClearTrackBars(int t) {
  for (int b = 0; b < SongHead.BarCount; ++b) Cell(b, t) = 0;
}

}  // namespace

// ---- Selection queries -----------------------------------------------------------------------

int16_t FirstSelectedTrack() {
  for (int t = 0; t < 999; ++t)
    if (TrackSelectFlags[t]) return static_cast<int16_t>(t);
  return -1;
}

int16_t FirstSelectedShownTrack() {
  for (int t = 0; t < 999; ++t)
    if (TrackSelectFlags[t] && IsTrackShown(t)) return static_cast<int16_t>(t);
  return -1;
}

// An empty selection counts as contiguous. Flags 0 1 1 0 give 1; 0 1 1 0 1 give 0, because a
// second run starts after the first has ended.
int16_t IsContiguousTrackSelection() {
  bool inRun = false, ended = false;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (TrackSelectFlags[t]) {
      if (ended) return 0;
      inRun = true;
    } else if (inRun) {
      ended = true;
    }
  }
  return 1;
}

// The mixer lock is taken before the file lock and released after it; keep this order wherever
// both are taken. ReprepareAllAhead runs while both are still held, before the engine can go on
// with the edited song.
void LockEngineForEdit(int16_t begin) {
  if (begin) {
    ModelLocks.lockMixer(-1);
    ModelLocks.lockFile(-1);
  } else {
    ReprepareAllAhead(1);
    ModelLocks.unlockFile(-1);
    ModelLocks.unlockMixer(-1);
  }
}

// ---- Clear -----------------------------------------------------------------------------------

void ClearSelection(int16_t bars) {
  int t = CountSelectedTracks();
  int b = CountSelectedBars();
  // With no track selected the command falls back to the bars, even when it was called for tracks.
  bool onBars = bars == 1 || t == 0;
  if (onBars && b == 0) return;
  ClearTrackLoadTimes();
  MarkSongModified();
  CloseTrackPopups(-1);
  CloseTrackWindows(-1);
  HideFileBrowser(1);
  if (bars == 1) StopAndResetPlayback(0);
  bool remove = false, clearBars = false, clearNotes = false;
  // The questions come before the locks, so the engine is not held up while a dialog waits for an
  // answer.
  if (!onBars) {
    remove = AskYesNo(t == 1 ? "Remove Track?" : "Remove Tracks?", ProductName) == AnswerYes;
    if (!remove) {
      clearBars = AskYesNo("Clear Bars?", ProductName) == AnswerYes;
      clearNotes = AskYesNo("Clear Notes/Effects data?", ProductName) == AnswerYes;
      if (!clearBars && !clearNotes) return;
    }
  }
  LockEngineForEdit(1);
  CloseToolTip();
  ClearHoverHighlight(0);
  int first = SelectionFirstBar, last = SelectionLastBar;
  if (!onBars) {
    RecordBarUndo(0, 0, 0, 6);
    for (int k = 0; k < SongHead.TrackCount && k < 999; ++k) {
      if (!TrackSelectFlags[k]) continue;
      int16_t track = static_cast<int16_t>(k);
      // Asked before the reset, which wipes the record this answer is read from.
      bool sample = IsSampleTrack(k);
      if (remove) {
        ResetTrackRecord(track);
      } else {
        if (clearBars) ClearTrackBars(k);
        if (clearNotes) {
          ClearTrackNotes(track);
          ClearTrackControlEvents(track);
          UpdateSequenceLength(track);
        }
      }
      if (sample) CloseTrackStream(track);
      TrackSelectFlags[k] = 0;
      DrawTrackRow(nullptr, k, 1);
    }
  } else {
    // The undo call takes a first bar and a count: bars 4 to 6 are passed as 4 and 3.
    RecordBarUndo(1, static_cast<int16_t>(first), static_cast<int16_t>(last - first + 1), 7);
    for (int k = 0; k < SongHead.TrackCount; ++k) {
      if (!PassesSoloSelection(static_cast<int16_t>(k))) continue;
      int kind = Track(k).Kind;
      bool exempt = grid_rules::RunExempt(k);
      for (int bar = first; bar <= last && bar < SongHead.BarCount; ++bar) {
        int16_t v = Cell(bar, k);
        // The start of a sound goes through PlaceSoundAndRedraw instead of being overwritten.
        // Cells above 1 on run tracks are left as they are here and put right by RepairRuns below.
        if (v == 1 && !exempt && !grid_rules::BarGate(k)) {
          PlaceSoundAndRedraw(nullptr, bar, k);
        } else if (v == -2 || (kind == 3 && v >= 127) || kind == 5 || exempt) {
          Cell(bar, k) = 0;
        }
      }
      if ((kind <= 2 || kind == 6) && !exempt) grid_rules::RepairRuns(k, first, false);
      // Drawn to the end of the song, not just to the last selected bar, since repairing a run can
      // change cells behind the selection.
      for (int bar = first; bar < SongHead.BarCount; ++bar) DrawGridCell(bar, k, nullptr);
      ApplyTrackChange(static_cast<int16_t>(k));
    }
    // These columns belong to the bar and not to a track, so they are cleared whatever
    // PassesSoloSelection said about the tracks.
    for (int bar = first; bar <= last && bar < SongHead.BarCount; ++bar)
      for (int c = GridTempoCell; c <= 1030; ++c) GridRow(bar)[c] = 0;
  }
  RedrawTrackRowsFrom(nullptr, -1);
  RebuildTrackEffects(-1, 0);
  ApplyPluginAutomationNow(-1, 1);
  LockEngineForEdit(0);
  UpdateMainMenu();
  UpdateSongLength();
  RefreshOverviewAndNavigators();
}

// ---- Insert ----------------------------------------------------------------------------------

namespace {

// Opens as many empty bars as are selected, in front of the first selected one. The grid grows
// first, and when that fails no cell has been moved.
void InsertBars() {
  int first = SelectionFirstBar, last = SelectionLastBar;
  if (first < 0 || last < first) return;
  int n = last - first + 1;
  StopAndResetPlayback(1);
  // When only some tracks move, the undo record must be taken before the change; otherwise a
  // marker with position and count, set at the end, is enough.
  if (SelectedTracksOnly) RecordBarUndo(0, 0, 0, 3);
  // The grid gets one row more than the song and the new bars need: 64 bars with bars 10 to 13
  // selected ask for 4 + 64 + 1 = 69. The other branch covers a selection that starts beyond the
  // end of the song.
  int grow = first > SongHead.BarCount ? n + first + 2 : n + SongHead.BarCount + 1;
  if (!ResizeBarGrid(grow, true)) {
    ShowAppMessage(MainWindow, "Not enough memory to insert bars !", ProductName,
                   MessageOk | MessageIconStop);
    DrawBarSelection(0, nullptr);
    RedrawGrid(1, nullptr);
    return;
  }
  int bars = SongHead.BarCount;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!PassesSoloSelection(static_cast<int16_t>(t))) continue;
    bool runTrack = grid_rules::IsRunTrack(t);
    int16_t atFirst = Cell(first, t);
    // The insertion point lies inside a sound when its cell is above 1. The rest of that sound
    // then stays where it is: with 3, 4, 5 in bars 10 to 12 and first 10, these cells match 3 + (s
    // - 10) and are skipped, while later sounds move.
    bool runThrough = runTrack && atFirst > 1;
    // Runs from the end downwards so that a cell is moved on before another one is written over
    // it.
    for (int g = bars - 1; g >= first + n; --g) {
      int s = g - n;
      if (runThrough && Cell(s, t) == atFirst + (s - first)) continue;
      Cell(g, t) = Cell(s, t);
      Cell(s, t) = 0;
    }
    if (runTrack) grid_rules::RepairRuns(t, first, true);
  }
  // Stops one bar earlier than the loop for the tracks: row first keeps its own values. With first
  // 10 and n 4, row 11 goes to 15 and row 10 stays.
  for (int g = bars - 1; g >= first + n + 1; --g)
    for (int c = GridTempoCell; c <= 1030; ++c) {
      GridRow(g)[c] = GridRow(g - n)[c];
      GridRow(g - n)[c] = 0;
    }
  DrawBarSelection(0, nullptr);
  RedrawGrid(1, nullptr);
  if (!SelectedTracksOnly)
    RecordUndoMarker(1, static_cast<int16_t>(first), static_cast<int16_t>(n), 3);
}

void InsertTracks() {
  if (GridClipboardKind == 1) GridClipboardKind = 0;
  int runs = 0;
  for (int t = 0; t < 999; ++t)
    if (TrackSelectFlags[t] && (t == 0 || !TrackSelectFlags[t - 1])) ++runs;
  // The streams can be shifted by one common distance only if the selected tracks form a single
  // run; with more runs the count is 0 and they are closed instead.
  int count = runs >= 2 ? 0 : CountSelectedShownTracks();
  ClearTrackLoadTimes();
  RecordBarUndo(0, 0, 0, 2);
  int firstInsert = -1;
  UpdateLastUsedTrack();
  // The upper bound is read again on each pass, because UpdateLastUsedTrack may raise it after an
  // insertion. Flags of hidden tracks are cleared on the way.
  for (int p = 0; p <= SongHead.HighestUsedTrack && p < 999; ++p) {
    if (!(TrackSelectFlags[p] && IsTrackShown(p))) {
      TrackSelectFlags[p] = 0;
      continue;
    }
    // Done once, before the first insertion, while windows and streams still match the track
    // numbers.
    if (firstInsert < 0) {
      firstInsert = p;
      CloseTrackWindowsFrom(p);
      // Without room for every track the streams from here on are closed rather than moved,
      // so that they never stand beside the wrong tracks.
      int shift = count > 0 && HasRoomForEmptyTracks(p, count) ? count : 0;
      ShiftTrackStreams(static_cast<int16_t>(p), static_cast<int16_t>(shift));
    }
    if (!InsertEmptyTracks(p, 1)) {
      ShowMessageDialog(MainWindow, "Not enough room to insert track", ProductName,
                        MessageOk | MessageIconStop);
      return;
    }
    UpdateLastUsedTrack();
  }
  RebuildTrackEffects(-1, 0);
  ApplyPluginAutomationNow(-1, 1);
  if (firstInsert >= 0) RedrawTrackRowsFrom(nullptr, firstInsert);
}

}  // namespace

void InsertAtSelection(int16_t bars) {
  ClearTrackLoadTimes();
  MarkSongModified();
  CloseTrackPopups(-1);
  HideFileBrowser(1);
  if (bars == 1)
    InsertBars();
  else
    InsertTracks();
  KeepTrackSelection = 0;
  UpdateMainMenu();
  UpdateSongLength();
  RefreshOverviewAndNavigators();
}

// ---- Select All ------------------------------------------------------------------------------

void SetSelectAll(int16_t bars, int16_t on) {
  if (bars == 1) {
    // Turns a number of bars into the last index: 16 used bars select 0 to 15, and none gives -1
    // for both ends, which is no selection.
    int last = LastUsedBar(true) - 1;
    RedrawBarRange(-1, -1);
    SelectionFirstBar = last >= 0 ? 0 : -1;
    SelectionLastBar = static_cast<int16_t>(last >= 0 ? last : -1);
    DrawBarSelection(0, nullptr);
    return;
  }
  // In the solo and mute modes the selection decides what is heard, so a changed flag must also
  // refresh the track.
  bool modes = SoloSelectedMode || MuteSelectedMode;
  bool cleared = false;
  ModelLocks.lockMixer(-1);
  ModelLocks.lockFile(-1);
  UpdateLastUsedTrack();
  int top = SongHead.HighestUsedTrack;
  for (int t = 0; t <= top && t < 999; ++t) {
    // Tracks already in the wanted state are skipped, which spares them the redraw and the
    // refresh.
    if ((TrackSelectFlags[t] != 0) == (on != 0)) continue;
    TrackSelectFlags[t] = on ? 1 : 0;
    if (!on) cleared = true;
    DrawTrackSelectCell(t, nullptr);
    // A selection is no edit of the song: the track's sound and row follow, nothing is marked
    // modified.
    if (modes) RefreshTrackAfterEdit(static_cast<int16_t>(t));
  }
  ModelLocks.unlockFile(-1);
  ModelLocks.unlockMixer(-1);
  // Rows behind the last used track end up unselected even when everything is being selected.
  for (int t = top + 1; t < 999; ++t)
    if (TrackSelectFlags[t]) {
      TrackSelectFlags[t] = 0;
      DrawTrackSelectCell(t, nullptr);
    }
  if (cleared && modes) RefreshTrackGroup(-2);
}

// ---- Tidy Up ---------------------------------------------------------------------------------

void TidyUp() {
  RecordBarUndo(0, 0, 0, 11);
  UpdateLastUsedTrack();
  bool anyOff = false, anyEmpty = false;
  // This first pass changes nothing; it finds out which of the questions are worth asking.
  for (int t = SongHead.TrackCount - 1; t >= 0; --t) {
    if (!IsTrackUsed(t)) continue;
    TidyVerdict v = Survey(t);
    anyOff |= v.off;
    anyEmpty |= v.empty;
  }
  bool removeOff = anyOff && AskYesNo("Remove Tracks which are switched off?", "Tidy Up") ==
                                 AnswerYes;
  bool removeEmpty =
      anyEmpty && AskYesNo("Remove Tracks with no entries on the bar grid?", "Tidy Up") ==
                      AnswerYes;
  bool spacing = (removeOff || removeEmpty) &&
                 AskYesNo("Adjust Track spacing?", "Tidy Up") == AnswerYes;
  if (removeOff || removeEmpty) {
    // Goes from the bottom up, so that closing a gap moves only tracks that were already looked
    // at.
    for (int t = SongHead.TrackCount - 1; t >= 0; --t) {
      if (!IsTrackUsed(t)) continue;
      // Judged again, since a removal below can change the answer: an instrument whose last note
      // track with cells has just gone may now be empty.
      TidyVerdict v = Survey(t);
      if (!((removeOff && v.off) || (removeEmpty && v.empty))) continue;
      if (spacing) {
        // An empty track right below the removed one goes with it. With track 5 removed and 6
        // empty, s is 2 and track 7 moves to 5.
        int s = (t < 998 && !IsTrackUsed(t + 1)) ? 2 : 1;
        int count = SongHead.TrackCount;
        for (int o = t; o + s < count; ++o)
          MoveTrackRecord(static_cast<int16_t>(o), static_cast<int16_t>(o + s));
        // The last s rows were moved up and are emptied. The test against t protects the rows
        // above: with 10 tracks, t 9 and s 2, row 8 must stay.
        for (int o = count - s; o < count; ++o)
          if (o >= t) ResetTrackRecord(static_cast<int16_t>(o));
      } else {
        ResetTrackRecord(static_cast<int16_t>(t));
        DrawTrackRow(nullptr, t, 1);
      }
      MarkSongModified();
    }
  }
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    if (!IsTrackUsed(t) || r.Kind != 3 || r.RampSteps != 0 || grid_rules::BarGate(t)) continue;
    bool spansMode2 = TrackContentBars(static_cast<int16_t>(t)) != 0 && r.PatternPositionMode == 2;
    // A cell holds a level that stays in force until the next one, starting from 127. So 127, 90,
    // 90, 0, 127 becomes 0, 90, 0, 0, 127: the first 127 and the second 90 say nothing new. With
    // spansMode2 just a 127 after a 127 is dropped.
    int16_t previous = 127;
    bool changed = false;
    for (int b = 0; b < SongHead.BarCount; ++b) {
      int16_t v = Cell(b, t);
      if (v == 0) continue;
      bool redundant = spansMode2 ? (v == 127 && previous == 127) : v == previous;
      if (redundant) {
        Cell(b, t) = 0;
        changed = true;
      }
      previous = v;
    }
    if (changed) {
      MarkSongModified();
      DrawTrackRow(nullptr, t, 1);
    }
  }
  RebuildTrackEffects(-1, 0);
  // Track numbers may have changed, so the old flags could point at other tracks.
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  RedrawTrackRowsFrom(nullptr, -1);
  UpdateLastUsedTrack();
  UpdateSongLength();
  RefreshOverviewAndNavigators();
}

// ---- Split by key ----------------------------------------------------------------------------

namespace {

// Copies one source note into the new track at a key.
void CopyNoteTo(int16_t to, const NoteEvent& note, int key) {
  int at = InsertNoteEvent(to, note.time, key, 1);
  if (at < 0) return;
  // The list is looked up after the insertion, because a new track starts without one. Copying the
  // whole note brings the source key along, so the key is set again afterwards.
  NoteEvent& n = BlocksOfTrack(to).Notes[at];
  n = note;
  n.key = static_cast<int16_t>(key);
}

}  // namespace

// Gives the keys from fromKey up to, but not including, toKey tracks of their own below the
// source, then takes their notes out of it. Returns the number of tracks made, 0 when nothing was
// split. A multisample track yields sample tracks, any other yields note tracks of Kind 2.
int SplitTrackByKey(int16_t track, int16_t fromKey, int16_t toKey) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return 0;
  if (fromKey < 0) fromKey = 0;
  if (toKey > KeyRows) toKey = KeyRows;
  bool used[KeyRows] = {};
  int usedCount = 0;
  const TrackRecord& src = Track(track);
  for (int i = 0; i < src.NoteCount; ++i) {
    int key = BlocksOfTrack(track).Notes[i].key;
    if (key >= fromKey && key < toKey && !used[key]) {
      used[key] = true;
      ++usedCount;
    }
  }
  if (usedCount == 0) {
    ShowAppMessage(MainWindow, "Nothing to Export.", ProductName, MessageOk | MessageIconStop);
    return 0;
  }
  bool mapped = src.MultisampleSet != 0;
  if (mapped && !BuildKitKeyMap(track)) {
    ShowAppMessage(MainWindow, "Error opening file", ProductName, MessageOk | MessageIconStop);
    return 0;
  }
  BuildDrumKeyNames(track);
  int next = track + 1;
  while (next < SongHead.TrackCount && !IsTrackUsed(next)) ++next;
  int nextKind = next < SongHead.TrackCount ? Track(next).Kind : -1;
  // A multisample source followed by effects is split into a section of its own, which needs two
  // more rows: its head and its end.
  int sectionSlots = mapped && (nextKind == 3 || nextKind == 6) ? 2 : 0;
  RecordBarUndo(0, 0, 0, 8);
  // One row for each used key is the most that can be needed; neighbouring keys may still share a
  // track.
  int opened = sectionSlots + usedCount;
  if (!InsertEmptyTracks(track + 1, opened)) {
    ShowAppMessage(MainWindow, "Not enough room", ProductName, MessageOk | MessageIconStop);
    return 0;
  }
  int slot = track + 1 + (sectionSlots ? 1 : 0);
  if (sectionSlots) {
    // The effect rows that followed the source move up into the section, each leaving an
    // empty track behind them.
    int from = track + 1 + opened;
    // With source 5, one effect and three used keys, rows 6 to 10 are opened and the effect is at
    // 11. It moves to 7, the new tracks take 8 to 10, and the vacated row 11 is left for the end
    // of the section.
    int to = track + 2;
    while (from < SongHead.TrackCount && IsTrackUsed(from) && Track(from).Kind != 4 &&
           !IsNoteTrack(from)) {
      MoveTrackRecord(static_cast<int16_t>(to), static_cast<int16_t>(from));
      ResetTrackRecord(static_cast<int16_t>(from));
      ++to;
      ++from;
    }
    slot = to;
  }
  int made = 0;
  for (int key = fromKey; key < toKey; ++key) {
    if (!used[key]) continue;
    int range = 0;
    MultisampleKey entry{};
    if (mapped) {
      GetKeyMapEntry(key, &entry);
      if (!entry.SampleFile[0]) continue;
      // Keys whose root notes rise in step belong to one sample and share a track. If keys 40, 41
      // and 42 have roots 36, 37 and 38, range becomes 2; if 42 has no notes, it shrinks to 1.
      int root = GetKeyRootNote(key);
      while (key + range + 1 < toKey && GetKeyRootNote(key + range + 1) == root + range + 1)
        ++range;
      while (range > 0 && !used[key + range]) --range;
    }
    int16_t to = static_cast<int16_t>(slot++);
    // The table must have the row before a reference to it is taken.
    if (to >= SongHead.TrackCount && !GrowTrackTable(to, false)) break;
    TrackRecord& r = Track(to);
    r = Track(track);
    // The copied record still describes the lists of the source. Counts, capacities, lengths and
    // block pointers are all cleared, so that the new track builds its own lists and does not
    // share the source's.
    r.NoteCount = 0;
    r.NoteCapacity = 0;
    r.NoteArrayRef = 0;
    r.MultisampleSet = 0;
    r.SliceLevel = 0;
    r.PluginStateLength = 0;
    r.PluginExtraLength = 0;
    r.ControlCount = 0;
    r.ControlCapacity = 0;
    BlocksOfTrack(to) = TrackBlocks{};
    if (!mapped) {
      r.Kind = 2;
      r.PluginNoteTrack = 1;
      std::memset(r.Name, 0, sizeof r.Name);
      std::snprintf(r.Name, sizeof r.Name, "%s", DrumKeyNames[key]);
      std::memset(r.FileName, 0, sizeof r.FileName);
    } else {
      std::memset(r.FileName, 0, sizeof r.FileName);
      std::snprintf(r.FileName, sizeof r.FileName, "%s", entry.SampleFile);
      if (HasExtension(r.FileName, "mdf")) r.Kind = 1;
      if (entry.Label[0]) {
        std::memset(r.Name, 0, sizeof r.Name);
        std::snprintf(r.Name, sizeof r.Name, "%s", entry.Label);
      }
      r.WindowStart = entry.WindowStart;
      r.WindowEnd = entry.WindowEnd;
      r.Volume = static_cast<uint8_t>(entry.Level > 127 ? 127 : entry.Level < 0 ? 0 : entry.Level);
    }
    const NoteEvent* notes = BlocksOfTrack(track).Notes;
    int count = Track(track).NoteCount;
    for (int i = 0; i < count; ++i) {
      int k = notes[i].key;
      if (k < key || k > key + range) continue;
      // The note keeps its distance from the first key of the range: with key 40 on root 36, a
      // note on 41 lands on 37.
      int target = mapped ? GetKeyRootNote(key) + (k - key) : key;
      if (target < 0) target = 0;
      if (target >= KeyRows) target = KeyRows - 1;
      CopyNoteTo(to, notes[i], target);
    }
    // Needs the notes copied above. Unless the source is laid out in runs, a bar is switched on
    // just where the new track has notes; cells of 0 and below are taken over as they are.
    bool runs = grid_rules::LaidOutInRuns(track);
    for (int b = 0; b < SongHead.BarCount; ++b) {
      int16_t v = Cell(b, track);
      if (v < 1 || runs || TrackHasNotesInBar(to, b)) Cell(b, to) = v;
    }
    if (!mapped) {
      NoteEvent* list = BlocksOfTrack(to).Notes;
      // All notes go to key 36 and the track's pitch makes up the difference, ten units for each
      // key: key 38 gives 20.
      for (int i = 0; i < Track(to).NoteCount; ++i) list[i].key = 36;
      if (key != 36) r.Pitch = static_cast<int16_t>((key - 36) * 10);
    }
    // A drum-style track (every note on key 36) gets the coarsest step grid, of at least two
    // steps, that holds all its notes, and plays its hits as steps.
    bool drumStyle = !mapped;
    if (mapped && GetKeyRootNote(key + range) == 36) {
      drumStyle = true;
      const NoteEvent* list = BlocksOfTrack(to).Notes;
      for (int i = 0; i < Track(to).NoteCount; ++i)
        if (list[i].key != 36) drumStyle = false;
    }
    if (drumStyle) {
      TrackRecord& drum = Track(to);
      const int most = StepsPerBar(to);
      int steps = 1;
      drum.Steps = 1;
      // Tries 1, 2, 4, 8 and so on, or 1, 3, 6, 12 for triplets, up to the track's limit. Steps is
      // stored on each round because TrackNotesOffGrid is given just the track and no step count.
      while (steps < most && (steps == 1 || TrackNotesOffGrid(to, 0))) {
        steps = (steps == 1 && drum.Triplet) ? 3 : steps * 2;
        drum.Steps = static_cast<uint16_t>(steps);
      }
      drum.OnePitch = 1;
      drum.StepCut = 1;
      ConvertTrackSteps(to, steps, 0, steps, 1);
    }
    UpdateSequenceLength(to);
    ++made;
    // The keys of the range went into this track: the next track starts above them.
    key += range;
  }
  if (sectionSlots) {
    TrackRecord& section = Track(track + 1);
    SetTrackRecordDefaults(section);
    section.Kind = 4;
    section.Enabled = 1;
    char name[sizeof section.FileName + 1];
    GetFileNamePart(name, Track(track).FileName, 1, sizeof name);
    name[sizeof section.FileName - 1] = 0;
    std::memcpy(section.FileName, name, sizeof section.FileName);
    section.Volume = Track(track).Volume;
    section.Pan = Track(track).Pan;
    // slot now stands behind the last new track; an unused row there becomes the Kind 4 row that
    // ends the section.
    if (slot < SongHead.TrackCount) {
      if (Track(slot).Kind == 4) {
        ResetTrackRecord(static_cast<int16_t>(slot));
      } else if (!IsTrackUsed(slot)) {
        Track(slot).Kind = 4;
        Track(slot).Enabled = 1;
      }
    }
  }
  UpdateLastUsedTrack();
  RedrawTrackRowsFrom(nullptr, track);
  UpdateMainMenu();
  RefreshOverviewAndNavigators();
  // The exported notes leave the source.
  NoteEvent* list = BlocksOfTrack(track).Notes;
  // Packs the list in place; kept never runs ahead of i, so no note is overwritten before it is
  // read, and their order stays.
  int kept = 0;
  for (int i = 0; i < Track(track).NoteCount; ++i)
    if (list[i].key < fromKey || list[i].key >= toKey) list[kept++] = list[i];
  Track(track).NoteCount = static_cast<int16_t>(kept);
  ClearTrackControlEvents(track);
  UpdateSequenceLength(track);
  MarkSongModified();
  return made;
}

// ---- Track stepping --------------------------------------------------------------------------

void StepTrackSelection(int16_t down) {
  // Unless exactly one shown track is selected there is nothing to step from, and the view scrolls
  // instead.
  if (CountSelectedShownTracks() != 1) {
    if (down)
      ScrollTracksDown();
    else
      ScrollTracksUp();
    return;
  }
  int p = FirstSelectedTrack();
  int to;
  if (!down) {
    if (p <= 0) return;
    to = p - 1;
    while (to > 0 && !IsTrackShown(to)) --to;
  } else {
    // Hidden tracks are skipped. Below the last track this gives TrackCount itself, one row past
    // the table, which is why the table may have to grow.
    to = p + 1;
    while (to < SongHead.TrackCount && !IsTrackShown(to)) ++to;
    if (to >= 999) return;
    // The selection moves only onto a track the table holds.
    if (!GrowTrackTable(to, false)) return;
  }
  if (!ScrollTrackIntoView(to)) {
    ClearHoverHighlight(0);
    CloseToolTip();
  }
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  TrackSelectFlags[to] = 1;
  PropagateTrackSelection(nullptr, to, 1);
  if (SoloSelectedMode || MuteSelectedMode) RefreshTrackGroup(-2);
  UpdateMainMenu();
  RefreshHoverAfterScroll();
  UpdateInputTarget(0);  // the keys may follow the selection
}

// ---- The Edit menu's commands on the grid ----------------------------------------------------

void RunGridEditCommand(int command) {
  // From here on 1 means the command works on bars and 0 on tracks.
  int16_t bars = EditScope ? 1 : 0;
  switch (command) {
    case 40007:
      LockEngineForEdit(1);
      CutOrDeleteSelection(1, bars);
      LockEngineForEdit(0);
      break;
    case 40008:
      CopySelectionToClipboard(bars ? 1 : 0);
      break;
    case 40009:
      LockEngineForEdit(1);
      PasteClipboard(bars);
      LockEngineForEdit(0);
      break;
    case 40010:
      // Not wrapped in the locks, because ClearSelection asks its questions first and then takes
      // them itself.
      ClearSelection(bars);
      break;
    case 40021:
      LockEngineForEdit(1);
      InsertAtSelection(bars);
      LockEngineForEdit(0);
      break;
    case 40026:
      LockEngineForEdit(1);
      // Shares its routine with command 40007, which passes 1 as the first argument.
      CutOrDeleteSelection(0, bars);
      LockEngineForEdit(0);
      break;
    case 40093:
      SetSelectAll(bars, 1);
      break;
    case 40113:
      TidyUp();
      break;
    default:
      break;
  }
}
