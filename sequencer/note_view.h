// The note window's view: its state, its geometry (pages, columns, rows and the point under the
// mouse), the per-cell cache of what each grid cell shows with the painters that use it, and the
// mouse edits of notes and levels. All of it is plain code over the song model; the window's
// Windows side (note_window_win.cpp) hands it the window's drawing surface and its messages.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

constexpr int NoteViewMaxColumns = 128;  // 32 steps x 4 bars across
constexpr int NoteLookEmpty = 1, NoteLookStart = 2, NoteLookBeatDot = 3, NoteLookShaded = 5,
              NoteLookBody = 6, NoteLookEndMark = 7, NoteLookCursor = 8, NoteLookRepaint = 253;

struct NoteWindowStateRecord {
  int16_t mode;           // 0 notes, 1 pattern steps, 2 bar levels; also the colour element
  int16_t keyStripWidth;  // 32 in mode 0, else 0
  int16_t large;          // the tall layout of mode 0
  int16_t largeWanted;    // its preference
  int16_t largeBarsAcross;
  int16_t gridLeft, gridTop, gridWidth, gridHeight;
  int16_t barsAcross;
  int16_t columns;      // steps per bar (modes 0 and 1) or 32 bars (mode 2)
  int16_t scrollRange;  // columns a page holds (mode 2: bars)
  int16_t page;
  int16_t firstColumn;
  int16_t keysShown, lowestKey, rowHeight;
  int32_t selFirst, selLast;  // time selection in page columns, -1 none
  int16_t selByColumns, selByBars;
  int16_t keyLow, keyHigh;     // key selection, -1 none
  int16_t rulerDrag, barDrag, keyDrag;
  int32_t dragAnchor;          // the selection end that stays while a strip is dragged
  int16_t levelDrag;
  int16_t lastX, lastY;        // the last point of a level drag
  int16_t pressedControl;
  int16_t editsThisPress;
  int16_t buttonDown;
  int16_t hoveredKey;
  int16_t followed;
  int16_t soundingKey;         // key + 1 sounding from the key strip, 0 none
  int16_t pendingLevelChange;  // track + 1 whose levels were drawn during the press
  int16_t noteStepsOnly;
  int16_t relaying;
  int16_t pressedWhileAuditioned;  // the press came while this track was being auditioned
  int16_t menuNote;                // note made on a simple trigger track whose length menu the
  int16_t menuX, menuY;            // release opens (-1 none), and the press point
  uint8_t heldKeys[73];
};
extern NoteWindowStateRecord NoteView;

// What each grid cell was last painted with, and the bar-strip and overview cells to repaint.
extern uint8_t NoteCellCache[73][NoteViewMaxColumns];
extern int16_t NoteLevelCache[NoteViewMaxColumns];
extern uint8_t NoteBarCellDirty[16];
// Cells and level columns painted since the counter was last cleared (tests and benchmarks).
extern int32_t NoteCellsPainted;

// ---- State and layout ------------------------------------------------------------------------
// Sets the mode, the strips, the grid's place and size and the columns for a track and an open
// kind (0 and 1 notes, 2 pattern steps, 3 bar levels); chooses the rows; empties page,
// selections and drags. wide: the desktop allows the large layout.
void LayNoteView(int16_t track, int openKind, bool wide);
// Re-lays the grid size after a layout or zoom change (keeps page and rows).
void SetNoteViewGridSize();
// The outer size of the window (without the system caption's extra height).
void NoteWindowOuterSize(int* width, int* height);
// Steps per bar of a track in the note window: 24 on a triplet grid, else 32.
int NoteViewStepsPerBar(int16_t track);
// Ticks per column in mode 1 (384 / the pattern resolution).
int NoteViewTicksPerColumn();
int NoteColumnWidth();
int VisibleNoteColumns();
// The caption of the window.
void FormatNoteWindowCaption(int16_t track, char* out, int size);

// ---- Paging and scrolling --------------------------------------------------------------------
int32_t NoteViewPageStart();
int16_t SequenceBarAtSongBar(int16_t track, int songBar);
void FitNoteKeyRange(int16_t track, int chooseSize);
void SetNoteKeysShown(int shown, int old);
// Scrolls by columns and keys; true when the view changed (then it was repainted).
bool ScrollNoteView(int columns, int keys);
void ScrollNoteKeys(int keys);
void ScrollNoteViewRight();
void ScrollNoteViewLeft();
// Page left (-1) or right (+1); true when the page changed.
bool TurnNotePage(int by);
// The last page 16-bit note positions reach.
int LastNotePage();
void ShowBarInNoteWindow(int bar, int explicitRequest);
void ResumeNoteWindowFollow();

// ---- Hit-testing -----------------------------------------------------------------------------
// The grid cell under a point: its page column and key; false outside the grid.
bool NoteCellAtPoint(int x, int y, int* column, int* key);
// The level of a point of modes 1 and 2 (y from the grid top): 127 at the top, -1 below.
int NoteLevelAtY(int y);
int KeyAtPoint(int x, int y);
int NoteWindowControlAtPoint(int x, int y);
// The bar of the page under a point of the bar strip or the overview (0..15).
int NoteBarAtPoint(int x);
// Whether x lies over the 16 cells of the bar strip and the overview (the page buttons beside
// them are not cells).
bool InNoteBarCells(int x);

// ---- Painting --------------------------------------------------------------------------------
// The looks of the visible cells as the page's notes call for them (row 0 at the top).
void ComputeNoteCellLooks(uint8_t looks[73][NoteViewMaxColumns]);
// kind 1 full repaint, 0 changed cells, 2 changed cells and dirty bar-strip and overview cells.
void DrawNoteGrid(DrawSurface& s, int kind);
void DrawNoteKeys(DrawSurface& s, int kind);
void DrawNoteRulers(DrawSurface& s);
void DrawNoteWindowPanel(DrawSurface& s);
// The panel row of modes 1 and 2 (the mode-0 panel hands over to it).
void DrawStepModePanel(DrawSurface& s);
void ResetNoteViewCache();
// The name of a key: form 1 with the octave at C keys, form 2 always, 0 never.
void FormatNoteName(int key, char* out, int size, int form);
bool IsBlackKey(int key);

// ---- Mouse editing ---------------------------------------------------------------------------
// A left press (drag 0) or a drag (drag 1) over the grid, the level area or the panel.
void NoteWindowMouseEdit(int x, int y, int drag, int afterPopup);
// Opens the note-length menu for a note of a simple trigger track at a point of the window (the
// menu's choice sets that note's length and the length of new notes, SetNoteLengthChoice).
void OpenNoteWindowMenu(int note, int x, int y);
// kind 1 press, 2 right click, 0 drag: key strip, ruler, bar strip, overview, right clicks of
// modes 1 and 2.
void NoteWindowSelect(int x, int y, int kind);
// Restores a shortened note at its end mark (both buttons) or cuts a note at a body step (right
// button); 1 when a note changed.
int CutNoteAtStep(int16_t track, int position, int key, int rightButton);
// Mode 1: the owner track has a note starting on the owner step that the column of the page
// shown falls on (where levels are drawn while note-steps-only is on).
bool IsOwnerNoteStep(int column);
// The release of the left button: pending level changes, the pressed panel control.
void NoteWindowRelease();
// A right click over the grid of mode 0 or elsewhere.
void NoteWindowRightClick(int x, int y);
void ClearNoteSelection();
// The note of a key that starts at the note window's step cursor (a one-column time selection
// without a key selection), as its index + 1; 0 when there is none or no cursor. The cursor's
// position is the same whether the song plays or not.
int NoteAtCursor(int key, int whilePlaying);

// ---- What the view asks of its window (note_window_win.cpp, natively note_view_posix.cpp) ----
// Repaints the grid with a kind, or the whole window (kind -1).
void RepaintNoteView(int kind);
// Updates the scroll bars from the view.
void UpdateNoteScrollBars();
