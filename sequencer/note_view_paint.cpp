// Painting of the note window: the grid of notes (mode 0) or level columns (modes 1 and 2), the
// key strip, the time ruler, the bar strip and overview of the page, and the panel row. The grid
// keeps a per-cell cache of the look each cell was last painted with, so that a change repaints
// only the cells whose look changed.
#include <cstdio>
#include <cstring>

#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "sequencer/effects_toolbox.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "ui/buttons.h"
#include "ui/palette.h"

// Painting goes through looks: ComputeNoteCellLooks turns the track's step masks, plus the notes
// of a running take, into one look per visible cell, and DrawNoteGrid compares these with the
// cache below and redraws the cells that differ. The level modes work alike, with one cached value
// per column. Kind 1 repaints everything from a reset cache, while kind 0 paints only what
// changed. The look pass also leaves the cell levels that the note colours are taken from, so
// cells must be drawn after it. A changed note cell marks its bar dirty, and the bar strip and
// overview are then repainted for dirty bars.
uint8_t NoteCellCache[73][NoteViewMaxColumns];
// Value last painted in each visible column of modes 1 and 2; -3 forces a repaint.
int16_t NoteLevelCache[NoteViewMaxColumns];
// One flag for each of the page's 16 bars: set when a note cell in that bar is repainted, cleared
// once its strip and overview cells are drawn.
uint8_t NoteBarCellDirty[16];
// Counts painted grid cells and level columns together; nothing here resets it.
int32_t NoteCellsPainted = 0;

namespace {

// The key-selection membership of each row when it was last painted (2: unknown).
uint8_t RowSelectedCache[73];
// The cell levels of the last look pass, for the note colours.
uint8_t CellLevels[73][NoteViewMaxColumns];

// Guards the Track(NoteWindowTrack) lookups, so the painting entry points test it first.
bool HaveTrack() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

ColourValue ElementColour(ElementBrush b) { return ElementBrushColour(NoteView.mode, b); }

// Columns per beat group: 24 columns to a bar make four groups of 6, while 32 columns make eight
// groups of 4.
int BeatColumns() { return NoteView.columns == 24 ? 6 : 4; }

// A negative keyLow means no key selection, and then every row counts as inside; the time test
// below does the opposite and answers false without a selection.
bool RowInKeySelection(int key) {
  return NoteView.keyLow < 0 || (key >= NoteView.keyLow && key <= NoteView.keyHigh);
}

bool ColumnInTimeSelection(int column) {
  return NoteView.selFirst >= 0 && column >= NoteView.selFirst && column <= NoteView.selLast;
}

// The rectangle is one pixel wider and taller than the cell pitch, so neighbouring cells share
// their border line instead of drawing it twice side by side.
UiRect CellRect(int row, int visibleColumn) {
  const NoteWindowStateRecord& v = NoteView;
  int cw = NoteColumnWidth();
  int x = v.gridLeft + visibleColumn * cw, y = v.gridTop + row * v.rowHeight;
  return UiRect{x, y, x + cw + 1, y + v.rowHeight + 1};
}

// The colour of an empty cell by the rules of the background.
ColourValue EmptyColour(int key, int column, uint8_t look) {
  const NoteWindowStateRecord& v = NoteView;
  // With a key selection in force, a cell keeps its normal colour only where the selected rows and
  // the selected columns cross. Without a time selection no column qualifies, so the whole grid
  // turns inactive.
  if (v.keyLow >= 0 && (!RowInKeySelection(key) || !ColumnInTimeSelection(column)))
    return ElementColour(ElementBrush::InactiveGrid);
  // In the small window with all 73 keys the rows are too low for beat dots, so the rows of keys
  // divisible by 12 are highlighted as a guide instead.
  if (v.keysShown == 73 && !v.large && key % 12 == 0) return ElementColour(ElementBrush::Highlight);
  return look == NoteLookShaded ? ElementColour(ElementBrush::Blend) : ElementColour(ElementBrush::Background);
}

ColourValue NoteColour(int level) {
  const TrackRecord& r = Track(NoteWindowTrack);
  // Tracks of kind 6 ignore both the level and the track's own colour.
  if (r.Kind == 6) return GateRed;
  if (r.OwnColour) return TrackShadeColour(level, true, static_cast<ColourValue>(int32_t(r.Colour)));
  return TrackShadeColour(level, false, SequenceBlue);
}

// Paints one cell, border included, so nothing of the former look needs erasing first. The level
// comes from CellLevels, which holds the last look pass; calling this without a fresh pass would
// colour notes by old levels.
void DrawNoteCellLook(DrawSurface& s, int row, int visibleColumn, int column, uint8_t look) {
  const NoteWindowStateRecord& v = NoteView;
  // Rows run from the highest key down: with lowestKey 24 and 25 keys shown, row 0 is key 48 and
  // row 24 is key 24.
  const int key = v.lowestKey + v.keysShown - 1 - row;
  const ColourValue grid = GetGridColour(v.mode);
  UiRect r = CellRect(row, visibleColumn);
  ++NoteCellsPainted;
  const int level = CellLevels[row][visibleColumn];
  switch (look) {
    case NoteLookCursor:
      s.Rectangle(r, grid, ElementColour(ElementBrush::Highlight));
      return;
    case NoteLookStart: {
      s.Rectangle(r, grid, NoteColour(level));
      // The name is written only where the cell has room for it: a single bar across, fewer than
      // 73 keys and rows of at least 9 pixels.
      if (v.barsAcross == 1 && v.keysShown != 73 && v.rowHeight >= 9) {
        char name[8];
        FormatNoteName(key, name, sizeof name, 0);
        s.Text(name, UiRect{r.left + 1, r.top, r.right - 1, r.bottom}, TextCentre | TextVCentre | TextSingleLine,
               UiFont::Small, Rgb(255, 255, 255));
      }
      return;
    }
    case NoteLookBody: {
      // The surround is coloured as a plain empty cell, so a held note loses the black-key or beat
      // shading behind it.
      s.Rectangle(r, grid, EmptyColour(key, column, NoteLookEmpty));
      int ix = v.large ? (v.barsAcross == 1 ? 7 : v.barsAcross == 2 ? 4 : 2) : v.keysShown == 13 ? 4 : 5;
      int iy = v.large ? 3 : v.keysShown == 13 ? 7 : 4;
      if (v.keysShown == 73 && !v.large) ix = iy = 0;
      UiRect inner{r.left + ix, r.top + iy, r.right - ix, r.bottom - iy};
      // In low rows the insets can eat up the whole height. With 6-pixel rows and iy 4 the bottom
      // would land at top + 3, above the inner top at top + 4; the bar is then forced to 2 pixels.
      if (inner.bottom <= inner.top + 1) inner.bottom = inner.top + 2;
      s.FillRect(inner, NoteColour(level));
      return;
    }
    case NoteLookEndMark:
      s.Rectangle(r, grid, EmptyColour(key, column, NoteLookEmpty));
      if (v.keysShown == 13 && !v.large) {
        // The cross is centred as an icon 17 pixels wide; other layouts get a small red block
        // instead.
        DrawCrossIcon(s, r.left + (r.right - r.left - 17) / 2, r.top, 1);
      } else {
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        s.FillRect(UiRect{cx - 2, cy - 1, cx + 2, cy + 2}, Rgb(255, 0, 0));
      }
      return;
    case NoteLookBeatDot: {
      s.Rectangle(r, grid, EmptyColour(key, column, NoteLookEmpty));
      int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      s.FillRect(UiRect{cx - 2, cy - 2, cx + 2, cy + 2}, grid);
      return;
    }
    default:
      s.Rectangle(r, grid, EmptyColour(key, column, look));
  }
}

// The fallback of 32 keeps the division valid while no column count is set.
int CellOverviewBar(int column) { return column / (NoteView.columns > 0 ? NoteView.columns : 32); }

// ---- Modes 1 and 2 ---------------------------------------------------------------------------

int LevelOfColumn(int column) {
  const int16_t track = NoteWindowTrack;
  if (NoteView.mode == 2) {
    // Codes of 0 and up are levels and -2 is kept as a mark of its own; anything lower becomes -1,
    // an empty column. So this branch never yields -3, the repaint value of the cache.
    int code = GetGridCell(column, track) - EffectCellValueBase;
    return code < -2 ? -1 : code;
  }
  // The column is turned into a tick position from the start of the page.
  return GetStepEntryValue(track, NoteViewPageStart() + column * NoteViewTicksPerColumn());
}

void DrawLevelColumn(DrawSurface& s, int value, int visibleColumn) {
  const NoteWindowStateRecord& v = NoteView;
  const int cw = NoteColumnWidth();
  const int x = v.gridLeft + visibleColumn * cw, g = v.gridTop;
  const ColourValue bg = ElementColour(ElementBrush::Background);
  ++NoteCellsPainted;
  s.Rectangle(UiRect{x, g, x + cw + 1, g + 257}, GetGridColour(v.mode), bg);
  // The strip under the column is cleared too, since the block drawn there for -2 lies outside the
  // column's rectangle.
  s.FillRect(UiRect{x + 1, g + 257, x + cw, g + 267}, bg);
  if (value >= 0) {
    // Two pixels stand for one level, measured up from g + 256: value 100 gives a top of g + 56
    // and so a bar of 200 pixels, and value 0 gives no bar.
    int top = g + (128 - value) * 2, bottom = g + 256;
    // Bipolar tracks grow from the middle, g + 128. Value 100 fills g + 56 to g + 128, value 20
    // fills g + 128 to g + 216, and 64 leaves the column empty.
    if (IsBipolarEffectTrack(NoteWindowTrack)) {
      int centre = g + (128 - 64) * 2;
      if (top > centre) {
        bottom = top;
        top = centre;
      } else {
        bottom = centre;
      }
    }
    // Value 128 would start on the border line itself, so the bar is held one pixel below it.
    if (top < g + 1) top = g + 1;
    ColourValue fore = SystemColour(v.mode == 2 ? SysColourGreyText : SysColourButtonFace);
    if (bottom > top) s.FillHatch(UiRect{x + 1, top, x + cw, bottom}, fore, Rgb(0, 0, 0), 1);
  } else if (value == -2) {
    s.FillRect(UiRect{x + 1, g + 257, x + cw, g + 267}, Rgb(0, 0, 0));
    DrawCrossIcon(s, x + (cw - 17) / 2, g + 238, 1);
  }
  // While levels go only to the owner's note steps, those columns get side lines of their own.
  if (v.mode == 1 && v.noteStepsOnly && IsOwnerNoteStep(v.firstColumn + visibleColumn)) {
    const ColourValue pen = ElementColour(ElementBrush::Highlight);
    s.Line(x, g, x, g + 257, pen);
    s.Line(x + cw, g, x + cw, g + 257, pen);
  }
}

// Kind 1 clears the area, including the strip for the -2 marks, and invalidates the cache; other
// kinds paint only the columns whose value differs from the cached one.
void DrawLevels(DrawSurface& s, int kind) {
  const NoteWindowStateRecord& v = NoteView;
  const int n = VisibleNoteColumns();
  if (kind == 1) {
    s.FillRect(UiRect{v.gridLeft, v.gridTop, v.gridLeft + v.gridWidth + 1, v.gridTop + 268},
               ElementColour(ElementBrush::Background));
    for (int c = 0; c < NoteViewMaxColumns; ++c) NoteLevelCache[c] = -3;
  }
  // On a track with a nonzero GridValue, mode 2 bypasses the cache test and redraws each visible
  // column on every call.
  const bool everyColumn = v.mode == 2 && HaveTrack() && Track(NoteWindowTrack).GridValue != 0;
  for (int c = 0; c < n; ++c) {
    int value = LevelOfColumn(v.firstColumn + c);
    if (value == NoteLevelCache[c] && !everyColumn) continue;
    DrawLevelColumn(s, value, c);
    NoteLevelCache[c] = static_cast<int16_t>(value);
  }
}

void DrawOverviewCell(DrawSurface& s, int bar, const int32_t* starts) {
  const NoteWindowStateRecord& v = NoteView;
  const int cellWidth = (v.gridWidth + v.keyStripWidth) / 16;
  const int top = v.gridTop + v.gridHeight + 16, bottom = v.gridTop + v.gridHeight + 41;
  const int left = bar * cellWidth;
  const int m = v.columns;
  const int first = v.firstColumn, last = v.firstColumn + VisibleNoteColumns() - 1;
  // The bar is in view if its columns overlap the visible range. With 32 columns to a bar and
  // columns 32 to 95 visible, bar 1 (32 to 63) is in view and bar 3 (from 96) is not.
  const bool inView = bar * m <= last && (bar + 1) * m - 1 >= first;
  s.Rectangle(UiRect{left, top, left + cellWidth + 1, bottom + 1}, GetGridColour(v.mode),
              inView ? ElementColour(ElementBrush::Highlight) : ElementColour(ElementBrush::Background));
  const ColourValue dot = GetTextColour(v.mode);
  auto dotAt = [&](int step, int key) {
    int x = left + (v.large ? step * 3 / 2 : step) + 2;
    // Three neighbouring keys share one pixel line, which fits the 73 keys into 25 lines: key 72
    // lies 24 pixels above key 0.
    int y = bottom - key / 3;
    s.FillRect(UiRect{x, y - 1, x + 2, y + 1}, dot);
  };
  // While recording the take's notes are dotted too.
  if (NoteRecordingActive && NoteRecordingTrack == NoteWindowTrack && m > 0) {
    // Take times are compared in the same units as columns, so one bar spans m of them; keys
    // outside 0 to 72 have no place here and are skipped.
    const int32_t barStart = NoteViewPageStart() + bar * m;
    for (int i = 0; i < RecordingBuffer.count; ++i) {
      const NoteEvent& n = RecordingBuffer.notes[i];
      if (n.time >= barStart && n.time < barStart + m && n.key >= 0 && n.key < 73) dotAt(n.time - barStart, n.key);
    }
  }
  // Without start masks the cell still shows its background and the dots of a take.
  if (!starts) return;
  for (int key = 0; key < 73; ++key) {
    // Each key has one word per bar, with step 0 in the top bit. Counting leading zeros therefore
    // gives the step: 0x04000000 is step 5. The bit is then cleared, and the loop ends at zero,
    // for which the count is undefined.
    uint32_t word = static_cast<uint32_t>(starts[bar * 73 + key]);
    while (word) {
      int step = __builtin_clz(word);
      word &= ~(0x80000000u >> step);
      dotAt(step, key);
    }
  }
}

void DrawBarStripCell(DrawSurface& s, int bar) {
  const NoteWindowStateRecord& v = NoteView;
  const int cellWidth = (v.gridWidth + v.keyStripWidth) / 16;
  const int top = v.gridTop + v.gridHeight + 6, bottom = v.gridTop + v.gridHeight + 17;
  const int left = bar * cellWidth;
  const int m = v.columns;
  // Only selections made by bars are marked here; other time selections are marked in the ruler.
  bool selected = v.selByBars && v.selFirst >= 0 && bar * m <= v.selLast && (bar + 1) * m - 1 >= v.selFirst;
  s.Rectangle(UiRect{left, top, left + cellWidth + 1, bottom + 1}, GetGridColour(v.mode),
              selected ? ElementColour(ElementBrush::Selection) : ElementColour(ElementBrush::Background));
  char label[16];
  // Bars are numbered through the song from 1: bar 3 of page 2 is labelled 36.
  std::snprintf(label, sizeof label, " %d ", v.page * 16 + bar + 1);
  s.Text(label, UiRect{left, top, left + cellWidth, bottom}, TextCentre | TextVCentre | TextSingleLine,
         UiFont::Small, GetTextColour(v.mode));
}

}  // namespace

// Fills the caches with values that a look pass cannot match, so the next DrawNoteGrid repaints
// the visible cells and the strip and overview of all 16 bars.
void ResetNoteViewCache() {
  std::memset(NoteCellCache, NoteLookRepaint, sizeof NoteCellCache);
  std::memset(RowSelectedCache, 2, sizeof RowSelectedCache);
  for (int c = 0; c < NoteViewMaxColumns; ++c) NoteLevelCache[c] = -3;
  std::memset(NoteBarCellDirty, 1, sizeof NoteBarCellDirty);
}

// Writes the key's name, cut to fit size. Form 0 gives the bare three-character name, form 2 adds
// the octave, and form 1 adds it only for keys divisible by 12. Key type 2 gives numbers instead
// and ignores the form.
void FormatNoteName(int key, char* out, int size, int form) {
  if (SongSettings.KeyType == 2) {
    char number[16];
    std::snprintf(number, sizeof number, "%d   ", key + 24);
    // Cutting after three characters pads short numbers to a fixed width: key 36 becomes "60 ".
    number[3] = 0;
    std::snprintf(out, static_cast<size_t>(size), "%s", number);
    return;
  }
  static const char* const sharps[12] = {" C ", " C#", " D ", " D#", " E ", " F ",
                                         " F#", " G ", " G#", " A ", " A#", " B "};
  static const char* const flats[12] = {" C ", " Db", " D ", " Eb", " E ", " F ",
                                        " Gb", " G ", " Ab", " A ", " Bb", " B "};
  // Shifts the names so that the key matching BaseNoteCode is called C: code 9 gives base 3, and
  // key 9 then finds index 0. The double modulo keeps the index in range for negative keys too.
  int base = (12 - SongSettings.BaseNoteCode % 12) % 12;
  const char* name = (SongSettings.KeyType == 1 ? sharps : flats)[((key + base) % 12 + 12) % 12];
  if (form == 2 || (form == 1 && key % 12 == 0)) {
    char shortName[4];
    std::snprintf(shortName, sizeof shortName, "%s", name);
    // The trailing blank of a natural is dropped so that the octave follows directly: key 36 with
    // base 0 gives " C3", while a sharp or flat keeps its third character.
    if (shortName[2] == ' ') shortName[2] = 0;
    std::snprintf(out, static_cast<size_t>(size), "%s%d", shortName, key / 12);
    return;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

namespace {

// While recording: the take's notes start where they were played, each with its own level, and the
// recording position is the cursor column.
void AddRecordingLooks(uint8_t looks[73][NoteViewMaxColumns], int visible) {
  const NoteWindowStateRecord& v = NoteView;
  const int32_t first = NoteViewPageStart() + v.firstColumn;
  auto rowOf = [&](int key) { return v.lowestKey + v.keysShown - 1 - key; };
  for (int i = 0; i < RecordingBuffer.count; ++i) {
    const NoteEvent& n = RecordingBuffer.notes[i];
    const int32_t c = static_cast<int32_t>(n.time) - first;
    const int row = rowOf(n.key);
    // Notes scrolled out of the visible columns or rows are dropped before they can index outside
    // the arrays.
    if (c < 0 || c >= visible || row < 0 || row >= v.keysShown) continue;
    looks[row][c] = NoteLookStart;
    // Velocity counts here as an offset from 64, clamped to 0 to 127: 40 gives level 104 and 70
    // gives 127.
    const int level = 64 + n.velocity;
    CellLevels[row][c] = static_cast<uint8_t>(level < 0 ? 0 : level > 127 ? 127 : level);
  }
  const int32_t cursor = RecordingPosition - first;
  if (RecordingPosition < 0 || cursor < 0 || cursor >= visible) return;
  // Notes at the position stay in sight: the cursor fills the column's other cells.
  for (int row = 0; row < v.keysShown; ++row)
    if (looks[row][cursor] != NoteLookStart) looks[row][cursor] = NoteLookCursor;
}

}  // namespace

// Fills looks for the visible cells and CellLevels alongside. Cells beyond the visible columns
// stay empty, as does everything when there is no track.
void ComputeNoteCellLooks(uint8_t looks[73][NoteViewMaxColumns]) {
  // The size is spelled out because looks is a pointer here, and sizeof would give the pointer's
  // size.
  std::memset(looks, NoteLookEmpty, 73 * NoteViewMaxColumns);
  std::memset(CellLevels, 64, sizeof CellLevels);
  if (!HaveTrack()) return;
  const NoteWindowStateRecord& v = NoteView;
  const int16_t track = NoteWindowTrack;
  const int m = v.columns;
  int32_t *starts = nullptr, *tails = nullptr, *held = nullptr, *ends = nullptr;
  uint8_t* values = nullptr;
  // Fetches the masks for the page's 16 bars; the buffers belong to this method and are freed
  // below.
  BuildStepMatrix(track, nullptr, v.page * 16, 16, &starts, &tails, &held, &ends, &values);
  auto bit = [&](const int32_t* mask, int bar, int key, int step) {
    // A mask that is null counts as having no bits set. The shift needs steps below 32, one word
    // holding a bar of one key.
    return mask && (static_cast<uint32_t>(mask[bar * 73 + key]) & (0x80000000u >> step)) != 0;
  };
  const bool named = NoteWindowKeyNames != 0;
  // In the small 73-key layout only note starts are shown; end marks, bodies and beat dots are
  // left out.
  const bool tiny = v.keysShown == 73 && !v.large;
  const int n = VisibleNoteColumns();
  for (int row = 0; row < v.keysShown; ++row) {
    const int key = v.lowestKey + v.keysShown - 1 - row;
    for (int c = 0; c < n; ++c) {
      const int column = v.firstColumn + c;
      const int bar = column / m, step = column % m;
      uint8_t look;
      // Beats are counted from the first visible column, not from the start of the bar.
      const bool beat = (column - v.firstColumn) % BeatColumns() == 0;
      // The order of the tests sets what wins when a cell has several bits: start, then end mark,
      // then body, then the background looks. Columns past bar 15 lie outside the masks and get
      // background only.
      if (bar < 16 && bit(starts, bar, key, step)) {
        look = NoteLookStart;
      } else if (!tiny && bar < 16 && bit(ends, bar, key, step)) {
        look = NoteLookEndMark;
      } else if (!tiny && bar < 16 && bit(tails, bar, key, step)) {
        look = NoteLookBody;
      } else if (key % 12 == 0 && beat && !tiny) {
        look = NoteLookBeatDot;
      } else {
        // With key names on, the shading marks the beat columns; otherwise it marks the rows of
        // black keys.
        look = (named ? beat : IsBlackKey(key)) ? NoteLookShaded : NoteLookEmpty;
      }
      looks[row][c] = look;
      // Levels are stored step by step, 73 keys to a step: with 32 columns, bar 2, step 5 and key
      // 40 are at (5 + 64) * 73 + 40 = 5077.
      if (values && bar < 16 && (look == NoteLookStart || look == NoteLookBody))
        CellLevels[row][c] = values[static_cast<size_t>(step + m * bar) * 73 + key];
    }
  }
  FreeEventBuffer(starts);
  FreeEventBuffer(tails);
  FreeEventBuffer(held);
  FreeEventBuffer(ends);
  FreeEventBuffer(values);
  // The take goes on last, so that its notes and cursor replace looks taken from the song.
  if (NoteRecordingActive && NoteRecordingTrack == track) AddRecordingLooks(looks, n);
}

// Paints nothing without a track or while relaying is set. Kind 0 repaints changed cells, kind 1
// everything, and any other kind adds the rulers and keys to the changed cells.
void DrawNoteGrid(DrawSurface& s, int kind) {
  if (!HaveTrack() || NoteView.relaying) return;
  const NoteWindowStateRecord& v = NoteView;
  if (v.mode != 0) {
    DrawLevels(s, kind);
    if (kind == 1) DrawNoteRulers(s);
    return;
  }
  if (kind == 1) {
    ResetNoteViewCache();
    s.FillRect(UiRect{v.gridLeft, v.gridTop - 22, v.gridLeft + v.gridWidth + 1, v.gridTop},
               ElementColour(ElementBrush::Background));
  }
  // Static keeps this array off the stack; each call overwrites it completely.
  static uint8_t looks[73][NoteViewMaxColumns];
  ComputeNoteCellLooks(looks);
  const int n = VisibleNoteColumns();
  bool changedNotes = false;
  for (int row = 0; row < v.keysShown; ++row) {
    const int key = v.lowestKey + v.keysShown - 1 - row;
    const uint8_t selected = RowInKeySelection(key) ? 1 : 0;
    // A key selection changes the colour of empty cells but not their look, so comparing looks
    // would miss it. The row's cached cells are invalidated instead. This cache is indexed by key,
    // the cell cache by row.
    if (RowSelectedCache[key] != selected) {
      std::memset(NoteCellCache[row], NoteLookRepaint, NoteViewMaxColumns);
      RowSelectedCache[key] = selected;
    }
    for (int c = 0; c < n; ++c) {
      const uint8_t look = looks[row][c];
      if (NoteCellCache[row][c] == look) continue;
      const uint8_t old = NoteCellCache[row][c];
      DrawNoteCellLook(s, row, c, v.firstColumn + c, look);
      NoteCellCache[row][c] = look;
      // The old look counts as well as the new one, so that removing a note also updates its bar
      // in the overview.
      const bool note = look == NoteLookStart || look == NoteLookBody || old == NoteLookStart || old == NoteLookBody;
      if (note) {
        // The mask keeps the index within the 16 flags.
        NoteBarCellDirty[CellOverviewBar(v.firstColumn + c) & 15] = 1;
        changedNotes = true;
      }
    }
    // The engine gets a turn after each row, so a full repaint does not hold it up until the end.
    s.YieldToEngine();
  }
  // The start masks are fetched again only when some bar may need its overview redrawn.
  if (kind != 0 || changedNotes) {
    int32_t* starts = nullptr;
    BuildStepMatrix(NoteWindowTrack, nullptr, v.page * 16, 16, &starts, nullptr, nullptr, nullptr, nullptr);
    for (int b = 0; b < 16; ++b) {
      if (!NoteBarCellDirty[b] && kind != 1) continue;
      // The strip cell reaches over the top edge of the overview cell, so the overview must be
      // drawn second.
      DrawBarStripCell(s, b);
      DrawOverviewCell(s, b, starts);
      NoteBarCellDirty[b] = 0;
    }
    FreeEventBuffer(starts);
  }
  if (kind != 0) {
    DrawNoteRulers(s);
    if (Track(NoteWindowTrack).Kind != 3) DrawNoteKeys(s, 1);
  }
}

// Kind 1 paints the whole strip, kind 2 only the lamps, and any other kind only the labels,
// clearing the space behind each one.
void DrawNoteKeys(DrawSurface& s, int kind) {
  if (!HaveTrack() || NoteView.mode != 0) return;
  const NoteWindowStateRecord& v = NoteView;
  const int stripLeft = v.gridLeft - v.keyStripWidth;
  const ColourValue text = GetTextColour(v.mode);
  const ColourValue bg = ElementColour(ElementBrush::Background);
  if (kind == 1) s.FillRect(UiRect{0, v.gridTop, stripLeft, v.gridTop + v.keysShown * v.rowHeight + 1}, bg);
  for (int row = 0; row < v.keysShown; ++row) {
    const int key = v.lowestKey + v.keysShown - 1 - row;
    const int top = v.gridTop + row * v.rowHeight, bottom = top + v.rowHeight;
    const bool black = IsBlackKey(key);
    if (kind == 1) {
      s.Rectangle(UiRect{stripLeft, top, v.gridLeft + 1, bottom + 1}, Rgb(0, 0, 0), Rgb(255, 255, 255));
      if (black) s.FillRect(UiRect{stripLeft, top, stripLeft + v.keyStripWidth / 2, bottom + 1}, Rgb(0, 0, 0));
    }
    if (kind == 1 || kind == 2) {
      const bool lit = v.heldKeys[key] != 0;
      ColourValue lamp = lit ? ElementColour(ElementBrush::Highlight) : key == 36 ? Rgb(255, 160, 0) : Rgb(160, 160, 160);
      // The black part of a key covers the left half of the strip, so its lamp sits at a quarter
      // of the width and that of a white key at three quarters.
      int cx = black ? stripLeft + v.keyStripWidth / 4 : stripLeft + v.keyStripWidth * 3 / 4;
      int cy = (top + bottom) / 2, r = v.rowHeight >= 9 ? 2 : 1;
      // Rows of 9 pixels or more get a lamp of 4 by 4 pixels, lower ones a lamp 2 wide and 1 high.
      s.FillRect(UiRect{cx - r, cy - r + (r == 1 ? 1 : 0), cx + r, cy + r}, lamp);
    }
    const bool label = v.keysShown != 73 || v.large || key % 12 == 0;
    if (kind != 2 && label && v.rowHeight >= 3) {
      char name[16];
      FormatNoteName(key, name, sizeof name, 1);
      const bool octave = key % 12 == 0;
      // With 73 keys only those divisible by 12 are labelled, in the large window too.
      if (v.keysShown == 73 && !octave) continue;
      // In low rows the text box is extended by 5 pixels above and below, as the row alone is too
      // small for the text.
      UiRect r{5, top - (v.rowHeight < 9 ? 5 : 0), stripLeft - 1, bottom + (v.rowHeight < 9 ? 5 : 0)};
      if (kind != 1) s.FillRect(UiRect{5, top, stripLeft - 1, bottom}, bg);
      s.Text(name, r, TextLeft | TextVCentre | TextSingleLine, UiFont::Small,
             key == v.hoveredKey ? GetGridColour(v.mode) : text);
      if (v.large)
        s.Text(name, UiRect{v.gridLeft + v.gridWidth + 4, r.top, v.gridLeft + v.gridWidth + 30, r.bottom},
               TextLeft | TextVCentre | TextSingleLine, UiFont::Small, text);
    }
  }
  if (v.keyLow >= 0) {
    // The selection runs from the top of keyHigh's row to the bottom of keyLow's. With lowestKey
    // 24 and 25 keys shown, keys 30 to 35 give rows 13 to 19, six rows. After clamping, a
    // selection out of sight leaves bottom at or above top and draws nothing. Only kind 1 clears
    // this strip here, so a shrunk selection needs it.
    int top = v.gridTop + (v.lowestKey + v.keysShown - 1 - v.keyHigh) * v.rowHeight;
    int bottom = v.gridTop + (v.lowestKey + v.keysShown - v.keyLow) * v.rowHeight;
    if (top < v.gridTop) top = v.gridTop;
    if (bottom > v.gridTop + v.keysShown * v.rowHeight) bottom = v.gridTop + v.keysShown * v.rowHeight;
    if (bottom > top) s.FillRect(UiRect{1, top, 4, bottom}, ElementColour(ElementBrush::Selection));
  }
}

// Clears the whole 22-pixel band above the grid, then writes labels in its upper 12 pixels and the
// time selection in the lower 10.
void DrawNoteRulers(DrawSurface& s) {
  if (!HaveTrack()) return;
  const NoteWindowStateRecord& v = NoteView;
  const int cw = NoteColumnWidth(), n = VisibleNoteColumns();
  const ColourValue bg = ElementColour(ElementBrush::Background), text = GetTextColour(v.mode);
  s.FillRect(UiRect{v.gridLeft, v.gridTop - 22, v.gridLeft + v.gridWidth + 1, v.gridTop}, bg);
  const int beat = v.mode == 2 ? 1 : v.mode == 1 ? (v.columns == 24 ? 6 : 4) : BeatColumns();
  for (int c = 0; c < n; c += beat) {
    const int column = v.firstColumn + c;
    char label[24];
    if (v.mode == 2) std::snprintf(label, sizeof label, "  %d  ", column + 1);
    else if (v.mode == 1 && NoteViewTicksPerColumn() == 1)
      std::snprintf(label, sizeof label, " %d:%d:%d ", v.page + 1, column / 96 + 1, column % 96 + 1);
    else std::snprintf(label, sizeof label, "  %d:%d  ", v.page * 16 + column / v.columns + 1, (column % v.columns) / beat + 1);
    const int x = v.gridLeft + c * cw;
    // Narrow mode 2 columns have no room for a number each, so only every fourth visible one is
    // labelled.
    if (v.mode == 2 && cw < 30 && c % 4 != 0) continue;
    s.Text(label, UiRect{x - 2, v.gridTop - 22, x + cw * beat, v.gridTop - 10}, TextLeft | TextSingleLine,
           UiFont::Small, text);
  }
  if (v.selFirst >= 0 && !v.selByBars) {
    int from = v.selFirst - v.firstColumn, to = v.selLast - v.firstColumn;
    // The selection is clamped to the visible columns; if it lies wholly outside them, to ends up
    // below from and nothing is drawn.
    if (from < 0) from = 0;
    if (to >= n) to = n - 1;
    if (to >= from)
      s.FillRect(UiRect{v.gridLeft + from * cw, v.gridTop - 10, v.gridLeft + (to + 1) * cw + 1, v.gridTop},
                 ElementColour(ElementBrush::Selection));
  }
}

void DrawStepModePanel(DrawSurface& s) {
  const NoteWindowStateRecord& v = NoteView;
  const int row = 318;
  const ColourValue text = GetTextColour(v.mode);
  s.Text("Toolbox", UiRect{544, row, 586, row + 14}, TextLeft | TextSingleLine, UiFont::Small, text);
  // The mode is checked before it indexes wanted.
  DrawCheckBox(s, 587, row, v.mode >= 1 && v.mode <= 2 && EffectsToolbox.wanted[v.mode] ? 1 : 0, v.mode);
  DrawToolboxRangeScales(s, EffectsToolboxVisible());
  if (v.mode == 2) {
    s.Text("Bar Level Scaling", UiRect{24, row, 160, row + 14}, TextLeft | TextSingleLine, UiFont::Small, text);
    s.Text("Auto Fader Resolution", UiRect{260, row, 420, row + 14}, TextLeft | TextSingleLine, UiFont::Small, text);
    return;
  }
  DrawTextButton(s, UiRect{24, row - 2, 50, row + 14}, v.pressedControl == 6, 0, "Clr", 0, v.mode);
  DrawTextButton(s, UiRect{50, row - 2, 76, row + 14}, v.pressedControl == 5 || v.noteStepsOnly, 0, "N", 0, v.mode);
  if (v.page > 0) DrawTextButton(s, UiRect{3, 368, 23, 388}, v.pressedControl == 17, 0, "<", 0, v.mode);
  else s.FillRect(UiRect{3, 368, 24, 389}, ElementColour(ElementBrush::Background));
  DrawTextButton(s, UiRect{603, 368, 623, 388}, v.pressedControl == 18, 0, ">", 0, v.mode);
}

// Draws the controls of the current mode; modes 1 and 2 have a panel of their own at fixed
// positions.
void DrawNoteWindowPanel(DrawSurface& s) {
  if (!HaveTrack()) return;
  const NoteWindowStateRecord& v = NoteView;
  if (v.mode != 0) {
    DrawStepModePanel(s);
    return;
  }
  struct Button {
    int code;
    const char* label;
  };
  static const Button buttons[] = {{6, "New"}, {9, "Play"}, {15, "Env"}, {16, "Note"}, {21, "Keys"},
                                   {12, "1"},  {13, "2"},   {14, "6"},   {4, "Up"},    {5, "Dn"},
                                   {19, "<"},  {20, ">"},   {2, "Stp"},  {1, "Rec"},   {0, "Lp"}};
  const int top = v.gridHeight;
  for (const Button& b : buttons) {
    // The button's span: the first x whose point answers its code, 30 pixels on.
    int from = -1;
    // Positions come from the same hit test that answers for points in the window, so a drawn
    // button lies where its code is found. A code that no point answers is not drawn.
    for (int x = 0; x < v.gridLeft + v.gridWidth + 31 && from < 0; ++x)
      if (NoteWindowControlAtPoint(x, top + 2) == b.code) from = x;
    if (from < 0) continue;
    const char* label = b.code == 14 && v.large ? "4" : b.label;
    // Finds the code of the zoom button in force, which stays lit without being pressed. The large
    // window goes by bars across, the small one by keys shown: 25 keys give 13, the button
    // labelled 2.
    int zoom = v.large ? (v.barsAcross == 1 ? 12 : v.barsAcross == 2 ? 13 : 14)
                       : (v.keysShown == 13 ? 12 : v.keysShown == 25 ? 13 : 14);
    bool lit = b.code == v.pressedControl || (b.code >= 12 && b.code <= 14 && b.code == zoom);
    DrawTextButton(s, UiRect{from, top - 2, from + 30, top + 14}, lit ? 1 : 0, 0, label, 0, v.mode);
  }
  const int left = v.gridLeft - v.keyStripWidth;
  // While recording, the first combo holds the recording's quantise or step choice: its name is
  // written where the key names' button lies, which recording takes away (the mode without a
  // choice shows none).
  if (NoteRecordingActive && NoteRecordingMode >= 0 && NoteRecordingMode <= 2)
    s.Text(NoteRecordingMode == 2 ? "Step Size" : "Quantise", UiRect{6, top + 52, 70, top + 66},
           TextLeft | TextSingleLine | TextVCentre, UiFont::Small, GetTextColour(v.mode));
  // Going back is offered only from page 1 on; the button for the next page is drawn on any page.
  if (v.page > 0) DrawTextButton(s, UiRect{left - 23, top + 52, left - 5, top + 66}, v.pressedControl == 17, 0, "<", 0, v.mode);
  else s.FillRect(UiRect{left - 23, top + 52, left - 4, top + 67}, ElementColour(ElementBrush::Background));
  DrawTextButton(s, UiRect{v.gridLeft + v.gridWidth + 5, top + 52, v.gridLeft + v.gridWidth + 23, top + 66},
                 v.pressedControl == 18, 0, ">", 0, v.mode);
}
