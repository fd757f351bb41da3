// The bar grid of the arrangement: what each track does in each bar, the bar-number header with
// its markers and the play-position marker. The painters draw on a drawing surface; the song
// window's Windows side hands them the window's.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

// ---- Paint state --------------------------------------------------------------------------------
extern int16_t WindowPaintActive;   // the paint pass runs: painters skip what lies outside x range
extern int16_t PaintClipLeft, PaintClipRight;
extern int16_t GridPaintBusy;       // rows are being painted (the overview waits)
extern int16_t PlayMarkerColumn;    // screen column of the drawn play marker, -1 none
extern int16_t PlayMarkerForce;     // redraw the marker even when its bar did not change
extern int16_t ClickedStripBar;     // the bar a click in the bookmark strip made current, -1 none
extern int16_t HeaderOrigin;        // the first visible bar when the bar header was last drawn
struct GridOriginState {
  int16_t bar;
  int16_t track;
};
extern GridOriginState GridOrigin;  // the view when the grid was last drawn in full
// Cells the grid painters drew since the counter was last cleared (tests and benchmarks read it).
extern int32_t GridCellsPainted;

// Fixed colours of the grid.
constexpr ColourValue EffectGreen = Rgb(0, 172, 0);
constexpr ColourValue StopRed = Rgb(255, 64, 64);
constexpr ColourValue SequenceBlue = Rgb(112, 112, 192);
constexpr ColourValue AutomationPurple = Rgb(192, 120, 192);
constexpr ColourValue GateRed = Rgb(255, 32, 32);

// The height in pixels of an effect value's level bar.
int EffectLevelBarHeight(int code, int large);
// The colour of a bar's marker in the header, NoColour without one.
ColourValue BarMarkerColour(int bar);
// The cell painted in a paint pass lies inside the paint rectangle's x range.
bool InsidePaintColumns(int left, int right);

void DrawGridCell(DrawSurface& s, int bar, int track);
void DrawTrackBarBackground(DrawSurface& s, int track);
void FillBarSpan(DrawSurface& s, int track, int fromColumn, int toColumn);
// After a scroll: repaints the cells whose look changed (every visible cell with full).
void RedrawGrid(DrawSurface& s, int full);
void RedrawBarRange(DrawSurface& s, int first, int last);
void DrawBarSelection(DrawSurface& s, int scrolled);
void DrawBarNumberCell(DrawSurface& s, int bar, int selected);
void DrawBarHeaderCell(DrawSurface& s, int bar, int playMarker);
void DrawPlayPositionMarker(DrawSurface& s, int bar);
void DrawCrossIcon(DrawSurface& s, int x, int y, int style);
// The green octagon with a white tick (style 1; 0 grey, 2 one pixel larger).
void DrawTickIcon(DrawSurface& s, int x, int y, int style);
