/*
 * Copies, cuts, deletes and pastes bars or whole tracks of the song. GridClipboardKind tells what
 * the shared buffer holds: 1 for packed bar rows, 2 for a track image that also goes to the system
 * clipboard, 0 for nothing to paste. A cut is a copy followed by a removal; a paste picks its
 * source, makes room and then writes. The bar code shifts cells along track columns, where 0 is
 * empty, 1 starts a sound, -2 stops it, and higher numbers count on through a run or carry an
 * effect value. Much of it mends runs and effect values where the bars meet.
 */
#include "song/track_clipboard.h"

#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "song/clipboard.h"
#include "song/clipboard_format.h"
#include "base/file_io.h"
#include "song/grid_edit.h"
#include "song/grid_edit_rules.h"
#include "base/heaps.h"
#include "app/menu_state.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/sample_stream.h"
#include "sequencer/note_lists.h"
#include "sequencer/track_windows.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "ui/tooltip.h"

using grid_rules::Cell;

uint16_t GridClipboardBars = 0;
uint16_t GridClipboardTracks = 0;
uint32_t GridClipboardBytes = 0;
// The effect value in force at the first copied bar, by track. PasteBars takes 0 as none kept and
// uses 127.
int16_t EffectStartValues[999] = {};
int16_t TrackPasteInProgress = 0;
int16_t CutOrDeleteUnderWay = 0;

uint32_t GetTrackPluginStateSize(int16_t track) {
  if (!IsTrackUsed(track)) return 0;
  const TrackRecord& r = Track(track);
  // A length without its block counts as 0, so a size above 0 means that there is a block to copy.
  if (r.PluginStateLength <= 0 || !BlocksOfTrack(track).PluginState) return 0;
  bool keeps = r.Kind == 2 || (r.Kind == 3 && (r.SubKind == 99 || r.SubKind == 255)) ||
               IsProgramAutomationTrack(track);
  return keeps ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0;
}

// Extra data counts only next to plug-in state, the same rule by which PasteTrackBlock allocates
// it.
uint32_t GetTrackPluginExtraSize(int16_t track) {
  if (GetTrackPluginStateSize(track) == 0) return 0;
  const TrackRecord& r = Track(track);
  if (r.PluginExtraLength <= 0 || !BlocksOfTrack(track).PluginExtra) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(r.PluginExtraLength));
}

bool IsStandaloneEffectTrack(int16_t track) {
  return IsTrackUsed(track) && Track(track).Kind == 3 && IsPluginTrack(track, 1) &&
         FindOwnerTrack(track) < 0;
}

namespace {

constexpr int SongCells = GridCellsPerBar - GridTempoCell;  // 33

void StopMessage(const char* text, bool dialog) {
  if (dialog)
    ShowMessageDialog(MainWindow, text, ProductName, MessageOk | MessageIconStop);
  else
    ShowAppMessage(MainWindow, text, ProductName, MessageOk | MessageIconStop);
}

const char kNoMemoryToCopy[] =
    "Not enough memory to copy data, free up some memory or select less data!";

// The menus are relabelled twice after a copy: the edit-state cache does not see the grid
// clipboard, so a first pass with the selection kind cleared forces the rebuild.
void RefreshMenusAfterCopy() {
  if (!CutOrDeleteUnderWay) {
    int16_t kind = LastSelectionPress;
    LastSelectionPress = 0;
    UpdateMainMenu();
    LastSelectionPress = kind;
  }
  ShowArrowCursor();
  KeepTrackSelection = 0;
  UpdateMainMenu();
}

// A bar's track cell as the grid clipboard keeps it.
int16_t CopiedBarCell(int t, int bar) {
  // Run counts are dropped, since the paste lays the sound out again from its 1: a sample track's
  // 1 2 3 -2 is kept as 1 0 0 -2. Values that are data of their own, such as effect values, pass
  // the tests below. Tracks outside the solo selection give 0, which keeps the columns in step.
  if (!PassesSoloSelection(static_cast<int16_t>(t)) || bar >= SongHead.BarCount) return 0;
  int16_t v = Cell(bar, t);
  if (v == 1 || v == -2) return v;
  int kind = Track(t).Kind;
  if (v > 0 && (grid_rules::RunExempt(t) || grid_rules::BarGate(t))) return v;
  if (v > 0 && kind >= 3 && kind <= 5) return v;
  return 0;
}

int16_t CopyBars() {
  EmptySystemClipboard();
  ShowBusyCursor();
  GridClipboardKind = 1;
  StopPlay(1);
  int first = SelectionFirstBar, last = SelectionLastBar;
  if (first < 0 || last < first) {
    ShowArrowCursor();
    // The kind goes back to 0, so that no later paste takes the old buffer for this copy.
    GridClipboardKind = 0;
    return 0;
  }
  int bars = last - first + 1;
  int tracks = SongHead.TrackCount;
  uint32_t bytes = static_cast<uint32_t>(bars) * static_cast<uint32_t>(tracks + SongCells) * 2;
  // GridClipboardBytes gets the packed size even when the buffer is larger: 2 bars of 10 tracks
  // are 2 * 43 * 2 = 172 bytes. PasteBars checks against the same sum.
  if (!AllocGridClipboard(static_cast<uint32_t>(bars) * GridRowBytes > bytes
                              ? static_cast<uint32_t>(bars) * GridRowBytes
                              : bytes)) {
    GridClipboardKind = 0;
    GridClipboardBytes = 0;
    ShowArrowCursor();
    StopMessage(kNoMemoryToCopy, false);
    return 0;
  }
  for (int t = 0; t < 999; ++t) {
    // The value in force is kept because the first copied cell may be 0 while an earlier bar set
    // the effect.
    EffectStartValues[t] = 0;
    if (t < tracks && PassesSoloSelection(static_cast<int16_t>(t)) && Track(t).Kind == 3 &&
        !grid_rules::BarGate(t))
      EffectStartValues[t] = grid_rules::InForce(t, first);
  }
  int16_t* out = reinterpret_cast<int16_t*>(GridClipboard);
  for (int b = first; b <= last; ++b) {
    for (int t = 0; t < tracks; ++t) *out++ = CopiedBarCell(t, b);
    for (int c = GridTempoCell; c < GridCellsPerBar; ++c)
      *out++ = b < SongHead.BarCount ? GridRow(b)[c] : static_cast<int16_t>(0);
  }
  // The rows keep the track count they were copied with, so that a paste after the table grew
  // still reads them in step.
  GridClipboardTracks = static_cast<uint16_t>(tracks);
  GridClipboardBars = static_cast<uint16_t>(CountSelectedBars());
  GridClipboardBytes = bytes;
  RefreshMenusAfterCopy();
  return 1;
}

int16_t CopyTracks() {
  EmptySystemClipboard();
  ShowBusyCursor();
  GridClipboardKind = 2;
  uint32_t size = TrackClipboardSize();
  if (!AllocGridClipboard(size)) {
    GridClipboardKind = 0;
    GridClipboardBytes = 0;
    ShowArrowCursor();
    StopMessage(kNoMemoryToCopy, true);
    return 0;
  }
  int n = WriteTrackClipboard(GridClipboard, size);
  GridClipboardTracks = static_cast<uint16_t>(n);
  GridClipboardBars = SongHead.BarCount;
  GridClipboardBytes = size;
  // PasteClipboard looks at the system clipboard first and uses the own buffer only when no track
  // data is there.
  PutTrackClipboardData(GridClipboard, size);
  RefreshMenusAfterCopy();
  return 1;
}

// ---- Removing bars ---------------------------------------------------------------------------

void RemoveBars(int16_t cut) {
  int first = SelectionFirstBar, last = SelectionLastBar;
  if (first < 0 || last < first) return;
  int n = last - first + 1;
  StopAndResetPlayback(0);
  RecordBarUndo(0, 0, 0, cut ? 24 : 4);
  int lastUsed = LastUsedBar(true);
  int bars = SongHead.BarCount;
  auto cellAt = [bars](int b, int t) -> int16_t { return b >= 0 && b < bars ? Cell(b, t) : 0; };
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!PassesSoloSelection(static_cast<int16_t>(t))) continue;
    const TrackRecord& r = Track(t);
    bool barGate = grid_rules::BarGate(t);
    bool runs = grid_rules::LaidOutInRuns(t);
    // 1: an effect keeps the value it has after the range.
    if (r.Kind == 3 && !barGate && last + 1 < bars && Cell(last + 1, t) == 0) {
      int16_t v = grid_rules::InForce(t, last + 1);
      int16_t p = first > 0 ? grid_rules::InForce(t, first - 1) : static_cast<int16_t>(127);
      if (p != v && last < lastUsed - 1) Cell(last + 1, t) = v;
    }
    // 2: a stop inside the range stays at the bar after it.
    if (r.Kind <= 2 && last + 1 < bars) {
      int16_t after = Cell(last + 1, t);
      // A 1 there starts a new sound and must stay; an empty cell takes the stop, and on a track
      // laid out in runs so does any other value.
      if (after == 0 || (after != 1 && runs)) {
        for (int b = last; b >= first; --b)
          if (Cell(b, t) == -2) {
            Cell(last + 1, t) = -2;
            break;
          }
      }
    }
    // 3: the shift; a run that began before the range runs on until something moves.
    bool moved = false;
    bool keepRunning = runs && !barGate && r.Kind != 3 && r.Kind != 5;
    bool runTrack = grid_rules::IsRunTrack(t);
    for (int b = first; b < bars; ++b) {
      int j = b + n;
      // Cells of a run that reaches into the range stay while nothing starts or stops in the bars
      // pulled up. Removing bars 2 and 3 from 1 2 3 4 5 0 0 leaves the column as it is, so the
      // sound keeps its full length. After the first cell that moves, all the rest move.
      if (!moved && keepRunning && j < bars && Cell(b, t) > 1 && Cell(j, t) != 1 &&
          Cell(j, t) != -2)
        continue;
      moved = true;
      int16_t source = cellAt(j, t);
      int16_t value = source;
      if (j >= bars)
        value = 0;
      else if (runTrack && source > 1)
        value = (b > 0 && source == cellAt(b - 1, t) + 1) ? source : static_cast<int16_t>(0);
      Cell(b, t) = value;
      DrawGridCell(b, t, nullptr);
    }
    // 4: repair.
    if (runTrack) grid_rules::RepairRuns(t, first, false);
    if (barGate || r.Kind <= 2 || r.Kind == 6)
      for (int b = first > 1 ? first : 1; b < bars; ++b)
        if (Cell(b, t) > 1 && Cell(b - 1, t) == -2) Cell(b, t) = 0;
  }
  // 5: the song cells.
  for (int b = first; b < bars; ++b)
    for (int c = GridTempoCell; c <= 1030; ++c)
      GridRow(b)[c] = b + n < bars ? GridRow(b + n)[c] : static_cast<int16_t>(0);
  // 6: the view.
  if (first < FirstVisibleBar) {
    SelectionFirstBar = SelectionLastBar = -1;
    int to = FirstVisibleBar - (last - first);
    ScrollToBar(to > 0 ? to : 0);
  } else if (cut) {
    SelectionFirstBar = SelectionLastBar = -1;
  }
  if (!UndoSuspended) DrawBarSelection(0, nullptr);
}

// ---- Removing tracks -------------------------------------------------------------------------

void RemoveTracks(int16_t cut) {
  // Read before anything moves. After a delete of one track its row stays selected, now holding
  // the track that moved up.
  int16_t single = CountSelectedShownTracks() == 1 ? FirstSelectedShownTrack() : -1;
  ClearTrackLoadTimes();
  CloseToolTip();
  ClearHoverHighlight(0);
  UpdateLastUsedTrack();
  int top = SongHead.HighestUsedTrack;
  for (int t = top + 1; t < 999; ++t) TrackSelectFlags[t] = 0;
  // A copy of the selection that moves along with the records, since TrackSelectFlags shifts only
  // while undo is suspended.
  uint8_t chosen[999] = {};
  for (int t = 0; t <= top && t < 999; ++t)
    chosen[t] = UndoSuspended ? TrackSelectFlags[t] : (IsTrackSelected(t) ? 1 : 0);
  RecordBarUndo(0, 0, 0, cut ? 25 : 5);
  LockPreviewThreads(1);
  int firstRemoved = -1;
  for (int t = 0; t <= top;) {
    if (!chosen[t]) {
      ++t;
      continue;
    }
    if (firstRemoved < 0) {
      firstRemoved = t;
      // Done once, at the lowest removed track and before any record moves, because streams and
      // windows are tied to track numbers that change from there on.
      ShiftTrackStreams(static_cast<int16_t>(t), 0);
      CloseTrackWindowsFrom(t);
    }
    // The index isn't advanced after a removal: with 2 and 3 chosen, removing 2 brings 3 and its
    // mark to place 2, where the next turn finds it. The last slot is emptied and top shrinks, so
    // the loop ends.
    for (int k = t; k < top; ++k) {
      MoveTrackRecord(static_cast<int16_t>(k), static_cast<int16_t>(k + 1));
      chosen[k] = chosen[k + 1];
      if (UndoSuspended) TrackSelectFlags[k] = TrackSelectFlags[k + 1];
    }
    ResetTrackRecord(static_cast<int16_t>(top));
    chosen[top] = 0;
    TrackSelectFlags[top] = 0;
    --top;
  }
  UnlockPreviewThreads(1);
  RebuildTrackEffects(-1, 0);
  ApplyPluginAutomationNow(-1, 1);
  if (firstRemoved >= 0) {
    int from = firstRemoved > 0 ? firstRemoved - 1 : 0;
    for (int t = from; t < 999; ++t)
      if (!(cut == 0 && t == single)) TrackSelectFlags[t] = 0;
    RedrawTrackRowsFrom(nullptr, from);
  }
}

// ---- Pasting bars ----------------------------------------------------------------------------

void PasteBars() {
  int d = SelectionFirstBar;
  if (d < 0) return;
  StopAndResetPlayback(0);
  // The whole song is kept for the undo (not only a marker of the pasted bars): the paste also
  // writes effect values around the new bars, which a removal of the bars would not take back.
  // It is recorded only once the paste can go ahead: a paste that stops leaves no step.
  int m = GridClipboardBars;
  int tracksStored = GridClipboardTracks;
  // Stops when the stored bytes can't hold all rows, so that the reads below stay inside the
  // buffer.
  if (m <= 0 || GridClipboardBytes < static_cast<uint32_t>(m) * (tracksStored + SongCells) * 2u)
    return;
  const int16_t stepSlot = UndoRing.next;
  // Recording the whole song rounds an odd bar count up by an empty bar: a paste that stops takes
  // that bar off again with its step.
  const int barsBefore = SongHead.BarCount;
  RecordBarUndo(0, 0, 0, 1);
  int grow = d > SongHead.BarCount ? d + m + 2 : SongHead.BarCount + m + 1;
  if (!ResizeBarGrid(grow, true)) {
    if (UndoRing.next != stepSlot) DropNewestUndoStep();
    if (SongHead.BarCount != barsBefore) ResizeBarGrid(barsBefore, true);
    StopMessage("Not enough memory to paste!", false);
    return;
  }
  ShowBusyCursor();
  int bars = SongHead.BarCount;
  // 1: room for the pasted bars.
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!PassesSoloSelection(static_cast<int16_t>(t))) continue;
    bool runTrack = grid_rules::IsRunTrack(t);
    int16_t atD = Cell(d, t);
    bool runThrough = runTrack && atD > 1;
    // Runs from the end down, so that no cell is overwritten before it has moved.
    for (int g = bars - 1; g >= d + m; --g) {
      int s = g - m;
      // When d lies inside a run, the counts that continue it stay put: with 1 2 3 4 5 and d at
      // the 3, the cells 3 4 5 aren't moved, so the run isn't torn apart by the gap.
      if (runThrough && Cell(s, t) == atD + (s - d)) continue;
      Cell(g, t) = Cell(s, t);
      Cell(s, t) = 0;
    }
    if (runTrack) {
      int length = TrackSoundBars(t);
      // Sounds that were cut short run on into the gap up to their full length: with length 4, 1 2
      // 0 0 becomes 1 2 3 4.
      for (int b = d > 1 ? d : 1; b < d + m; ++b)
        if (Cell(b, t) == 0 && Cell(b - 1, t) > 0 && Cell(b - 1, t) < length)
          Cell(b, t) = static_cast<int16_t>(Cell(b - 1, t) + 1);
    }
  }
  // 2: the song cells after bar d move down; those of bar d stay for the pasted rows to cover.
  for (int g = bars - 1; g >= d + m + 1; --g)
    for (int c = GridTempoCell; c < GridCellsPerBar; ++c) {
      GridRow(g)[c] = GridRow(g - m)[c];
      GridRow(g - m)[c] = 0;
    }
  // 5 (values taken before the rows arrive): the effects around the pasted bars.
  int lastUsed = LastUsedBar(true);
  // 3: the copied rows.
  const int16_t* rows = reinterpret_cast<const int16_t*>(GridClipboard);
  int stride = tracksStored + SongCells;
  for (int i = 0; i < m; ++i) {
    int bar = d + i;
    const int16_t* row = rows + static_cast<ptrdiff_t>(i) * stride;
    for (int t = 0; t < SongHead.TrackCount && t < tracksStored; ++t) {
      int16_t v = row[t];
      // An empty copied cell changes nothing, so a run filled into the gap above goes on.
      if (v == 0 || !PassesSoloSelection(static_cast<int16_t>(t))) continue;
      int kind = Track(t).Kind;
      if (v > 0 && (grid_rules::RunExempt(t) || (kind >= 3 && kind <= 5))) {
        if (EnsureBarsForTrackSound(t, bar)) {
          Cell(bar, t) = v;
          DrawGridCell(bar, t, nullptr);
        }
      } else if (IsTrackUsed(t)) {
        if (v == -2)
          SetStopCell(t, bar);
        else
          PlaceSoundAndRedraw(nullptr, bar, t);
      }
      ApplyTrackChange(static_cast<int16_t>(t));
    }
    std::memcpy(GridRow(bar) + GridTempoCell, row + tracksStored, SongCells * 2);
  }
  // 4: a pasted tempo that is already in force goes.
  if (d > 0 && GridRow(d)[GridTempoCell] != 0 &&
      GridRow(d)[GridTempoCell] == static_cast<int16_t>(GetTempoAtBar(d - 1)))
    GridRow(d)[GridTempoCell] = 0;
  // 5: effect continuity.
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (Track(t).Kind != 3 || !PassesSoloSelection(static_cast<int16_t>(t))) continue;
    int16_t tr = static_cast<int16_t>(t);
    if (grid_rules::BarGate(t) || IsProgramAutomationTrack(tr) || IsAutomationKindThreeTrack(tr))
      continue;
    int16_t s = EffectStartValues[t] ? EffectStartValues[t] : static_cast<int16_t>(127);
    // Both are read before the cells below change: u is the value before the pasted bars, w the
    // one after them.
    int16_t u = grid_rules::InForce(t, d - 1);
    int16_t w = grid_rules::InForce(t, d + m);
    // The pasted bars have to begin with s. If 127 is in force and the copy began at 200, an empty
    // first cell gets 200; a cell that only repeats the value before it is cleared.
    if (Cell(d, t) == 0) {
      if (grid_rules::InForce(t, d) != s && d < lastUsed) Cell(d, t) = s;
    } else if (u == s && d < lastUsed) {
      Cell(d, t) = 0;
    }
    // Puts the old value back after the pasted bars, so that the effect they end on doesn't reach
    // the bars that follow: with 127 before and 200 pasted, 127 is written at d + m.
    if (d + m < SongHead.BarCount && Cell(d + m, t) == 0 && u != w && d + m < lastUsed)
      Cell(d + m, t) = u;
  }
  DrawBarSelection(0, nullptr);
  RedrawGrid(1, nullptr);
  ShowArrowCursor();
}

// ---- Pasting tracks ----------------------------------------------------------------------------

void NotEnoughRoom(int k) {
  char text[80];
  std::snprintf(text, sizeof text, "Not enough room to paste %d track%c", k, k == 1 ? ' ' : 's');
  StopMessage(text, true);
}

// Puts one stored track into track i.
void PasteTrackBlock(int16_t i, const TrackClipboardBlock& block, int bars) {
  // Freed before the record is replaced, while it still describes the blocks of this track.
  FreeTrackPluginState(i);
  FreeTrackNotes(i);
  FreeTrackStepEntries(i);
  TrackRecord& r = Track(i);
  ReadTrackRecordImage(block.record, r);
  r.Name[sizeof r.Name - 1] = 0;
  r.FileName[sizeof r.FileName - 1] = 0;
  if (r.Kind != 2) r.MidiChannel = static_cast<int8_t>(-1);
  int32_t controls = r.ControlCount, notes = r.NoteCount;
  // The image's capacities belong to the copied track's blocks; at 0 the reserves below start from
  // nothing.
  r.ControlCapacity = 0;
  r.NoteCapacity = 0;
  TrackBlocks& b = BlocksOfTrack(i);
  // A capacity the reserve answers without a block (or a block without data) pastes no entries.
  if (block.controlCapacity > 0 && block.controls &&
      ReserveTrackStepEntries(i, block.controlCapacity - 1) && b.Controls) {
    std::memcpy(b.Controls, block.controls, 6u * static_cast<uint32_t>(block.controlCapacity));
  } else {
    r.ControlCount = 0;
  }
  if (block.noteCapacity > 0 && block.notes && ReserveTrackNotes(i, block.noteCapacity - 1) &&
      b.Notes) {
    // Notes are copied byte for byte, so this depends on a NoteEvent of 26 bytes in the layout of
    // the image, as the 6 does for the step entries above.
    std::memcpy(b.Notes, block.notes, 26u * static_cast<uint32_t>(block.noteCapacity));
    for (int n = 0; n < notes; ++n) {
      if (b.Notes[n].key < 0) b.Notes[n].key = 0;
      if (b.Notes[n].key >= KeyRows) b.Notes[n].key = KeyRows - 1;
    }
  } else {
    r.NoteCount = 0;
  }
  (void)controls;
  SortTrackEvents(i);
  if (block.stateSize) {
    // When there is no memory the length drops to 0, so no length is left without its block.
    b.PluginState = HeapAllocRaw(GeneralHeap, block.stateSize);
    if (b.PluginState)
      std::memcpy(b.PluginState, block.state, block.stateSize);
    else
      r.PluginStateLength = 0;
  } else {
    r.PluginStateLength = 0;
  }
  if (block.extraSize && b.PluginState) {
    b.PluginExtra = HeapAllocRaw(GeneralHeap, block.extraSize);
    if (b.PluginExtra)
      std::memcpy(b.PluginExtra, block.extra, block.extraSize);
    else
      r.PluginExtraLength = 0;
  } else {
    r.PluginExtraLength = 0;
  }
  int columnBars = bars < SongHead.BarCount ? bars : SongHead.BarCount;
  // Cleared in a pass of its own: laying out a sound can write cells ahead, which a later clearing
  // in the same loop would wipe.
  for (int bar = 0; bar < columnBars; ++bar) Cell(bar, i) = 0;
  bool exempt = grid_rules::RunExempt(i);
  for (int bar = 0; bar < columnBars; ++bar) {
    // Stored low byte first: the bytes 254 and 255 make -2.
    int16_t v = static_cast<int16_t>(block.column[2 * bar] | (block.column[2 * bar + 1] << 8));
    if (v == -2) {
      SetStopCell(i, bar);
    } else if (v > 0 && exempt) {
      Cell(bar, i) = v;
      DrawGridCell(bar, i, nullptr);
    } else if (v == 1) {
      PlaceSoundAndRedraw(nullptr, bar, i);
    } else if (v >= 2 && r.Kind >= 3) {
      // Counts above 1 on kinds 0 to 2 are left out, as PlaceSoundAndRedraw lays the sound out
      // from the 1.
      Cell(bar, i) = v;
      DrawGridCell(bar, i, nullptr);
    }
  }
}

void PasteTracks(const uint8_t* data, uint32_t size) {
  ClearTrackLoadTimes();
  int start = FirstSelectedTrack();
  if (start < 0) {
    StopMessage("No destination track selected", true);
    GridClipboardKind = 0;
    return;
  }
  static TrackClipboardBlock blocks[999];
  uint16_t bars = 0;
  int k = ParseTrackClipboard(data, size, &bars, blocks);
  if (k == 0) {
    StopMessage("No tracks to paste.", true);
    return;
  }
  // The room is tested before the sample streams move, so that they stay in line with the
  // tracks when there is none.
  if (!HasRoomForEmptyTracks(start, k)) {
    NotEnoughRoom(k);
    return;
  }
  ShiftTrackStreams(static_cast<int16_t>(start), static_cast<int16_t>(k));
  CloseTrackWindowsFrom(start);
  if (!InsertEmptyTracks(start, k)) {
    ShiftTrackStreams(static_cast<int16_t>(start), 0);
    NotEnoughRoom(k);
    return;
  }
  // Keeps at least one bar beyond the copied ones: 64 bars into a song of 64 grow it to 65.
  if (bars >= SongHead.BarCount - 1 && !ResizeBarGrid(bars + 1, true)) {
    StopMessage("Not enough memory to paste!", false);
    return;
  }
  ShowBusyCursor();
  TrackPasteInProgress = 1;
  for (int n = 0; n < k; ++n) PasteTrackBlock(static_cast<int16_t>(start + n), blocks[n], bars);
  TrackPasteInProgress = 0;
  RecomputeShownTracks();
  UpdateLastUsedTrack();
  // The pasted MIDI tracks came without a channel: they get their port and channel here. The
  // other tracks keep theirs (a refresh of every track would also search again for their missing
  // sounds and turn off those not found).
  for (int n = 0; n < k; ++n) RefreshTrackMidiSounds(static_cast<int16_t>(start + n));
  RedrawTrackRowsFrom(nullptr, start);
  RebuildTrackEffects(-1, 0);
  ApplyPluginAutomationNow(-1, 1);
  RedrawTrackRowsFrom(nullptr, start);
  // Recorded last, so that a paste that stops early leaves no undo step.
  RecordUndoMarker(0, static_cast<int16_t>(start), static_cast<int16_t>(k), 0);
  ShowArrowCursor();
}

}  // namespace

int16_t CopySelectionToClipboard(int16_t mode) { return mode == 1 ? CopyBars() : CopyTracks(); }

void CutOrDeleteSelection(int16_t cut, int16_t bars) {
  CutOrDeleteUnderWay = 1;
  if (cut) {
    // A cut whose copy failed removes nothing.
    if (!CopySelectionToClipboard(bars == 1 ? 1 : 2)) {
      ShowArrowCursor();
      CutOrDeleteUnderWay = 0;
      return;
    }
    MarkSongModified();
  }
  CloseTrackPopups(-1);
  HideFileBrowser(1);
  if (bars == 1) {
    StopPlay(1);
  } else if (GridClipboardKind == 1) {
    // Stored bar rows find their tracks by position, which removing tracks changes, so they can't
    // be pasted any more.
    GridClipboardKind = 0;
  }
  ShowBusyCursor();
  if (bars == 1)
    RemoveBars(cut);
  else
    RemoveTracks(cut);
  ShowArrowCursor();
  UpdateMainMenu();
  RefreshOverviewAndNavigators();
  UpdateSongLength();
  MarkSongModified();
  CutOrDeleteUnderWay = 0;
}

void PasteClipboard(int16_t what) {
  uint8_t* systemCopy = nullptr;
  uint32_t systemSize = 0;
  if (what == 0) {
    systemCopy = CopyTrackClipboardData(&systemSize);
    if (systemCopy) {
      GridClipboardKind = 2;
      // The data opens with the track count and then the bar count, each in two bytes, low byte
      // first: 3 0 64 0 is 3 tracks of 64 bars.
      if (systemSize >= 4) {
        GridClipboardTracks = static_cast<uint16_t>(systemCopy[0] | (systemCopy[1] << 8));
        GridClipboardBars = static_cast<uint16_t>(systemCopy[2] | (systemCopy[3] << 8));
      }
    }
  }
  if (what == 0 && GridClipboardKind != 2) {
    StopMessage("No tracks to paste.", true);
    HeapFreeNull(GeneralHeap, &systemCopy);
    return;
  }
  if (what == 1 && GridClipboardKind != 1) {
    StopMessage("No bars to paste.", false);
    HeapFreeNull(GeneralHeap, &systemCopy);
    return;
  }
  MarkSongModified();
  CloseTrackPopups(-1);
  HideFileBrowser(1);
  if (what == 1) {
    PasteBars();
  } else if (systemCopy) {
    PasteTracks(systemCopy, systemSize);
  } else {
    PasteTracks(GridClipboard, GridClipboardBytes);
  }
  if (systemCopy) {
    HeapFreeNull(GeneralHeap, &systemCopy);
    // The own buffer may not hold the data that was pasted. The next track paste reads the system
    // clipboard again and sets the kind back to 2.
    GridClipboardKind = 0;
  }
  KeepTrackSelection = 0;
  UpdateMainMenu();
  RefreshOverviewAndNavigators();
  UpdateSongLength();
}
