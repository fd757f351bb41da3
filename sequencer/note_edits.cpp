// The note window's edit commands: cut, copy, paste, clear, insert, delete and select all of the
// Edit menu, and reverse, double and half speed and track quantise of its context menu. Each works
// on the shown track in the window's mode (notes, pattern steps or bar levels) over the range the
// selection gives, under the track's hold, as one undoable step. Note positions are 16-bit: a
// command that would move a note past the last position is refused, and a pasted note that would
// land there is left out, so that the list stays whole and in order.
#include "sequencer/note_edits.h"

#include <algorithm>
#include <cstring>

#include "app/menu_state.h"
#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_host.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/sequence_file.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "songview/sound_placement.h"

// Edits a track's note, step and bar-level data in place and keeps one clipboard that holds one of
// the three kinds at a time. EditNotesCommand and NoteWindowMenuCommand pick the command; it
// usually asks NoteEditRangeNow for its bounds, takes the track's hold, changes the arrays, sorts
// them where order may have broken, and ends in FinishTrackEdit, which releases the hold. Copied
// entries carry positions relative to the range start, so a paste adds its own start to them.
// NoteClipboard describes the raw block behind g_clipboard, and the two must change together.
// UpdateSequenceLength then derives the track's length in bars from what is left.
NoteClipboardState NoteClipboard = {0, 0, 0, 0, -1, -1};

namespace {

void* g_clipboard = nullptr;  // NoteClipboard.count records of its kind
// Capacity of the block, which can exceed what NoteClipboard.count records need, because a smaller
// copy reuses a larger block.
size_t g_clipboardBytes = 0;

constexpr int EditCommandCut = 40007, EditCommandCopy = 40008, EditCommandPaste = 40009,
              EditCommandClear = 40010, EditCommandInsert = 40021, EditCommandDelete = 40026,
              EditCommandSelectAll = 40093;

// Guards the commands: the window may show no track (negative), or hold an index at or beyond the
// current track count.
bool ShownTrackEditable() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

NoteEvent* TrackNotes(int16_t t) { return BlocksOfTrack(t).Notes; }
// Counts as zero when the track has no note block, whatever its record says, so loops over the
// notes need no null check of their own. Loops call it afresh because deleting and appending
// change the count.
int NoteTotal(int16_t t) { return TrackNotes(t) ? static_cast<int>(Track(t).NoteCount) : 0; }
ControlEvent* TrackSteps(int16_t t) { return BlocksOfTrack(t).Controls; }
int32_t StepTotal(int16_t t) { return TrackSteps(t) ? static_cast<int32_t>(Track(t).ControlCount) : 0; }

// The upper row is exclusive: rowLow 10 and rowHigh 12 take keys 10 and 11. The time bounds in
// InNoteRange, by contrast, are both inclusive.
bool InRows(const NoteEditRange& r, int key) { return key >= r.rowLow && key < r.rowHigh; }
bool InNoteRange(const NoteEditRange& r, const NoteEvent& n) {
  return n.time >= r.start && n.time <= r.end && InRows(r, n.key);
}

// Positions in order, notes of one position in the order they stood.
void SortNotesKeepingOrder(int16_t t) {
  NoteEvent* notes = TrackNotes(t);
  const int n = NoteTotal(t);
  if (n > 1) std::stable_sort(notes, notes + n, [](const NoteEvent& a, const NoteEvent& b) { return a.time < b.time; });
}

void SortStepsKeepingOrder(int16_t t) {
  ControlEvent* steps = TrackSteps(t);
  const int32_t n = StepTotal(t);
  if (n > 1)
    std::stable_sort(steps, steps + n, [](const ControlEvent& a, const ControlEvent& b) {
      // Compares as signed 32-bit values, matching the signed positions used by the range tests.
      return static_cast<int32_t>(a.position) < static_cast<int32_t>(b.position);
    });
}

void DeleteNotesInRange(int16_t t, const NoteEditRange& r) {
  // Runs from the back so that removing an entry does not disturb the indexes still to be visited.
  for (int i = NoteTotal(t) - 1; i >= 0; --i)
    if (InNoteRange(r, TrackNotes(t)[i])) DeleteNoteEvent(t, i);
}

void DeleteStepsIn(int16_t t, int32_t from, int32_t to) {
  for (int32_t i = StepTotal(t) - 1; i >= 0; --i) {
    const int32_t p = TrackSteps(t)[i].position;
    if (p >= from && p <= to) DeleteControlEvent(t, i);
  }
}

// Takes a negative distance too, which CutOrDeleteNotes uses to close a gap. It does not sort: the
// steps from the position onward shift by one amount, so order holds as long as a backward move
// goes into space already emptied.
void MoveStepsFrom(int16_t t, int32_t from, int32_t by) {
  ControlEvent* steps = TrackSteps(t);
  for (int32_t i = 0; i < StepTotal(t); ++i)
    if (steps[i].position >= from) steps[i].position = steps[i].position + by;
}

// Whether moving the notes at or after a position (in the rows) later by some steps keeps every
// one of them inside the 16-bit positions.
bool NotesFitAfterMove(int16_t t, int32_t from, int32_t by, const NoteEditRange& r) {
  // Tests the whole list before anything moves, so a refusal leaves no half-moved notes. The sum
  // is formed in int and cannot wrap at 16 bits the way the stored time would.
  for (int i = 0; i < NoteTotal(t); ++i) {
    const NoteEvent& n = TrackNotes(t)[i];
    if (n.time >= from && InRows(r, n.key) && n.time + by > MaxNoteTime) return false;
  }
  return true;
}

// Needs NotesFitAfterMove to have succeeded with the same arguments, since the cast back to 16
// bits would wrap a late note round to the front.
void MoveNotesFrom(int16_t t, int32_t from, int32_t by, const NoteEditRange& r) {
  NoteEvent* notes = TrackNotes(t);
  for (int i = 0; i < NoteTotal(t); ++i)
    if (notes[i].time >= from && InRows(r, notes[i].key)) notes[i].time = static_cast<uint16_t>(notes[i].time + by);
}

void RefusePastLastPosition() {
  ShowAppMessage(MainWindow, "The notes cannot be moved past the end of the sequence.", ProductName,
                 MessageOk | MessageIconExclamation);
}

void PasteFailure(const char* text) { ShowAppMessage(MainWindow, text, ProductName, MessageOk | MessageIconStop); }

// Saturates instead of wrapping: a length of 20000 doubled to 40000 becomes 32767, not a negative
// number.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

// A count of zero releases the block and still succeeds, so copying an empty range replaces the
// earlier contents. Span, steps per bar and row bounds are not touched here; CopyNotes fills them
// in afterwards.
bool StoreClipboard(int16_t kind, const void* data, int32_t count, size_t recordBytes) {
  const size_t bytes = static_cast<size_t>(count) * recordBytes;
  ResizeNoteClipboard(static_cast<int>(bytes));
  if (bytes && !g_clipboard) return false;
  if (bytes) std::memcpy(g_clipboard, data, bytes);
  NoteClipboard.kind = kind;
  NoteClipboard.count = count;
  return true;
}

// The end of a command that changed the notes or steps.
void FinishTrackEdit(int16_t t) {
  UpdateSequenceLength(t);
  UnlockMixerForTrack(t);
  MarkSongModified();
  EnsureEffectTrackPlaced();
  ResetNoteViewCache();
  RepaintNoteView(1);
}

// Lengths of notes at the last positions, for the halved and doubled lengths.
int16_t HalvedLength(int16_t length) { return static_cast<int16_t>(length > 1 ? length / 2 : length); }

}  // namespace

// Grows the block or keeps it, and frees it for zero or fewer bytes. Growing does not carry the
// old contents over: the new block starts zeroed, so the caller has to fill it.
void ResizeNoteClipboard(int bytes) {
  if (bytes <= 0) {
    HeapFreeNull(GeneralHeap, &g_clipboard);
    g_clipboardBytes = 0;
    return;
  }
  const size_t want = static_cast<size_t>(bytes);
  if (g_clipboard && g_clipboardBytes >= want) return;
  void* block = HeapAllocZero(GeneralHeap, want);
  if (!block) return;
  HeapFreeNull(GeneralHeap, &g_clipboard);
  g_clipboard = block;
  g_clipboardBytes = want;
}

bool StoreNoteClipboard(int16_t kind, const void* data, int32_t count, size_t recordBytes) {
  return StoreClipboard(kind, data, count, recordBytes);
}

// Answers only for a clipboard of kind 1; steps and bar levels give null and a count of 0. The
// pointer is into the live block and goes stale once ResizeNoteClipboard replaces or frees it.
const NoteEvent* NoteClipboardNotes(int* count) {
  const bool notes = NoteClipboard.kind == 1 && g_clipboard;
  if (count) *count = notes ? NoteClipboard.count : 0;
  return notes ? static_cast<const NoteEvent*>(g_clipboard) : nullptr;
}

// The unit of start and end follows the mode: note steps in mode 0, ticks in mode 1, bars in mode
// 2. The end is inclusive and rowHigh exclusive. Without a column selection, modes 0 and 1 run
// from the first visible column towards the end of the sequence, while mode 2 gives an empty
// range.
NoteEditRange NoteEditRangeNow() {
  NoteEditRange r{};
  const NoteWindowStateRecord& v = NoteView;
  const int16_t t = NoteWindowTrack;
  r.columnsSelected = v.selFirst >= 0 && v.selLast >= v.selFirst;
  r.columns = r.columnsSelected ? v.selLast - v.selFirst + 1 : 0;
  r.rowsSelected = v.mode == 0 && v.keyLow >= 0 && v.keyHigh >= v.keyLow;
  GetNoteKeyRange(&r.rowLow, &r.rowHigh, false);
  if (v.mode != 0) {
    // Row selection applies to notes only, so the other modes replace the rows just fetched with
    // the full height.
    r.rowLow = 0;
    r.rowHigh = KeyRows;
  }
  const int32_t origin = NoteViewPageStart();
  // At least one bar, so that a track without a recorded length still gives a usable range.
  const int32_t length = ShownTrackEditable() && Track(t).LengthInBars > 0 ? Track(t).LengthInBars : 1;
  if (v.mode == 0) {
    if (r.columnsSelected) {
      // Selected columns count from the start of the shown page, hence the page origin is added to
      // both ends.
      r.start = origin + v.selFirst;
      r.end = origin + v.selLast;
    } else {
      r.start = origin + v.firstColumn;
      r.end = v.columns * length;
    }
    // Keeps the end inside what a note's 16-bit time can hold, as later arithmetic on the range is
    // stored back into that field.
    if (r.end > MaxNoteTime) r.end = MaxNoteTime;
  } else if (v.mode == 1) {
    const int32_t ticks = NoteViewTicksPerColumn();
    if (r.columnsSelected) {
      r.start = origin + ticks * v.selFirst;
      // Includes the whole last column: with 12 ticks per column and origin 0, columns 2 to 3 give
      // 24 to 47.
      r.end = origin + ticks * (v.selLast + 1) - 1;
    } else {
      r.start = origin + ticks * v.firstColumn;
      r.end = length * TicksPerBar - 1;
    }
  } else {
    r.start = r.columnsSelected ? v.selFirst : 0;
    // An end of -1 against a start of 0 makes the range empty: clearing loops do not run, and a
    // copy gets count 0 and span 0, which PasteNotes reports as nothing to paste.
    r.end = r.columnsSelected ? v.selLast : -1;
  }
  return r;
}

void SelectAllNotes() {
  if (!ShownTrackEditable()) return;
  NoteWindowStateRecord& v = NoteView;
  const int16_t t = NoteWindowTrack;
  if (v.mode == 2) {
    int last = 0;
    // Selects up to the last bar with a non-zero cell; a track with no filled bar still gets bar 0
    // selected.
    for (int b = 0; b < SongHead.BarCount; ++b)
      if (GridRow(b)[t] != 0) last = b;
    v.selFirst = 0;
    v.selLast = last;
    v.selByBars = 0;
    v.selByColumns = 1;
    RefreshNoteWindow();
  } else {
    // The page goes back to the start first because selection columns are relative to it;
    // otherwise "all" would begin at whichever page was showing.
    v.page = 0;
    v.firstColumn = 0;
    ClearNoteSelection();
    const int32_t length = Track(t).LengthInBars > 0 ? Track(t).LengthInBars : 1;
    int32_t last = v.columns * length - 1;
    const int resolution = Track(t).PatternResolution;
    // Finer pattern resolutions show more columns per bar. With 32 columns, 2 bars and resolution
    // 96 the factor is 96 / 24 = 4, so the last column is 32 * 2 * 4 - 1 = 255.
    if (v.mode == 1 && resolution > 32) last = v.columns * length * (resolution / 24) - 1;
    v.selFirst = 0;
    v.selLast = last;
    v.selByBars = 1;
    v.selByColumns = 0;
    ResetNoteViewCache();
    RepaintNoteView(1);
  }
  UpdateMainMenu();
  RefreshEffectsToolbox();
}

void InsertNoteSpace() {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  // The undo number is a base plus the mode, so insert takes 106 to 108, clear 109 to 111 and
  // paste 112 to 114. A new mode would run into the next command's numbers.
  BeginUndoableChange(t, static_cast<int16_t>(106 + NoteView.mode));
  const NoteEditRange r = NoteEditRangeNow();
  if (!r.columnsSelected || NoteView.mode == 2) return;
  LockMixerForTrack(t);
  if (NoteView.mode == 1) {
    // Columns are turned into ticks here: 3 columns of 12 ticks open a gap of 36. Note mode needs
    // no such step because its columns are already note steps.
    MoveStepsFrom(t, r.start, r.columns * NoteViewTicksPerColumn());
  } else {
    if (!NotesFitAfterMove(t, r.start, r.columns, r)) {
      // The hold is released before the message appears, since this path never reaches
      // FinishTrackEdit.
      UnlockMixerForTrack(t);
      RefusePastLastPosition();
      return;
    }
    MoveNotesFrom(t, r.start, r.columns, r);
    // Moving some rows only can pass notes of the others.
    SortNotesKeepingOrder(t);
  }
  FinishTrackEdit(t);
}

// Empties the range without closing it: what lies after stays where it is. Pass 0 for withUndo
// when the caller has already opened the undo step, as CutOrDeleteNotes does.
void ClearNotes(int withUndo) {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  if (withUndo) BeginUndoableChange(t, static_cast<int16_t>(109 + NoteView.mode));
  const NoteEditRange r = NoteEditRangeNow();
  LockMixerForTrack(t);
  if (NoteView.mode == 0) {
    DeleteNotesInRange(t, r);
  } else if (NoteView.mode == 1) {
    DeleteStepsIn(t, r.start, r.end);
  } else {
    // The selection may reach beyond the song's last bar, so the loop stops at BarCount as well.
    for (int b = r.start; b <= r.end && b < SongHead.BarCount; ++b) {
      SetEffectGridValue(t, 0, b, true);
      RefreshMixerTrack(t);
      ApplyPluginAutomationNow(t, 0);
    }
  }
  FinishTrackEdit(t);
}

// Leaves the track unchanged and so opens no undo step. Entries are gathered in a temporary array
// first and then handed to StoreClipboard, so a failed temporary allocation leaves the previous
// clipboard intact.
void CopyNotes() {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  const NoteEditRange r = NoteEditRangeNow();
  bool stored = false;
  if (NoteView.mode == 0) {
    int count = 0;
    for (int i = 0; i < NoteTotal(t); ++i)
      if (InNoteRange(r, TrackNotes(t)[i])) ++count;
    NoteEvent* copy = count ? static_cast<NoteEvent*>(HeapAllocZero(GeneralHeap, sizeof(NoteEvent) * static_cast<size_t>(count))) : nullptr;
    if (count && !copy) return;
    int k = 0;
    for (int i = 0; i < NoteTotal(t); ++i) {
      const NoteEvent& n = TrackNotes(t)[i];
      if (!InNoteRange(r, n)) continue;
      copy[k] = n;
      // Stored relative to the range start: a note at 70 in a range from 64 is kept as 6. The key
      // stays absolute, with rowOrigin recorded below for shifting it.
      copy[k].time = static_cast<uint16_t>(n.time - r.start);
      ++k;
    }
    stored = StoreClipboard(1, copy, count, sizeof(NoteEvent));
    HeapFreeNull(GeneralHeap, &copy);
  } else if (NoteView.mode == 1) {
    int32_t first = 0, stop = 0;
    FindControlEventRange(t, r.start, r.end, &first, &stop);
    // The stop index is one past the last step found, so the difference is the count; zero or less
    // is stored as an empty clipboard.
    const int32_t count = stop - first;
    ControlEvent* copy = count > 0 ? static_cast<ControlEvent*>(HeapAllocZero(GeneralHeap, sizeof(ControlEvent) * static_cast<size_t>(count))) : nullptr;
    if (count > 0 && !copy) return;
    for (int32_t i = 0; i < count; ++i) {
      copy[i] = TrackSteps(t)[first + i];
      copy[i].position = copy[i].position - r.start;
    }
    stored = StoreClipboard(2, copy, count > 0 ? count : 0, sizeof(ControlEvent));
    HeapFreeNull(GeneralHeap, &copy);
  } else {
    const int32_t count = r.end >= r.start ? r.end - r.start + 1 : 0;
    int16_t* cells = count ? static_cast<int16_t*>(HeapAllocZero(GeneralHeap, sizeof(int16_t) * static_cast<size_t>(count))) : nullptr;
    if (count && !cells) return;
    for (int32_t i = 0; i < count; ++i) {
      const int b = r.start + i;
      // Bars selected beyond the end of the song are copied as empty cells, keeping the count
      // equal to the selected width.
      cells[i] = b < SongHead.BarCount ? GridRow(b)[t] : 0;
    }
    stored = StoreClipboard(3, cells, count, sizeof(int16_t));
    HeapFreeNull(GeneralHeap, &cells);
  }
  if (!stored) return;
  // The span is the width of the range, not the extent of its contents, so blank space at the end
  // is pasted too. Columns 4 to 11 give 8 even if the last note sits at 6.
  NoteClipboard.span = r.end - r.start + 1;
  NoteClipboard.stepsPerBar = NoteView.mode == 2 ? 32 : NoteView.columns;
  // -1 records that no rows were selected. rowEnd is inclusive, hence one less than the exclusive
  // rowHigh.
  NoteClipboard.rowOrigin = static_cast<int16_t>(r.rowsSelected ? r.rowLow : -1);
  NoteClipboard.rowEnd = static_cast<int16_t>(r.rowsSelected ? r.rowHigh - 1 : -1);
  UpdateMainMenu();
}

// Checks that the clipboard suits the mode, makes room by moving later entries or deleting the
// replaced rows, appends the clipboard entries at the end of the array and sorts them into place.
// Room has to be made before appending, or the pasted entries would be moved along with the old
// ones.
void PasteNotes() {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  const int mode = NoteView.mode;
  BeginUndoableChange(t, static_cast<int16_t>(112 + mode));
  const NoteEditRange r = NoteEditRangeNow();
  if (NoteClipboard.span <= 0 || NoteClipboard.kind == 0) {
    PasteFailure("Nothing to paste.");
    return;
  }
  // Note positions count in steps, which mean the same only when both tracks have equal steps per
  // bar. Pattern steps are in ticks and can be pasted at any column width.
  const bool stepsMatch = mode == 1 || NoteClipboard.stepsPerBar == (mode == 2 ? 32 : NoteView.columns);
  if (NoteClipboard.kind != mode + 1 || !stepsMatch) {
    PasteFailure("Wrong type of data to paste.");
    return;
  }
  const int32_t d = r.start;
  // Bar levels need a selected bar as their target; without one the start would fall back to bar
  // 0. This returns before the hold is taken.
  if (mode == 2 && !r.columnsSelected) return;
  LockMixerForTrack(t);
  if (mode == 2) {
    const int16_t* cells = static_cast<const int16_t*>(g_clipboard);
    for (int32_t i = 0; i < NoteClipboard.count; ++i) {
      const int cell = cells[i];
      // A filled cell carries its level with 128 added, so 256 is passed on as 128. An empty cell
      // is 0 and must skip the subtraction, or it would turn into -128.
      SetEffectGridValue(t, cell == 0 ? 0 : cell - 128, d + i, true);
      RefreshMixerTrack(t);
      ApplyPluginAutomationNow(t, 0);
    }
  } else if (mode == 0) {
    // Rows selected without a column range: the pasted notes take the place of those there.
    if (r.rowsSelected && !r.columnsSelected) {
      DeleteNotesInRange(t, r);
    } else {
      // Only the rows in the range are tested and moved, so notes in other rows neither block the
      // paste nor shift.
      if (!NotesFitAfterMove(t, d, NoteClipboard.span, r)) {
        UnlockMixerForTrack(t);
        RefusePastLastPosition();
        return;
      }
      MoveNotesFrom(t, d, NoteClipboard.span, r);
    }
    const NoteEvent* clip = static_cast<const NoteEvent*>(g_clipboard);
    // A copy of every row counts from row 0.
    const int origin = NoteClipboard.rowOrigin < 0 ? 0 : NoteClipboard.rowOrigin;
    for (int32_t i = 0; i < NoteClipboard.count; ++i) {
      NoteEvent n = clip[i];
      // Drops rows that exceed the selected height. With rowOrigin 40 and target rows 20 to 23,
      // key 45 is offset 5 and is skipped, while key 42 lands on 22.
      if (r.rowsSelected && n.key - origin >= r.rowHigh - r.rowLow) continue;
      const int32_t at = d + n.time;
      const int key = r.rowsSelected ? n.key + r.rowLow - origin : n.key;
      if (at > MaxNoteTime || key < 0 || key >= KeyRows) continue;
      const int count = NoteTotal(t);
      // A failed reservation skips this note and leaves the list consistent, because the count is
      // raised only after the note is written.
      if (!ReserveTrackNotes(t, count + 1)) continue;
      n.time = static_cast<uint16_t>(at);
      n.key = static_cast<int16_t>(key);
      // The block is looked up again after the reservation instead of through a pointer taken
      // before it.
      TrackNotes(t)[count] = n;
      Track(t).NoteCount = static_cast<int16_t>(count + 1);
    }
    SortNotesKeepingOrder(t);
  } else {
    const int32_t ticks = NoteViewTicksPerColumn();
    int32_t span = NoteClipboard.span;
    // Rounds the gap up to whole columns so that later steps keep their place on the grid: a span
    // of 30 with 12 ticks per column becomes 36.
    if (span % ticks) span += ticks - span % ticks;
    MoveStepsFrom(t, d, span);
    const ControlEvent* clip = static_cast<const ControlEvent*>(g_clipboard);
    for (int32_t i = 0; i < NoteClipboard.count; ++i) {
      const int32_t count = StepTotal(t);
      if (!ReserveTrackStepEntries(t, count + 1)) continue;
      ControlEvent e = clip[i];
      e.position = d + e.position;
      TrackSteps(t)[count] = e;
      Track(t).ControlCount = count + 1;
    }
    // The new steps stand at the end of the array until this point. UpdateSequenceLength reads the
    // last entry as the latest one, so the sort must come before FinishTrackEdit.
    SortStepsKeepingOrder(t);
  }
  FinishTrackEdit(t);
}

// Removes the range and closes the gap; with cut set it also copies the range first. When only
// rows are selected the gap stays open in note mode, as there is no column range to take out of
// time.
void CutOrDeleteNotes(int cut) {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  const int mode = NoteView.mode;
  BeginUndoableChange(t, static_cast<int16_t>((cut ? 115 : 141) + mode));
  const NoteEditRange r = NoteEditRangeNow();
  // Must come before the deletion, as CopyNotes reads the same range from the live track.
  if (cut) CopyNotes();
  LockMixerForTrack(t);
  if (mode == 0) {
    DeleteNotesInRange(t, r);
    if (!(r.rowsSelected && !r.columnsSelected)) {
      NoteEvent* notes = TrackNotes(t);
      const int32_t span = r.end - r.start + 1;
      // Later notes move back by the width removed: with range 8 to 15, a note at 20 goes to 12. A
      // time beyond the end minus the span is never below the start, so the unsigned value cannot
      // wrap.
      for (int i = 0; i < NoteTotal(t); ++i)
        if (notes[i].time > r.end && InRows(r, notes[i].key)) notes[i].time = static_cast<uint16_t>(notes[i].time - span);
      // Notes in unselected rows stayed put, so the moved ones may now belong before them.
      SortNotesKeepingOrder(t);
    }
  } else if (mode == 1) {
    DeleteStepsIn(t, r.start, r.end);
    // No sort is needed: the range is already empty, so the steps after it slide in behind those
    // before it.
    if (r.columnsSelected) MoveStepsFrom(t, r.end + 1, -(r.end - r.start + 1));
  } else {
    // ClearNotes takes the hold and releases it through FinishTrackEdit, so it is given up around
    // the call and taken again for the unlock at the end. The 0 keeps the whole command a single
    // undo step.
    UnlockMixerForTrack(t);
    ClearNotes(0);
    LockMixerForTrack(t);
  }
  // Bar levels had their length update and repaint inside ClearNotes.
  if (mode != 2) {
    UpdateSequenceLength(t);
    ResetNoteViewCache();
    RepaintNoteView(1);
  }
  MarkSongModified();
  EnsureEffectTrackPlaced();
  // After a cut the selected columns show what has moved up from behind, so the selection is
  // dropped. Delete keeps it, as does a cut of rows only.
  if (cut && mode != 2 && !(r.rowsSelected && !r.columnsSelected)) {
    NoteView.selFirst = NoteView.selLast = -1;
    NoteView.selByBars = NoteView.selByColumns = 0;
  }
  UnlockMixerForTrack(t);
}

// Reverses the order of the keys while the occupied positions stay the same. Keys 40, 50 and 60 at
// 0, 4 and 6 end up as 60, 50 and 40 at those positions. It pairs positions from both ends inward
// and relies on the list being in time order, so that notes of one position are neighbours.
void ReverseNotes() {
  if (!ShownTrackEditable() || NoteView.mode != 0) return;
  const int16_t t = NoteWindowTrack;
  const NoteEditRange r = NoteEditRangeNow();
  // The notes of the range, as index runs of one position each, front to back.
  int first = -1, last = -1;
  for (int i = 0; i < NoteTotal(t); ++i)
    if (InNoteRange(r, TrackNotes(t)[i])) {
      if (first < 0) first = i;
      last = i;
    }
  // Fewer than two notes have nothing to exchange, so this leaves before an undo step is opened.
  if (first < 0 || first == last) return;
  BeginUndoableChange(t, 121);
  LockMixerForTrack(t);
  NoteEvent* notes = TrackNotes(t);
  int front = first, back = last;
  while (front < back && notes[front].time != notes[back].time) {
    // Copies, not references, because the slots they come from are overwritten below. The first
    // note of the front position and the last of the back one supply the time and other fields for
    // the whole opposite run.
    const NoteEvent a = notes[front], b = notes[back];
    // The runs of the two positions, found before either is overwritten.
    int frontEnd = front;
    while (frontEnd <= back && notes[frontEnd].time == a.time) ++frontEnd;
    int backStart = back;
    while (backStart >= frontEnd && notes[backStart].time == b.time) --backStart;
    for (int f = front; f < frontEnd; ++f)
      if (InRows(r, notes[f].key)) {
        // Each note keeps its key and takes the rest from the other side, so a chord travels as a
        // chord even when the two positions hold different numbers of notes.
        const int16_t key = notes[f].key;
        notes[f] = b;
        notes[f].key = key;
      }
    for (int k = back; k > backStart; --k)
      if (InRows(r, notes[k].key)) {
        const int16_t key = notes[k].key;
        notes[k] = a;
        notes[k].key = key;
      }
    // On to the next position of the range from each side.
    front = frontEnd;
    while (front <= backStart && !InNoteRange(r, notes[front])) ++front;
    back = backStart;
    while (back >= front && !InNoteRange(r, notes[back])) --back;
  }
  // Times have been exchanged between slots while the slots stayed put, so the array is out of
  // order until here.
  SortNotesKeepingOrder(t);
  FinishTrackEdit(t);
}

// Squeezes the range into its first half and repeats it in the second. With range 0 to 31, notes
// at 4 and 7 first become 4 and 6, then 2 and 3, and their copies land at 18 and 19.
void DoubleNoteSpeed() {
  if (!ShownTrackEditable() || NoteView.mode != 0) return;
  const int16_t t = NoteWindowTrack;
  BeginUndoableChange(t, 135);
  const NoteEditRange r = NoteEditRangeNow();
  const int32_t s = r.start, e = r.end;
  LockMixerForTrack(t);
  for (int i = NoteTotal(t) - 1; i >= 0; --i) {
    NoteEvent& n = TrackNotes(t)[i];
    // Only odd offsets need work: halving would round them down onto the even step before, where
    // the same key may already stand.
    if (!InNoteRange(r, n) || (n.time - s) % 2 == 0) continue;
    // Notes before this one lie at or before its position: the one a step earlier is close by.
    bool earlierTaken = false;
    for (int k = i - 1; k >= 0 && TrackNotes(t)[k].time + 1 >= n.time && !earlierTaken; --k)
      earlierTaken = TrackNotes(t)[k].key == n.key && TrackNotes(t)[k].time + 1 == n.time;
    // The same key one step earlier wins and this note goes; otherwise it moves onto that step.
    if (earlierTaken) DeleteNoteEvent(t, i);
    else --n.time;
  }
  for (int i = 0; i < NoteTotal(t); ++i) {
    NoteEvent& n = TrackNotes(t)[i];
    if (!InNoteRange(r, n)) continue;
    n.time = static_cast<uint16_t>(s + (n.time - s) / 2);
    // A length of 7 becomes 3, while 1 stays 1 so that a note does not shrink to nothing.
    n.length = HalvedLength(n.length);
  }
  // Fixed before the copies are appended, so that the loop does not copy its own copies.
  const int before = NoteTotal(t);
  // For 0 to 31 this gives half 15 and distance 16, so the copy of step 0 starts right after the
  // first half.
  const int32_t half = s + (e - s) / 2, by = (e - s + 1) / 2;
  for (int i = 0; i < before; ++i) {
    const NoteEvent n = TrackNotes(t)[i];
    if (n.time < s || n.time > half || !InRows(r, n.key)) continue;
    const int count = NoteTotal(t);
    if (n.time + by > MaxNoteTime || !ReserveTrackNotes(t, count + 1)) break;
    TrackNotes(t)[count] = n;
    TrackNotes(t)[count].time = static_cast<uint16_t>(n.time + by);
    Track(t).NoteCount = static_cast<int16_t>(count + 1);
  }
  SortNotesKeepingOrder(t);
  FinishTrackEdit(t);
}

// Stretches the first half of the range over its full width and discards the second half. With
// range 0 to 31 the second half starts at 16, so notes at 5 and 15 go to 10 and 30.
void HalveNoteSpeed() {
  if (!ShownTrackEditable() || NoteView.mode != 0) return;
  const int16_t t = NoteWindowTrack;
  BeginUndoableChange(t, 136);
  const NoteEditRange r = NoteEditRangeNow();
  const int32_t s = r.start, e = r.end;
  const int32_t secondHalf = s + (e - s + 1) / 2;
  for (int i = 0; i < NoteTotal(t); ++i) {
    const NoteEvent& n = TrackNotes(t)[i];
    if (InNoteRange(r, n) && n.time < secondHalf && 2 * n.time - s > MaxNoteTime) {
      RefusePastLastPosition();
      return;
    }
  }
  LockMixerForTrack(t);
  // The second half must go before the stretch, or its notes could not be told apart from
  // first-half notes moved there.
  for (int i = NoteTotal(t) - 1; i >= 0; --i) {
    const NoteEvent& n = TrackNotes(t)[i];
    if (InRows(r, n.key) && n.time >= secondHalf && n.time <= e) DeleteNoteEvent(t, i);
  }
  for (int i = 0; i < NoteTotal(t); ++i) {
    NoteEvent& n = TrackNotes(t)[i];
    if (!InNoteRange(r, n)) continue;
    // The same as start plus twice the offset: with start 32, a note at 37 goes to 42.
    n.time = static_cast<uint16_t>(2 * n.time - s);
    n.length = Clamp16(2 * static_cast<int32_t>(n.length));
  }
  SortNotesKeepingOrder(t);
  FinishTrackEdit(t);
}

// Deletes steps that are off the column grid instead of moving them to it. The grid counts from
// the start of the track, not of the selection: with 12 ticks per column, 24 stays and 30 goes.
void ApplyTrackQuantise() {
  if (!ShownTrackEditable() || NoteView.mode != 1) return;
  const int32_t ticks = NoteViewTicksPerColumn();
  // With one tick per column no position can be off the grid, so no undo step is opened.
  if (ticks == 1) return;
  const int16_t t = NoteWindowTrack;
  BeginUndoableChange(t, 211);
  const NoteEditRange r = NoteEditRangeNow();
  LockMixerForTrack(t);
  for (int32_t i = StepTotal(t) - 1; i >= 0; --i) {
    const int32_t p = TrackSteps(t)[i].position;
    if (p >= r.start && p <= r.end && p % ticks != 0) DeleteControlEvent(t, i);
  }
  UnlockMixerForTrack(t);
  EnsureEffectTrackPlaced();
  MarkSongModified();
  ResetNoteViewCache();
  RepaintNoteView(1);
}

// Works on any track, not just the shown one. A track without notes is left alone, with no undo
// step and no change of the selected track.
void ClearTrackSequence(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount || NoteTotal(track) == 0) return;
  LockMixerForTrack(track);
  BeginUndoableChange(track, 201);
  ClearTrackNotes(track);
  SelectTrack(track);
  UnlockMixerForTrack(track);
}

// Clears the shown track through ClearTrackSequence and takes the view back to its first page and
// column, with held keys and selection reset. The view is reset even when the track had no notes.
void ClearNoteWindowSequence() {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  std::memset(NoteView.heldKeys, 0, sizeof NoteView.heldKeys);
  ClearTrackSequence(t);
  NoteView.page = 0;
  NoteView.firstColumn = 0;
  ScrollNoteView(0, 0);
  ClearNoteSelection();
  UpdateSequenceLength(t);
  ResetNoteViewCache();
  RepaintNoteView(-1);
  RepaintSequenceCellFromNoteWindow(nullptr);
  MarkSongModified();
}

// Call after a change of mode, track or step count: it sets NoteView.columns, which
// NoteEditRangeNow and the clipboard's steps-per-bar test depend on.
void SetNoteWindowScrollRange(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  NoteWindowStateRecord& v = NoteView;
  if (StepsPerBar(track) == 24) {
    // The triplet lists are one entry shorter than the straight ones.
    if (RecordingChoice[1] == 5) RecordingChoice[1] = 4;
    if (Track(track).SliceLevel == 6) Track(track).SliceLevel = 5;
  }
  if (v.mode == 2) {
    v.columns = 32;
    // Bar levels offer at least 64 bars of scroll range, even for a shorter song.
    v.scrollRange = static_cast<int16_t>(SongHead.BarCount > 64 ? SongHead.BarCount : 64);
  } else {
    v.columns = static_cast<int16_t>(v.mode == 0 ? NoteViewStepsPerBar(track) : NoteViewTicksPerColumn() == 12 ? 32 : 24);
    // Sixteen bars' worth of columns, so columns has to be set first.
    v.scrollRange = static_cast<int16_t>(16 * v.columns);
  }
  UpdateNoteScrollBars();
}

void RepaintSequenceCellFromNoteWindow(void* dc) {
  if (!ShownTrackEditable()) return;
  MainSurface s(dc);
  if (s) DrawTrackSequenceCell(*s, NoteWindowTrack);
}

// Gives a pattern track with no filled bar a cell at the first selected bar, provided the loop
// button is on and that bar lies in the song. The track is selected in any case, even when nothing
// had to be placed.
void EnsureEffectTrackPlaced() {
  if (!ShownTrackEditable()) return;
  const int16_t t = NoteWindowTrack;
  if (NoteView.mode == 1 && LoopButtonState && SelectionFirstBar != -1 && SelectionFirstBar < SongHead.BarCount) {
    bool empty = true;
    for (int b = 0; b < SongHead.BarCount && empty; ++b) empty = GridRow(b)[t] == 0;
    if (empty) {
      // The cell value 256 corresponds to level 128 in the next call, by the same offset of 128
      // that PasteNotes removes.
      GridRow(SelectionFirstBar)[t] = 256;
      SetEffectGridValue(t, 128, SelectionFirstBar, true);
      RefreshMixerTrack(t);
      ApplyPluginAutomationNow(t, 0);
    }
  }
  SelectTrack(t);
}

void EditNotesCommand(int command) {
  switch (command) {
    case EditCommandCut: CutOrDeleteNotes(1); break;
    case EditCommandCopy: CopyNotes(); break;
    case EditCommandPaste: PasteNotes(); break;
    case EditCommandClear: ClearNotes(1); break;
    case EditCommandInsert: InsertNoteSpace(); break;
    case EditCommandDelete: CutOrDeleteNotes(0); break;
    case EditCommandSelectAll: SelectAllNotes(); break;
    default: break;
  }
}

void NoteWindowMenuCommand(int command) {
  switch (command) {
    case 30005: DoubleNoteSpeed(); break;
    case 30006: HalveNoteSpeed(); break;
    case 30009: ApplyTrackQuantise(); break;
    case 30011: ExportSequenceToMidiFile(); break;
    case 30012: ReverseNotes(); break;
    default: break;
  }
}

// Hands over to the pattern editor when that is active, and returns a zeroed state when no track
// can be edited.
NoteEditState GetNoteEditState() {
  if (IsPatternEditorActive()) return PatternEditorEditState();
  NoteEditState s{};
  if (!ShownTrackEditable()) return s;
  const int16_t t = NoteWindowTrack;
  const int mode = NoteView.mode;
  const bool stepsMatch = mode == 1 || NoteClipboard.stepsPerBar == (mode == 2 ? 32 : NoteView.columns);
  // Mirrors the checks in PasteNotes; change both together, or the reported state and the command
  // will disagree.
  s.pasteState = static_cast<int16_t>(NoteClipboard.span > 0 && NoteClipboard.kind == mode + 1 && stepsMatch);
  s.notesSelected = static_cast<int16_t>(NoteView.selFirst >= 0);
  s.recordingView = NoteRecordingActive;
  s.gridMode = static_cast<int16_t>(mode);
  s.rangeFlag = static_cast<int16_t>(NoteView.selFirst >= 0);
  s.trackTakesNotes = static_cast<int16_t>(IsNoteTrack(t));
  s.fineResolution = Track(t).PatternResolution;
  s.tripletTrack = static_cast<int16_t>(Track(t).Triplet != 0);
  return s;
}

// ---- Sequence length ---------------------------------------------------------------------------

void UpdateSequenceLength(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  TrackRecord& r = Track(track);
  const int oldLength = r.LengthInBars, oldContent = r.ContentLength;
  const bool effectLevels = r.Kind == 3 && r.PatternSource != 1;
  int length = 1;
  if (effectLevels) {
    const int32_t n = StepTotal(track);
    // Reads only the last step, so the steps must be in order by now.
    if (n > 0) length = TrackSteps(track)[n - 1].position / TicksPerBar + 1;
  } else {
    const int n = NoteTotal(track);
    const int S = NoteViewStepsPerBar(track) > 0 ? NoteViewStepsPerBar(track) : 32;
    if (n > 0) {
      int32_t p = 0;
      // Looks through the notes for the latest time, so this branch does not depend on their
      // order.
      for (int i = 0; i < n; ++i) p = std::max<int32_t>(p, TrackNotes(track)[i].time);
      // Extends the last position to the end of its step: with 32 columns per bar and 8 steps, a
      // step is 4 columns wide and 3 are added.
      if (r.Kind == 6 && r.Steps < 33 && r.Steps > 0 && !r.OnePitch) p += S / r.Steps - 1;
      // Positions count from 0: with 32 steps per bar, 31 gives one bar and 32 gives two.
      length = p / S + 1;
      if (r.Steps == 1) {
        if (IsSimpleTriggerTrack(track)) {
          for (int i = 0; i < n; ++i) {
            const NoteEvent& e = TrackNotes(track)[i];
            // The end of the trigger in bars, at 1920 trigger units to a bar: time 32 of 32 plus
            // 3840 units gives 1 + 2 = 3. The 0.01 keeps a sum that falls just under a whole
            // number from being cut down by one.
            const int ends = static_cast<int>(static_cast<double>(e.time) / S + e.triggerLength / 1920.0 + 0.01);
            length = std::max(length, ends);
          }
        } else {
          // One unit of the length is already covered by the bar the note stands in, and a stored
          // 0 counts as 1: a last note in bar 2 with length 4 gives 5.
          length += (r.NoteLengthInSteps ? r.NoteLengthInSteps : 1) - 1;
        }
      }
    }
  }
  if (length > 32767) length = 32767;
  r.LengthInBars = static_cast<int16_t>(length);
  r.ContentLength = TrackContentBars(track);
  // With neither length changed the sound cells keep their layout, and at most the track's grid
  // cells are redrawn.
  if (oldLength == r.LengthInBars && oldContent == r.ContentLength) {
    if (!effectLevels)
      for (int b = 0; b < SongHead.BarCount; ++b) DrawGridCell(b, track, nullptr);
    return;
  }
  DrawTrackRow(nullptr, track, 0);
  if (IsNoteTrack(track) || r.Kind == 6) {
    // A sequence that grew passes its old length along as well; one that shrank, or is a single
    // bar, takes the plain layout.
    if (length > 1 && length > oldLength) RelayTrackSoundCellsRounded(track, length, oldLength);
    else RelayTrackSoundCells(track);
  }
}
