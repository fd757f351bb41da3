// The note window's view state and geometry: how a track is laid out in the window in each mode,
// pages and columns turned into note and control positions, the rows chosen for a track,
// scrolling, and the point under the mouse. The painters are in note_view_paint.cpp and the mouse
// edits in note_view_edit.cpp; the window itself is note_window_win.cpp.
#include "sequencer/note_view.h"

#include <cstdio>
#include <cstring>

#include "engine/bar_mapping.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"

// The view lives in one shared NoteView record. LayNoteView fills it for a track; after that, page
// and firstColumn pick the stretch of time shown, and lowestKey, keysShown and rowHeight pick the
// rows. Hit-testing reads the same fields backwards to turn pixels into columns and keys, so a
// layout has to come first. Columns and the time selection count from the start of the page, and
// NoteViewPageStart tells where that page begins. Changing the page or the rows resets the cell
// cache before repainting, because its entries describe the cells of the old view.
NoteWindowStateRecord NoteView = [] {
  NoteWindowStateRecord v{};
  v.gridTop = 28;
  v.gridWidth = 576;
  v.gridHeight = 280;
  v.barsAcross = 1;
  v.largeBarsAcross = 1;
  v.columns = 32;
  v.scrollRange = 512;
  v.keysShown = 25;
  v.lowestKey = 24;
  v.rowHeight = 9;
  // Column 0 and key 0 are real places, so "none" has to be -1 in the selections, the hovered key
  // and the pressed control.
  v.selFirst = v.selLast = -1;
  v.keyLow = v.keyHigh = -1;
  v.pressedControl = -1;
  v.hoveredKey = -1;
  v.lastX = v.lastY = -1;
  v.menuNote = -1;
  return v;
}();

int16_t NoteWindowTrack = -1;
int16_t NoteWindowKeyNames = 0;
int16_t NoteWindowTriggerLength = 0;
NoteEvent* NoteWindowWorkingCopy = nullptr;

namespace {

bool ShownTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

int NoteViewStepsPerBar(int16_t track) { return StepsPerBar(track); }

// A pattern resolution of 24, 32, 96 or 384 gives 16, 12, 4 or 1 ticks. Without a valid track the
// result is 12, the same as for resolution 32.
int NoteViewTicksPerColumn() {
  if (!ShownTrackValid()) return 12;
  int resolution = Track(NoteWindowTrack).PatternResolution;
  if (resolution != 24 && resolution != 32 && resolution != 96 && resolution != 384) resolution = 32;
  return 384 / resolution;
}

// In mode 2 a column is already a whole bar, so barsAcross does not multiply it.
int VisibleNoteColumns() {
  if (NoteView.mode == 2) return NoteView.columns;
  return NoteView.columns * NoteView.barsAcross;
}

// Whole pixels only: 576 / 32 gives 18, and the large grid with four bars gives 768 / 128 = 6.
int NoteColumnWidth() {
  int n = VisibleNoteColumns();
  return n > 0 ? NoteView.gridWidth / n : 1;
}

void SetNoteViewGridSize() {
  NoteWindowStateRecord& v = NoteView;
  v.gridWidth = v.large ? 768 : 576;
  v.gridHeight = v.large ? 568 : 280;
  v.barsAcross = v.large ? v.largeBarsAcross : 1;
  // Only 1, 2 and 4 are accepted; with 32 steps per bar that keeps the visible columns within
  // NoteViewMaxColumns.
  if (v.barsAcross != 1 && v.barsAcross != 2 && v.barsAcross != 4) v.barsAcross = 1;
  v.gridLeft = static_cast<int16_t>(v.keyStripWidth + (NoteWindowKeyNames ? 85 : 25));
  v.gridTop = 28;
  // Only the large layout fixes its rows here. In the small one they stay as FitNoteKeyRange or
  // SetNoteKeysShown left them.
  if (v.large) {
    v.keysShown = 73;
    v.lowestKey = 0;
    v.rowHeight = 7;
  }
}

void LayNoteView(int16_t track, int openKind, bool wide) {
  NoteWindowStateRecord& v = NoteView;
  NoteWindowTrack = track;
  v.mode = static_cast<int16_t>(openKind <= 1 ? 0 : openKind - 1);
  v.keyStripWidth = static_cast<int16_t>(v.mode == 0 ? 32 : 0);
  // This and keyStripWidth must be set before the two calls that follow: SetNoteViewGridSize reads
  // both, and FitNoteKeyRange reads large.
  v.large = static_cast<int16_t>(v.mode == 0 && wide && v.largeWanted);
  SetNoteWindowScrollRange(track);
  SetNoteViewGridSize();
  if (v.mode == 0) FitNoteKeyRange(track, 1);
  v.page = 0;
  v.firstColumn = 0;
  v.selFirst = v.selLast = -1;
  v.selByColumns = v.selByBars = 0;
  v.keyLow = v.keyHigh = -1;
  v.rulerDrag = v.barDrag = v.keyDrag = 0;
  v.levelDrag = 0;
  v.lastX = v.lastY = -1;
  v.pressedControl = -1;
  v.menuNote = -1;
  v.editsThisPress = 0;
  v.pendingLevelChange = 0;
  v.noteStepsOnly = 0;
  v.hoveredKey = -1;
  std::memset(v.heldKeys, 0, sizeof v.heldKeys);
  ResetNoteViewCache();
}

// Modes 1 and 2 have fixed heights; mode 0 follows its grid, 280 + 101 = 381 or 568 + 101 = 669.
void NoteWindowOuterSize(int* width, int* height) {
  *width = NoteView.gridWidth + NoteView.gridLeft + 31;
  *height = NoteView.mode == 2 ? 362 : NoteView.mode == 1 ? 427 : NoteView.gridHeight + 101;
}

void FormatNoteWindowCaption(int16_t track, char* out, int size) {
  out[0] = 0;
  // The text is emptied first, so an invalid track leaves an empty caption and not old buffer
  // contents.
  if (track < 0 || track >= SongHead.TrackCount) return;
  const TrackRecord& r = Track(track);
  char name[144];
  std::memcpy(name, r.Name, sizeof r.Name);
  // The copy takes the whole fixed-size field, so the terminator is added here in case the name
  // fills it.
  name[sizeof r.Name] = 0;
  if (r.Kind == 3) {
    std::snprintf(out, static_cast<size_t>(size), "Track %d - %s - %s%s", track + 1, name, r.FileName,
                  NoteView.mode == 1 ? " Sequence" : NoteView.mode == 2 ? " Bar Levels" : "");
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), "Track %d - %s", track + 1, name);
  if (r.Kind == 6) {
    // The tail goes after what the first call really stored, which may have been cut short, and
    // gets only the room that is left.
    size_t n = std::strlen(out);
    const char* tail = r.SubKind == 126 ? " note cutoff" : r.SubKind ? " level cutoff" : " always on";
    std::snprintf(out + n, static_cast<size_t>(size) - n, "%s", tail);
  }
}

// ---- Paging and scrolling --------------------------------------------------------------------

int32_t NoteViewPageStart() {
  // Mode 0 counts in steps: page 2 with 32 columns per bar starts at 2 * 16 * 32 = 1024.
  if (NoteView.mode == 0) return NoteView.page * 16 * NoteView.columns;
  if (NoteView.mode == 1) {
    int ticks = NoteViewTicksPerColumn();
    // Mode 1 counts in ticks, 384 to a bar, so a page holds 16 bars, 4 bars or 1 bar as the
    // columns get finer. ShowBarInNoteWindow splits bars the same way and must stay in step.
    int pageTicks = ticks >= 12 ? 6144 : ticks == 4 ? 1536 : 384;
    return NoteView.page * pageTicks;
  }
  return 0;
}

int LastNotePage() {
  int perPage = 16 * (NoteView.columns > 0 ? NoteView.columns : 32);
  return MaxNoteTime / perPage;
}

// A cell value of 1 or more is the sequence bar plus one. On any other cell the search goes back
// to the nearest such cell and counts on from it: a 3 found two bars earlier gives 3 - 1 + 2 = 4.
// With nothing found the result is 0.
int16_t SequenceBarAtSongBar(int16_t track, int songBar) {
  int cell = GetGridCell(songBar, track);
  if (cell >= 1) return static_cast<int16_t>(cell - 1);
  int starts = 0;
  for (int b = 0; b < songBar; ++b)
    if (GetGridCell(b, track) == 1) ++starts;
  for (int d = 1; songBar - d >= 0; ++d) {
    // Once the sequence has started more than once before this bar, the search gives up after 16
    // bars; otherwise it runs back to the song's first bar.
    if (d > 16 && starts > 1) break;
    int c = GetGridCell(songBar - d, track);
    if (c >= 1) return static_cast<int16_t>(c - 1 + d);
  }
  return 0;
}

void FitNoteKeyRange(int16_t track, int chooseSize) {
  NoteWindowStateRecord& v = NoteView;
  // Both start outside the keys 0 to 72, so high stays -1 when the track has no notes.
  int low = 73, high = -1;
  if (track >= 0 && track < SongHead.TrackCount) {
    const NoteEvent* notes = BlocksOfTrack(track).Notes;
    for (int i = 0; notes && i < Track(track).NoteCount; ++i) {
      if (notes[i].key < low) low = notes[i].key;
      if (notes[i].key > high) high = notes[i].key;
    }
  }
  bool range = high >= 0;
  // The range is widened down to an octave start before it is measured. Keys 27 to 40 become 24 to
  // 40, a span of 17, which takes 25 rows.
  if (range) low = low / 12 * 12;
  int rows = v.keysShown;
  if (chooseSize) {
    if (!range) rows = 25;
    else {
      int span = high - low + 1;
      rows = span <= 13 ? 13 : span <= 25 ? 25 : 73;
    }
  }
  if (v.large) {
    v.keysShown = 73;
    v.rowHeight = 7;
    v.lowestKey = 0;
    return;
  }
  v.keysShown = static_cast<int16_t>(rows);
  if (rows == 13) {
    v.rowHeight = 17;
    v.lowestKey = static_cast<int16_t>(range ? low : 36);
  } else if (rows == 25) {
    v.rowHeight = 9;
    // Notes that all lie within 24 to 48 get the usual view from 24. With 25 rows kept, keys 40 to
    // 45 would otherwise start it at 36.
    bool fromRange = range && !(low > 23 && high <= 48);
    v.lowestKey = static_cast<int16_t>(fromRange ? low : 24);
  } else {
    v.keysShown = 73;
    v.rowHeight = 3;
    v.lowestKey = 0;
  }
  // The top key 72 limits the start to 60 for 13 rows and 48 for 25. A single note on key 72 is
  // thus shown in rows 60 to 72.
  int lowest = Clamp(v.lowestKey, 0, 73 - v.keysShown);
  v.lowestKey = static_cast<int16_t>(lowest / 12 * 12);
}

void SetNoteKeysShown(int shown, int old) {
  NoteWindowStateRecord& v = NoteView;
  if (shown == 73) {
    v.keysShown = 73;
    v.rowHeight = 3;
    v.lowestKey = 0;
  } else if (old == 73) {
    // The row count is stored before the fit, which is called with 0 and so takes it from
    // keysShown and only picks the position.
    v.keysShown = static_cast<int16_t>(shown);
    FitNoteKeyRange(NoteWindowTrack, 0);
    if (v.keysShown == 73) {  // no notes to fit: the size asked for
      v.keysShown = static_cast<int16_t>(shown);
      v.rowHeight = static_cast<int16_t>(shown == 13 ? 17 : 9);
      v.lowestKey = static_cast<int16_t>(shown == 13 ? 36 : 24);
    }
  } else if (shown == 13) {
    v.keysShown = 13;
    v.rowHeight = 17;
  } else {
    v.keysShown = 25;
    v.rowHeight = 9;
    if (v.lowestKey > 48) v.lowestKey = 48;
  }
  v.lowestKey = static_cast<int16_t>(Clamp(v.lowestKey, 0, 73 - v.keysShown));
  ResetNoteViewCache();
}

// A call with 0, 0 checks and repaints a view whose fields were set directly. It compares against
// those new fields, so it returns false and leaves the selection alone unless a limit moves the
// view.
bool ScrollNoteView(int columns, int keys) {
  NoteWindowStateRecord& v = NoteView;
  int oldLowest = v.lowestKey, oldFirst = v.firstColumn;
  v.lowestKey = static_cast<int16_t>(Clamp(v.lowestKey + keys, 0, 73 - v.keysShown));
  int first = v.firstColumn + columns;
  if (first < 0) first = 0;
  int shown = v.mode == 2 ? v.columns : v.columns * v.barsAcross;
  // With 512 columns and 32 shown, the last possible first column is 480. The second test against
  // 0 covers a range shorter than the view.
  if (first + shown >= v.scrollRange) first = v.scrollRange - shown;
  if (first < 0) first = 0;
  v.firstColumn = static_cast<int16_t>(first);
  bool changed = v.lowestKey != oldLowest || v.firstColumn != oldFirst;
  // A scroll that is already at its limit skips the repaint, though the scroll bars are still
  // updated.
  bool asked = columns != 0 || keys != 0;
  if (!asked || changed) {
    // A selection that left the view is dropped, a one-column cursor follows the view.
    if (changed && v.selFirst >= 0) {
      bool cursor = v.selFirst == v.selLast && v.selByColumns;
      if (cursor) {
        int moved = v.firstColumn - oldFirst;
        // A cursor on column 5 moves to 8 when the view moves 3 columns right, keeping its place
        // on screen.
        v.selFirst = v.selLast = Clamp(v.selFirst + moved, 0, v.scrollRange - 1);
      } else if (v.selLast < v.firstColumn || v.selFirst >= v.firstColumn + shown) {
        if (!v.selByBars) v.selFirst = v.selLast = -1;
      }
    }
    // Repaint kind 2 draws only the strip and overview cells marked dirty, so all 16 are marked
    // before it.
    for (int b = 0; b < 16; ++b) NoteBarCellDirty[b] = 1;
    if (v.lowestKey != oldLowest) ResetNoteViewCache();
    RepaintNoteView(v.lowestKey != oldLowest ? -1 : 2);
  }
  UpdateNoteScrollBars();
  if (keys != 0) std::memset(v.heldKeys, 0, sizeof v.heldKeys);
  return changed;
}

void ScrollNoteKeys(int keys) {
  if (NoteView.mode == 0) ScrollNoteView(0, keys);
}
void ScrollNoteViewRight() { ScrollNoteView(1, 0); }
void ScrollNoteViewLeft() { ScrollNoteView(-1, 0); }

bool TurnNotePage(int by) {
  NoteWindowStateRecord& v = NoteView;
  int page = v.page + by;
  if (page < 0) page = 0;
  // The page is limited before the comparison below, so turning at either limit returns false
  // without a repaint.
  if (v.mode == 0 && page > LastNotePage()) page = LastNotePage();
  if (page == v.page) return false;
  v.page = static_cast<int16_t>(page);
  v.firstColumn = 0;
  // Selections are page columns and would point at other notes on the new page.
  v.selFirst = v.selLast = -1;
  v.selByColumns = v.selByBars = 0;
  ResetNoteViewCache();
  RepaintNoteView(-1);
  UpdateNoteScrollBars();
  return true;
}

void ResumeNoteWindowFollow() { NoteView.followed = 0; }

void ShowBarInNoteWindow(int bar, int explicitRequest) {
  if (!ShownTrackValid()) return;
  NoteWindowStateRecord& v = NoteView;
  if (bar < 0) bar = FirstVisibleBar;
  int oldPage = v.page;
  if (v.mode == 2) {
    // While followed is set, only an explicit request moves the bar levels; ResumeNoteWindowFollow
    // clears it.
    if (v.followed && !explicitRequest) return;
    // The view jumps to a multiple of 8 and only when the bar is out of sight: with bars 0 to 31
    // shown, bar 45 brings bar 40 to the left edge.
    int first = bar / 8 * 8;
    bool outside = bar < v.firstColumn || bar >= v.firstColumn + v.columns;
    if (first != v.firstColumn && outside) {
      v.firstColumn = static_cast<int16_t>(first);
      ScrollNoteView(0, 0);
    }
    return;
  }
  if (!explicitRequest) return;
  if (v.mode == 1) {
    int ticks = NoteViewTicksPerColumn();
    if (ticks >= 12) {
      v.page = static_cast<int16_t>(bar / 16);
      v.firstColumn = static_cast<int16_t>(v.columns * (bar % 16));
    } else if (ticks == 4) {
      // Bar 21 is page 5, column 96, since a bar is 96 columns of 4 ticks.
      v.page = static_cast<int16_t>(bar / 4);
      v.firstColumn = static_cast<int16_t>(96 * (bar % 4));
    } else {
      v.page = static_cast<int16_t>(bar);
      v.firstColumn = 0;
    }
  } else {
    int b = SequenceBarAtSongBar(NoteWindowTrack, bar);
    // Bars past the reach of 16-bit note positions show the last bar that has any.
    const int lastBar = MaxNoteTime / (v.columns > 0 ? v.columns : 32);
    if (b > lastBar) b = lastBar;
    v.page = static_cast<int16_t>(b / 16);
    v.firstColumn = static_cast<int16_t>(v.columns * (b % 16));
    // Cleared here because the closing ScrollNoteView(0, 0) sees no movement and would keep the
    // old selection.
    v.selFirst = v.selLast = -1;
    v.selByBars = v.selByColumns = 0;
  }
  if (v.page != oldPage) ResetNoteViewCache();
  ScrollNoteView(0, 0);
}

// ---- Hit-testing -----------------------------------------------------------------------------

bool NoteCellAtPoint(int x, int y, int* column, int* key) {
  const NoteWindowStateRecord& v = NoteView;
  int cw = NoteColumnWidth();
  // The right edge is that of the last whole column. Rejecting outside points first also keeps the
  // divisions below from rounding negative offsets into cell 0.
  if (x < v.gridLeft || x >= v.gridLeft + cw * VisibleNoteColumns()) return false;
  if (y < v.gridTop || y >= v.gridTop + v.keysShown * v.rowHeight) return false;
  *column = (x - v.gridLeft) / cw + v.firstColumn;
  *key = v.lowestKey + v.keysShown - 1 - (y - v.gridTop) / v.rowHeight;
  return true;
}

// Each level is two pixels high: y 0 gives 127, y 254 gives 0 and y 255 already gives -1. Points
// above the area count as the top.
int NoteLevelAtY(int y) {
  if (y >= 256) return -1;
  if (y < 0) y = 0;
  return (256 - y) / 2 - 1;
}

bool IsBlackKey(int key) {
  static const uint8_t black[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
  // The keyboard pattern shifts with the song's base note. For code 62 the base is 10, so key 0
  // looks up entry 10 and is black.
  int base = (12 - SongSettings.BaseNoteCode % 12) % 12;
  return black[((key + base) % 12 + 12) % 12] != 0;
}

int KeyAtPoint(int x, int y) {
  const NoteWindowStateRecord& v = NoteView;
  int stripLeft = v.gridLeft - v.keyStripWidth;
  if (v.mode != 0 || x < stripLeft || x >= v.gridLeft) return -1;
  if (y < v.gridTop || y >= v.gridTop + v.keysShown * v.rowHeight) return -1;
  int key = v.lowestKey + v.keysShown - 1 - (y - v.gridTop) / v.rowHeight;
  // Black keys are half the strip wide: right of them the row belongs to the white key beside.
  if (IsBlackKey(key) && x >= stripLeft + v.keyStripWidth / 2) {
    int within = (y - v.gridTop) % v.rowHeight;
    // Higher keys lie further up, so the upper part of the row belongs to key + 1. With 9-pixel
    // rows, offsets 0 to 3 go up and 4 to 8 go down.
    key += within < v.rowHeight / 2 ? 1 : -1;
    if (key < 0 || key > 72) return -1;
  }
  return key;
}

int NoteBarAtPoint(int x) {
  const NoteWindowStateRecord& v = NoteView;
  // The cells start at the window's left edge and span the key strip too: (576 + 32) / 16 = 38
  // pixels, so x 100 is bar 2. Drags beyond the ends are held to bars 0 and 15.
  int cell = (v.gridWidth + v.keyStripWidth) / 16;
  if (cell <= 0 || v.columns <= 0) return 0;
  int b = (x * v.columns / cell) / v.columns;
  return Clamp(b, 0, 15);
}

bool InNoteBarCells(int x) {
  const NoteWindowStateRecord& v = NoteView;
  return x >= 0 && x < 16 * ((v.gridWidth + v.keyStripWidth) / 16);
}

int NoteWindowControlAtPoint(int x, int y) {
  const NoteWindowStateRecord& v = NoteView;
  if (v.mode != 0 || !ShownTrackValid()) return -1;
  const int top = v.gridHeight;  // the panel strip's top
  const TrackRecord& r = Track(NoteWindowTrack);
  const bool gate = r.Kind == 6;
  if (y >= top + 52 && y <= top + 66 && !NoteRecordingActive) {
    int left = v.gridLeft - v.keyStripWidth;
    // Codes 17 and 18 turn the page back and forward when released; there is no way back from page
    // 0.
    if (v.page > 0 && x >= left - 23 && x <= left - 5) return 17;
    if (x >= v.gridLeft + v.gridWidth + 5 && x <= v.gridLeft + v.gridWidth + 23) return 18;
    if (NoteWindowKeyNames && x >= 6 && x <= 48) return 10;
    return -1;
  }
  if (y < top - 3 || y > top + 15) return -1;
  const int d = x + 31 - v.gridLeft;
  // The gap between button groups, which is wider in the large layout; lFactor says how many gaps
  // lie before a button.
  const int l = v.large ? 66 : 18;
  if (d >= 0 && d <= 30) return 6;
  if (!gate && d >= 36 && d <= 66) return 9;
  struct Span {
    int code, lFactor, from;
    bool offered;
  };
  const bool soundOrInstrument = r.Kind == 0 || r.Kind == 2;
  // A button covers the 30 pixels after lFactor * l + from. In the small layout code 12 starts
  // after 2 * 18 + 180 = 216, so it takes d from 217 to 246. Buttons the track's kind does not
  // offer give no hit.
  const Span spans[] = {
      {15, 1, 72, soundOrInstrument}, {16, 1, 108, !gate}, {21, 1, 144, !gate}, {12, 2, 180, true},
      {13, 2, 216, true},  {14, 2, 252, true},  {4, 3, 288, true},  {5, 3, 324, true},
      {19, 3, 360, true},  {20, 3, 396, true},  {2, 4, 432, !gate}, {1, 4, 468, !gate},
      {0, 4, 504, !gate},
  };
  for (const Span& s : spans) {
    int from = s.lFactor * l + s.from;
    if (s.offered && d > from && d <= from + 30) return s.code;
  }
  return -1;
}
