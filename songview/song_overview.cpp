// The song overview's cells: what each cell shows, the cache that keeps a repaint to the cells
// whose look or colour changed, the frame of the arrangement's visible part, and the moves of the
// view that a click or a scroll asks for. Drawing goes through the drawing surface, so the
// decisions are plain code; the window side only hands in its surface.
#include "songview/song_overview.h"

#include <algorithm>
#include <cstdio>

#include "base/preferences.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/navigators.h"
#include "songview/song_view.h"
#include "browser/file_browser.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "ui/option_bar.h"
#include "ui/palette.h"

// Null while the overview is closed; most entry points below test it first.
WindowHandle OverviewWindow = nullptr;
WindowHandle OverviewHScroll = nullptr, OverviewVScroll = nullptr;
int OverviewCellSize = 8;
int OverviewRows = 0, OverviewColumns = 0;
// Top track and left bar of the overview. They are separate from the arrangement's own first
// visible track and bar.
int16_t OverviewFirstTrack = 0;
int16_t OverviewFirstBar = 0;
// One entry per cell, at row * OverviewColumns + column. The look is a code for what was drawn
// last, with 255 for a cell that must be drawn; the colour entry is 1 when the track has no colour
// of its own.
std::vector<uint8_t> OverviewLook, OverviewColourCache;
int32_t OverviewCellsDrawn = 0;

namespace {

constexpr int kTrackWindow = 11;
constexpr int kMainWindowElement = 14;
constexpr ColourValue kEffectGreen = Rgb(0, 172, 0);
constexpr ColourValue kStopRed = Rgb(255, 64, 64);
constexpr ColourValue kNoteBlue = Rgb(112, 112, 192);
constexpr ColourValue kAutomationPurple = Rgb(192, 120, 192);

bool BarSelectionExists() { return SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar; }

// While a row is being edited live, its cells replace the stored grid for that track, so the
// overview shows the edit. Bars outside the grid or the row's capacity read as 0.
int OverviewCellValue(int bar, int t) {
  if (LiveEditRow.cells && LiveEditRow.track == t) {
    if (bar < 0 || bar >= SongHead.BarCount || bar >= LiveEditRow.capacity) return 0;
    return LiveEditRow.cells[bar];
  }
  return GetGridCell(bar, t);
}

ColourValue OverviewOwnColour(int t) {
  const TrackRecord& r = Track(t);
  return r.OwnColour ? static_cast<ColourValue>(r.Colour) & 0xFFFFFF : NoColour;
}

// The view mark of a cell: 1 inside the arrangement's visible area, 8 there but outside the bar
// selection, 0 outside.
int ViewMark(int t, int bar, bool rowVisible) {
  if (!rowVisible || bar < FirstVisibleBar || bar >= FirstVisibleBar + VisibleBars) return 0;
  // With bars 10 to 29 in view and 12 to 15 selected, bar 11 gives 8, bar 12 gives 1 and bar 30
  // gives 0.
  if (BarSelectionExists() && (bar < SelectionFirstBar || bar > SelectionLastBar)) return 8;
  (void)t;
  return 1;
}

// Draws one cell of track t (row visible in the arrangement or not) at bar w.
bool DrawCell(DrawSurface& s, int column, int row, int t, bool rowVisible) {
  const int c = OverviewCellSize;
  const size_t at = static_cast<size_t>(row) * OverviewColumns + column;
  const int w = OverviewFirstBar + column;
  const bool valid = TrackTable && t >= 0 && t < SongHead.TrackCount;
  const ColourValue own = valid ? OverviewOwnColour(t) : NoColour;
  const uint8_t colourByte = own == NoColour ? 1 : static_cast<uint8_t>(own & 255);
  const bool colourSame = OverviewColourCache[at] == colourByte;
  OverviewColourCache[at] = colourByte;
  const int mark = valid ? ViewMark(t, w, rowVisible) : 0;
  const int x0 = column * c, y0 = row * c, x1 = (column + 1) * c, y1 = (row + 1) * c;
  const bool used = valid && IsTrackUsed(t);
  const TrackRecord* r = valid ? &Track(t) : nullptr;

  if (used && r->Kind == 4) {
    // Section tracks get the looks 6, 7 and 14, from the marks 0, 1 and 8.
    const uint8_t look = static_cast<uint8_t>(mark + 6);
    if (look == OverviewLook[at] && colourSame) return false;
    OverviewLook[at] = look;
    ++OverviewCellsDrawn;
    s.FillRect(UiRect{x0, y0, x1, y1}, ElementBrushColour(kMainWindowElement, ElementBrush::Background));
    const int v = w < SongHead.BarCount ? OverviewCellValue(w, t) : 0;
    // The section's own colour shows where its cell is empty or beyond the song; a bar with a
    // value is drawn grey.
    const ColourValue band = own != NoColour && (w >= SongHead.BarCount || v == 0) ? own : SystemColour(SysColourGreyText);
    // The band runs two pixels into the next column so that it looks unbroken, and is clipped at
    // the right edge.
    const int right = column == OverviewColumns - 1 ? x1 : x1 + 2;
    s.FillRect(UiRect{x0, y0 + 1, std::min(right, OverviewColumns * c), y1}, band);
    return true;
  }
  int v = 0;
  // The grid's last bar is treated as empty here.
  if (used && w < SongHead.BarCount - 1) v = OverviewCellValue(w, t);
  const bool empty = v == 0;
  const bool disabled = used && !r->Enabled;
  uint8_t look;
  if (empty) look = static_cast<uint8_t>(mark);
  else if (r->Kind >= 3) look = 255;
  else look = static_cast<uint8_t>(mark + (v == 1 ? 2 : v == -2 ? 8 : 4) + (disabled ? 8 : 0));
  if (look != 255 && look == OverviewLook[at] && colourSame) return false;
  OverviewLook[at] = look;
  ++OverviewCellsDrawn;
  // The first column and row leave their outer pixel line free, where the outer frame runs.
  s.FillRect(UiRect{column == 0 ? x0 + 1 : x0, row == 0 ? y0 + 1 : y0, x1, y1},
             ElementBrushColour(kMainWindowElement, ElementBrush::Background));
  // Starting one pixel in leaves the background visible as lines between the cells.
  if (mark == 1) s.FillRect(UiRect{x0 + 1, y0 + 1, x1, y1}, ElementBrushColour(kTrackWindow, ElementBrush::Grid));
  else if (mark == 8) s.FillRect(UiRect{x0 + 1, y0 + 1, x1, y1}, ElementBrushColour(kTrackWindow, ElementBrush::InactiveGrid));
  if (empty) return true;

  const ColourValue blend = ElementBrushColour(kTrackWindow, ElementBrush::Blend);
  const UiRect whole{x0 + 1, y0 + 1, x1 + 1, y1 + 1};
  const int16_t t16 = static_cast<int16_t>(t);
  const bool kindThree = IsAutomationKindThreeTrack(t16);
  if (r->Kind == 3 && !kindThree) {
    if (IsBarGateEffectTrack(t16)) {
      if (v > 0) s.FillRect(whole, disabled ? blend : kEffectGreen);
    } else if (v == 127) {
      s.FillRect(whole, disabled ? blend : kStopRed);
    } else {
      // Draws the value as a bar growing from the bottom of the cell. At cell size 8 a step is 128
      // / 7 = 18, so 128 gives a top of y1 - 1, 200 gives y1 - 5 and 255 gives y1 - 8, the full
      // height.
      const int step = std::max(1, 128 / std::max(1, c - 1));
      const int top = y1 - (v - 128) / step - 1;
      s.FillRect(UiRect{x0 + 1, top, x1 + 1, y1 + 1}, disabled ? blend : own != NoColour ? own : kEffectGreen);
    }
    return true;
  }
  ColourValue brush;
  // The order matters: a disabled track hides the other colours, and the value -2 wins over the
  // track's own colour.
  if (disabled) brush = blend;
  else if (v == -2) brush = kStopRed;
  else if (own != NoColour) brush = own;
  else if (IsProgramAutomationTrack(t16) || kindThree) brush = kAutomationPurple;
  else if (r->Kind == 6) brush = kStopRed;
  else brush = kNoteBlue;
  const bool numbered = kindThree || IsBarGateEffectTrack(t16);
  // These cells are filled whole. Other values get a lower band, at size 8 the pixel rows 3 to 6
  // of the cell.
  if (numbered || v == 1 || v == -2) s.FillRect(whole, brush);
  else if (c == 8) s.FillRect(UiRect{x0 + 1, row * 8 + 3, x1 + 1, row * 8 + 7}, brush);
  else s.FillRect(UiRect{x0 + 1, y0 + 2, x1 + 1, y1}, brush);
  return true;
}

}  // namespace

int OverviewCellSizeFor(int zoom) {
  static const int kSizes[4] = {8, 6, 4, 3};
  // Zoom steps outside 0 to 3 fall back to the largest cell.
  return zoom >= 0 && zoom < 4 ? kSizes[zoom] : 8;
}

// Sets the cell counts from the client size and resets both caches to match, so the next paint
// draws each cell. A width of 420 at cell size 8 gives 400 / 8 - 1 = 49 columns.
void ComputeOverviewScale(int width, int height) {
  OverviewCellSize = OverviewCellSizeFor(ZoomScale);
  const int c = OverviewCellSize;
  OverviewRows = std::clamp((height - 20) / c - 1, 0, 998);
  OverviewColumns = std::max(0, (width - 20) / c - 1);
  const size_t n = static_cast<size_t>(OverviewRows) * OverviewColumns;
  OverviewLook.assign(n, 255);
  OverviewColourCache.assign(n, 1);
}

// Scrolls the overview just far enough to contain the arrangement's visible part. The bottom and
// right edges are handled first and the top and left last, so if the part is larger than the
// overview, its top left corner stays in sight.
void FollowViewInOverview() {
  const int rows = OverviewRows, cols = OverviewColumns;
  const int lastTrack = TrackAtShownRow(ShownRows > 0 ? ShownRows - 1 : 0, FirstVisibleTrack);
  if (rows > 0 && CountShownTracks(lastTrack, OverviewFirstTrack) >= rows) {
    // Back rows - 1 shown tracks from the last visible one.
    int t = lastTrack;
    // Hidden tracks don't count as steps. With 10 rows this goes back 9 shown tracks, which puts
    // the last visible track on the bottom row.
    for (int n = rows - 1; n > 0 && t > 0;) {
      --t;
      if (IsTrackShown(t)) --n;
    }
    OverviewFirstTrack = static_cast<int16_t>(t);
  }
  // With 40 columns from bar 0 and bars 30 to 49 in view, the overview moves to bar 10.
  if (OverviewFirstBar + cols < FirstVisibleBar + VisibleBars)
    OverviewFirstBar = static_cast<int16_t>(FirstVisibleBar + VisibleBars - cols);
  if (FirstVisibleTrack < OverviewFirstTrack) OverviewFirstTrack = FirstVisibleTrack;
  if (FirstVisibleBar < OverviewFirstBar) OverviewFirstBar = FirstVisibleBar;
  OverviewFirstTrack = static_cast<int16_t>(std::clamp<int>(OverviewFirstTrack, 0, std::max(0, 999 - rows)));
  OverviewFirstBar = static_cast<int16_t>(std::max<int>(OverviewFirstBar, 0));
}

bool DrawOverviewCell(DrawSurface& s, int column, int row) {
  if (column < 0 || row < 0 || column >= OverviewColumns || row >= OverviewRows) return false;
  const int t = TrackAtShownRow(row, OverviewFirstTrack);
  return DrawCell(s, column, row, t, t >= 0 && IsTrackRowVisible(t));
}

// Draws the outer frame and the frame around the arrangement's visible part, both without filling.
// Cells paint over these lines, so this has to come after them.
void DrawOverviewFrame(DrawSurface& s) {
  const int c = OverviewCellSize;
  const int w = OverviewColumns * c, h = OverviewRows * c;
  const ColourValue grey = Rgb(128, 128, 128);
  s.Rectangle(UiRect{0, 0, w + 1, h + 1}, grey, NoColour);
  const int left = (FirstVisibleBar - OverviewFirstBar) * c;
  const int right = (FirstVisibleBar + VisibleBars - OverviewFirstBar) * c + 1;
  int top, bottom;
  if (FirstVisibleTrack >= OverviewFirstTrack) top = CountShownTracks(FirstVisibleTrack, OverviewFirstTrack) * c;
  else top = -CountShownTracks(OverviewFirstTrack, FirstVisibleTrack) * c;
  bottom = top + ShownRows * c + 1;
  if (right <= 0 || left >= w + 1 || bottom <= 0 || top >= h + 1) return;
  s.Rectangle(UiRect{std::max(left, 0), std::max(top, 0), std::min(right, w + 1), std::min(bottom, h + 1)}, grey,
              NoColour);
}

void PaintOverviewCells(DrawSurface& s, bool full) {
  // Before the first layout, or when the size and the cache disagree, nothing is drawn, since
  // DrawCell would index outside the cache.
  if (OverviewLook.size() != static_cast<size_t>(OverviewRows) * OverviewColumns) return;
  if (full) {
    // The background lies under every cell; cells that show nothing more are then left alone.
    std::fill(OverviewLook.begin(), OverviewLook.end(), 0);
    // Look 0 means an empty cell out of view, and this fill makes the screen agree with the zeros
    // just stored.
    s.FillRect(UiRect{0, 0, OverviewColumns * OverviewCellSize, OverviewRows * OverviewCellSize},
               ElementBrushColour(kMainWindowElement, ElementBrush::Background));
  }
  // Row by row, the track of each row found by stepping from the one above.
  int t = OverviewFirstTrack;
  for (int row = 0; row < OverviewRows; ++row) {
    // Moves one shown track down, which avoids counting from the top again for each row.
    if (row > 0) t = TrackAtShownRow(1, t);
    s.YieldToEngine();
    const bool rowVisible = t >= 0 && IsTrackRowVisible(t);
    for (int col = 0; col < OverviewColumns; ++col) DrawCell(s, col, row, t, rowVisible);
  }
  DrawOverviewFrame(s);
}

// Centres the arrangement's view on the clicked cell; a click outside the cells returns false. At
// cell size 8, x = 161 is column 20, and with 20 visible bars and the overview at bar 0 the view
// starts at bar 10. It sets just the two view positions, so repainting is up to the caller.
bool JumpFromOverview(int x, int y) {
  const int c = OverviewCellSize;
  if (c <= 0 || x < 0 || y < 0 || x >= OverviewColumns * c || y >= OverviewRows * c) return false;
  int track = TrackAtShownRow((y - 1) / c - ShownRows / 2, OverviewFirstTrack);
  track = std::max(track, 0);
  if (track + ShownRows > 999) track = 999 - ShownRows;
  int bar = (x - 1) / c - VisibleBars / 2 + OverviewFirstBar;
  bar = std::max(bar, 0);
  FirstVisibleTrack = static_cast<int16_t>(std::max(track, 0));
  FirstVisibleBar = static_cast<int16_t>(bar);
  return true;
}

bool ScrollOverviewBy(int bars, int rows) {
  // A purely sideways scroll is refused when the whole song fits.
  if (rows == 0 && bars != 0 && OverviewColumns >= SongHead.BarCount) return false;
  int t = OverviewFirstTrack;
  // rows counts shown tracks in both directions, so hidden ones are skipped and a scroll moves by
  // visible lines.
  for (; rows > 0 && t < 998; --rows) t = TrackAtShownRow(1, t);
  for (; rows < 0 && t > 0; ++rows) {
    --t;
    while (t > 0 && !IsTrackShown(t)) --t;
  }
  OverviewFirstTrack = static_cast<int16_t>(std::clamp(t, 0, std::max(0, 999 - OverviewRows)));
  OverviewFirstBar = static_cast<int16_t>(std::max(OverviewFirstBar + bars, 0));
  return true;
}

// Writes the name of the track at height y. With a usable buffer the result is terminated, and it
// is empty when no used track lies there.
void OverviewSectionName(int y, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (OverviewCellSize <= 0 || y < 0) return;
  const int t = TrackAtShownRow(y / OverviewCellSize, OverviewFirstTrack);
  if (!TrackTable || t < 0 || t >= SongHead.TrackCount || !IsTrackUsed(t)) return;
  const TrackRecord& r = Track(t);
  char label[TrackLabelSize];
  if (r.Kind == 4) {
    // A section without a file name is called by its number counted from 1, so track index 4 gives
    // "Track 5 Section".
    if (r.FileName[0]) std::snprintf(out, size, "%s", r.FileName);
    else std::snprintf(out, size, "Track %d Section", t + 1);
  } else if (IsNoteTrack(t)) {
    GetTrackDisplayName(t, label, 0);
    std::snprintf(out, size, "%s", label);
  } else {
    GetTrackStripLabel(t, label);
    std::snprintf(out, size, "%s", label);
  }
}

// Repaints one cell after an edit, if it lies in the overview. The row is the number of shown
// tracks between the top track and this one.
void UpdateOverviewCell(int track, int bar) {
  if (GridPaintBusy || !OverviewWindow) return;
  if (track < OverviewFirstTrack || !IsTrackShown(track)) return;
  const int row = CountShownTracks(track, OverviewFirstTrack);
  const int column = bar - OverviewFirstBar;
  if (row < 0 || row >= OverviewRows || column < 0 || column >= OverviewColumns) return;
  DrawSurface* s = OverviewSurface();
  if (!s) return;
  // The frame may run through the painted cell, so it is redrawn, but not when the cell was
  // skipped as unchanged.
  if (DrawCell(*s, column, row, track, IsTrackRowVisible(track))) DrawOverviewFrame(*s);
  ReleaseOverviewSurface(s);
}

void PaintOverviewNow(bool full) {
  DrawSurface* s = OverviewSurface();
  if (!s) return;
  PaintOverviewCells(*s, full);
  ReleaseOverviewSurface(s);
}

// The overview takes the rows that the lower pane leaves to it. With 30 rows above the panes, a
// pane height of 20 rows and a row height of 20, the height is 10 * 20 - 34 = 166; too little room
// gives 0.
void OverviewWindowPlace(int* x, int* y, int* width, int* height) {
  const int rows = LowerPaneHeight(PaneOverview);
  const int rh = SongSettings.RowHeight;
  *x = 6;
  *y = rh * rows + HeaderTop + 75;
  *width = VisibleBars * SongSettings.BarWidth + GridLeft + 23;
  *height = std::max((RowsAbovePanes - rows) * rh - 34, 0);
}

void PlaceOverviewWindow() {
  if (!OverviewWindow) return;
  int x, y, width, height;
  OverviewWindowPlace(&x, &y, &width, &height);
  MoveOverviewWindow(x, y, width, height);
}

// Closes an open overview. Otherwise it clears the lower area first, and gives up if the keyboard
// window doesn't close.
void ToggleSongOverview() {
  if (OverviewWindow) {
    CloseSongOverview();
    return;
  }
  if (!CloseKeyboardWindow(1)) return;
  CloseBrowserPanes();
  CloseWaveEditor();
  int x, y, width, height;
  OverviewWindowPlace(&x, &y, &width, &height);
  CreateOverviewWindow(x, y, width, height);
  if (!OverviewWindow) return;
  OpenLowerPane = PaneOverview;
  OptionBar.overviewZoom = ZoomScale;
  // While this count is raised, single-cell updates and following the view are held off, since the
  // layout is still changing. The steps after it place the view and paint the finished state.
  ++GridPaintBusy;
  RelayoutOverview();
  LayoutMainWindow(1);
  --GridPaintBusy;
  FollowViewInOverview();
  SetOverviewScrollBars();
  PaintOverviewNow(true);
}

void CloseSongOverview() {
  if (!OverviewWindow) return;
  DestroyOverviewWindow();
  // Cleared before the layout call below, so that functions testing the handle already see the
  // overview as closed.
  OverviewWindow = nullptr;
  OverviewLook.clear();
  OverviewColourCache.clear();
  OverviewRows = OverviewColumns = 0;
  // The pane is given up only if the overview still holds it.
  if (OpenLowerPane == PaneOverview) OpenLowerPane = PaneNone;
  LayoutMainWindow(1);
  CloseNavigators(-1);
}

void RelayoutOverview() {
  if (!OverviewWindow) return;
  int w = 0, h = 0;
  OverviewClientSize(&w, &h);
  // The cell counts must be known before the scroll bars are placed and given their ranges.
  ComputeOverviewScale(w, h);
  PlaceOverviewScrollBars();
  SetOverviewScrollBars();
}

void StepOverviewZoom() {
  // The mask wraps step 3 back to 0, so the cell sizes run 8, 6, 4, 3 and then 8 again.
  ZoomScale = static_cast<int16_t>((ZoomScale + 1) & 3);
  OptionBar.overviewZoom = ZoomScale;
  RelayoutOverview();
  FollowViewInOverview();
  SetOverviewScrollBars();
  PaintOverviewNow(true);
}

void UpdateOverviewScrollRanges() {
  if (OverviewWindow) SetOverviewScrollBars();
}

// During a busy grid paint the changed cells are still drawn, but the overview keeps its position
// and the navigators aren't refilled.
void RefreshOverviewAndNavigators() {
  if (OverviewWindow) {
    if (!GridPaintBusy) FollowViewInOverview();
    PaintOverviewNow(false);
  }
  if (!GridPaintBusy) RefillNavigators();
}
