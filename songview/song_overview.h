// The song overview: the whole arrangement in small cells, a few pixels per track and bar, with a
// frame around the part the arrangement view shows. A cache of what each cell shows lets a repaint
// draw only the cells that changed. The window ("QXZOOM") lives in song_overview_win.cpp; this
// side decides what is drawn and where the view goes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/app_state.h"
#include "ui/draw_surface.h"

extern WindowHandle OverviewWindow;   // 0 when closed
extern WindowHandle OverviewHScroll, OverviewVScroll;
extern int OverviewCellSize;          // pixels per cell, from ZoomScale
extern int OverviewRows, OverviewColumns;
extern int16_t OverviewFirstTrack;    // track in the top cell row
extern int16_t OverviewFirstBar;      // bar in the first cell column
// Per cell (row x columns + column): what it shows now (0 forces a repaint) and the low byte of
// its track's own colour (1 for none).
extern std::vector<uint8_t> OverviewLook, OverviewColourCache;
// Cells drawn since the counter was last cleared (tests and the benchmark read it).
extern int32_t OverviewCellsDrawn;

// The cell size of a zoom step 0..3: 8, 6, 4 or 3 pixels.
int OverviewCellSizeFor(int zoom);
// Cell size, rows and columns for a window of that size; fresh caches. The scroll bars are
// placed by the window side.
void ComputeOverviewScale(int width, int height);
// Moves the overview so that the arrangement's visible part lies inside it.
void FollowViewInOverview();
// Draws one cell when its look or colour changed; true when it was drawn.
bool DrawOverviewCell(DrawSurface& s, int column, int row);
// The grey frame around the cells and the frame of the arrangement's visible part.
void DrawOverviewFrame(DrawSurface& s);
// Every cell through the cache (full: all looks reset first, as a paint message wants).
void PaintOverviewCells(DrawSurface& s, bool full);
// The view moves so that the clicked cell lies in the middle of the arrangement; false when the
// point lies outside the cells.
bool JumpFromOverview(int x, int y);
// Scrolls the overview by bars and shown rows; false when nothing is to be done.
bool ScrollOverviewBy(int bars, int rows);
// The tooltip text of the row under the mouse (empty for none).
void OverviewSectionName(int y, char* out, int size);
// A grid painter painted this cell: the overview draws it too.
void UpdateOverviewCell(int track, int bar);
// Draws the overview's cells now (the window's surface; natively the main surface).
void PaintOverviewNow(bool full);

// ---- Window side -------------------------------------------------------------------------------
// The overview window's drawing surface while it is open (natively a surface tests set), null
// when closed; each one taken is given back.
DrawSurface* OverviewSurface();
void ReleaseOverviewSurface(DrawSurface* s);
// Creates the "QXZOOM" child window and its two scroll bars at a place and size (natively a
// stand-in handle); destroys them.
void CreateOverviewWindow(int x, int y, int width, int height);
void DestroyOverviewWindow();
void MoveOverviewWindow(int x, int y, int width, int height);
// Where the overview stands for the open split: (6, below the rows), as wide as the grid.
void OverviewWindowPlace(int* x, int* y, int* width, int* height);
// Moves the open window there (after the split moved).
void PlaceOverviewWindow();
// The window's client size.
void OverviewClientSize(int* width, int* height);
// Places the scroll bars for the cell area and sets their ranges and positions (rows above 998
// hide the vertical one).
void PlaceOverviewScrollBars();
void SetOverviewScrollBars();

// Opens the overview, or closes it when open.
void ToggleSongOverview();
// After the split moved or the zoom changed.
void RelayoutOverview();
// The zoom steps 0, 1, 2, 3, 0 ...; the overview is laid out again and follows the view.
void StepOverviewZoom();
// CloseSongOverview, UpdateOverviewScrollRanges and RefreshOverviewAndNavigators are declared
// with the arrangement view (songview/song_view.h).
// Natively the overview has no window: tests set the surface it draws on and the size it has.
extern DrawSurface* NativeOverviewSurface;
extern int NativeOverviewWidth, NativeOverviewHeight;
