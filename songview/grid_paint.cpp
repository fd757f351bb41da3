/*
 * Paints the cells of the arrangement's bar grid and the header strip above them. RedrawGrid
 * compares the view with the one kept in GridOrigin and repaints the cells that would look
 * different, while RedrawBarRange repaints the bars a selection change touches; both go through
 * DrawGridCell. During a paint pass DrawGridCell leaves out the background, so
 * DrawTrackBarBackground has to run for the row first. The header runs from DrawBarSelection
 * through DrawBarNumberCell to the bar's marker or the play marker. PlayMarkerColumn, HeaderOrigin
 * and GridOrigin record what is on the screen and must change together with the drawing.
 */
#include "songview/grid_paint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/preferences.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/song_overview.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/value_edit.h"

int16_t WindowPaintActive = 0;
int16_t PaintClipLeft = 0, PaintClipRight = 0;
int16_t GridPaintBusy = 0;
// Starts at -1 so that the first marker drawn finds no old one to erase.
int16_t PlayMarkerColumn = -1;
int16_t PlayMarkerForce = 0;
int16_t ClickedStripBar = -1;
int16_t HeaderOrigin = 0;
GridOriginState GridOrigin = {0, 0};
int32_t GridCellsPainted = 0;

namespace {

constexpr int kBarWindow = 12;
constexpr int kMainWindow = 14;

int Bw() { return SongSettings.BarWidth; }
int Hh() { return SongSettings.BarHeaderHeight; }

bool HasSelection() { return SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar; }

ColourValue Brush(ElementBrush b) { return ElementBrushColour(kBarWindow, b); }

// A Kind 4 row shows its output numbers only when there are at least two outputs to choose from;
// with fewer its cells are not drawn.
bool SectionWithOutputs(int t) { return Track(t).Kind == 4 && SongSettings.AudioOutputCount >= 2; }

// Only the low 24 bits of Colour are used. NoColour tells the callers to fall back on the colour
// of the track's kind.
ColourValue OwnColour(int t) {
  const TrackRecord& r = Track(t);
  return r.OwnColour ? static_cast<ColourValue>(r.Colour) & 0xFFFFFF : NoColour;
}

// The brush of a cell's background by the bar selection.
ColourValue CellBackground(int t, int bar) {
  if (!HasSelection()) return Brush(ElementBrush::Grid);
  if (bar < SelectionFirstBar || bar > SelectionLastBar) return Brush(ElementBrush::InactiveGrid);
  // A track that is not selected keeps the plain grid brush inside the selected bars, so the
  // highlight marks just the tracks concerned.
  if (SelectedTracksOnly && IsTrackSelected(t)) return Brush(ElementBrush::Highlight);
  return Brush(ElementBrush::Grid);
}

int CellValue(int bar, int t) {
  // The row being edited is read from LiveEditRow, so the painters show the edit instead of the
  // stored cells. Its buffer may be shorter than the song, hence the extra test against capacity.
  if (LiveEditRow.cells && LiveEditRow.track == t) {
    if (bar < 0 || bar >= SongHead.BarCount || bar >= LiveEditRow.capacity) return 0;
    return LiveEditRow.cells[bar];
  }
  return GetGridCell(bar, t);
}

bool Audible(int t) { return IsTrackAudible(static_cast<int16_t>(t), -1); }

void CentredNumber(DrawSurface& s, int value, const UiRect& r, ColourValue colour, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  s.Text(text, r, TextCentre | TextSingleLine | TextNoPrefix, UiFont::Small, colour);
}

}  // namespace

// The lower limits keep the bar at least 2 pixels high (16 / 8 and 18 / 9). Code 129 in the large
// grid gives 10, raised to 16, so 2; code 255 gives 136 / 8 = 17 there and 135 / 9 = 15 in the
// small grid.
int EffectLevelBarHeight(int code, int large) {
  if (large) {
    int h = code - 119;
    if (h < 16) h = 16;
    return h / 8;
  }
  int h = code - 120;
  if (h < 18) h = 18;
  return h / 9;
}

ColourValue BarMarkerColour(int bar) {
  const bool bookmark = GetGridCell(bar, GridBookmarkCell) != 0;
  // A tempo change does not count while FixedTempoFlag is set, so a bar with both then shows the
  // bookmark's red, not purple.
  const bool tempo = GetGridCell(bar, GridTempoCell) != 0 && !SongHead.FixedTempoFlag;
  if (bookmark && tempo) return AutomationPurple;
  if (bookmark) return StopRed;
  if (tempo) return SequenceBlue;
  return NoColour;
}

bool InsidePaintColumns(int left, int right) {
  // The clip bounds are used in a paint pass only; outside one everything counts as inside.
  if (!WindowPaintActive) return true;
  return right > PaintClipLeft && left < PaintClipRight;
}

void DrawCrossIcon(DrawSurface& s, int x, int y, int style) {
  // In the large grid the icon moves one pixel right and down; style 2 is not drawn in a cell and
  // keeps its place.
  if (LargeGrid && style != 2) {
    ++x;
    ++y;
  }
  const int end = style == 2 ? 15 : 14;
  const ColourValue pen = style == 0 ? Rgb(128, 128, 128) : Rgb(0, 0, 0);
  const ColourValue brush = style == 0 ? Brush(ElementBrush::Blend) : StopRed;
  DrawOctagon(s, x + 2, y + 2, x + end, y + end, pen, brush);
  const ColourValue white = Rgb(255, 255, 255);
  // Each stroke is drawn twice, the second time one pixel lower, which makes it two pixels thick.
  for (int i = 0; i < 2; ++i) {
    s.Line(x + 5, y + 5 + i, x + 11, y + 10 + i, white);
    s.Line(x + 5, y + 9 + i, x + 11, y + 4 + i, white);
  }
}

void DrawTickIcon(DrawSurface& s, int x, int y, int style) {
  if (LargeGrid && style != 2) {
    ++x;
    ++y;
  }
  const int end = style == 2 ? 15 : 14;
  const ColourValue pen = style == 0 ? Rgb(128, 128, 128) : Rgb(0, 0, 0);
  const ColourValue brush = style == 0 ? Brush(ElementBrush::Blend) : EffectGreen;
  DrawOctagon(s, x + 2, y + 2, x + end, y + end, pen, brush);
  const ColourValue white = Rgb(255, 255, 255);
  for (int i = 0; i < 2; ++i) {
    s.Line(x + 5, y + 8 + i, x + 7, y + 11 + i, white);
    s.Line(x + 7, y + 10 + i, x + 10, y + 4 + i, white);
  }
}

// The branches run from the special to the general and return once they have drawn: typed value,
// numbered cell, effect level, output number, and last the sound tracks. The same number means
// different things in them, so their order matters.
void DrawGridCell(DrawSurface& s, int b, int t) {
  if (!TrackTable || t < 0 || t >= SongHead.TrackCount) return;
  if (!IsTrackRowVisible(t) || !IsBarVisible(b) || !IsTrackUsed(t)) return;
  const int bw = Bw(), hh = Hh();
  const int x = BarColumnX(b), y = TrackRowTop(t);
  // One pixel more than the bar width, because neighbouring cells share the grid line between
  // them.
  if (!InsidePaintColumns(x, x + bw + 1)) return;
  ++GridCellsPainted;
  // The overview shows the same cell (it draws nothing while a paint pass runs).
  UpdateOverviewCell(t, b);
  const TrackRecord& r = Track(t);
  const int v = CellValue(b, t);
  const bool audible = Audible(t);
  const bool effect = r.Kind == 3;
  const bool section = r.Kind == 4;
  const bool gate = effect && IsBarGateEffectTrack(static_cast<int16_t>(t));
  const bool kindThree = IsAutomationKindThreeTrack(static_cast<int16_t>(t));
  const bool firstColumn = b == FirstVisibleBar;

  // Background.
  if (section && !SectionWithOutputs(t)) return;
  // During the paint pass the row's background already lies under the cell.
  if (!WindowPaintActive) {
    const ColourValue back = section ? (OwnColour(t) != NoColour ? OwnColour(t) : LightGrey) : CellBackground(t, b);
    s.Rectangle(UiRect{x, y, x + bw + 1, y + hh + 1}, GetTextColour(kBarWindow), back);
  }

  // Comes before the tests for an empty value, so that text typed into an empty cell shows as
  // well.
  if (ValueEdit.active && ValueEdit.kind == 0 && ValueEdit.track == t && ValueEdit.bar == b) {
    // The value being typed, on the edit colour, the selection shown whole.
    s.Rectangle(UiRect{x + 1, y + 1, x + bw, y + hh}, GetTextColour(kBarWindow),
                ValueEdit.selLength > 0 ? Rgb(0, 0, 0) : Rgb(255, 255, 255));
    s.Text(ValueEdit.text, UiRect{x + 1, y + 1, x + bw, y + hh}, TextCentre | TextVCentre | TextSingleLine | TextNoPrefix,
           UiFont::Small, ValueEdit.selLength > 0 ? Rgb(255, 255, 255) : Rgb(0, 0, 0));
    return;
  }
  const ColourValue ownShade = OwnColour(t) != NoColour ? TrackShadeColour(32, true, OwnColour(t)) : NoColour;
  // The fill goes by priority: an inaudible track takes the blend brush even when it has a colour
  // of its own, then comes its own shade, then the colour of its kind.
  if (gate || kindThree) {
    if (v == 0) return;
    // Numbered cells: a box with the number.
    ColourValue fill = !audible ? Brush(ElementBrush::Blend)
                       : ownShade != NoColour ? ownShade
                       : r.Kind == 6 ? GateRed
                       : !effect ? SequenceBlue
                       : kindThree ? AutomationPurple : EffectGreen;
    s.Rectangle(UiRect{x + 1, y + 2, x + bw + 1, y + hh}, NoColour, fill);
    CentredNumber(s, v, UiRect{x, y + 2 + LargeGrid, x + bw + 1, y + hh},
                  audible ? GetTextColour(kBarWindow) : SystemColour(SysColourGreyText), "%d");
    return;
  }
  if (effect) {
    // On effect tracks 127 is the stop mark and 128 upwards are levels; sound tracks use -2 for
    // the stop mark instead.
    if (v == 127) {
      DrawCrossIcon(s, x, y, audible ? 1 : 0);
      return;
    }
    if (v >= 128) {
      const int height = EffectLevelBarHeight(v, LargeGrid);
      ColourValue fill = !audible ? Brush(ElementBrush::Blend)
                         : ownShade != NoColour ? ownShade
                         : r.PatternSource == 2 ? StopRed : EffectGreen;
      s.Rectangle(UiRect{x + 3, y + hh - height + 1, x + bw - 1, y + hh + 1}, NoColour, fill);
      // Only low bars carry a number. At 164 the bar is 45 / 8 = 5 pixels high in the large grid
      // and 44 / 9 = 4 in the small one, so the number stands above it.
      if (v <= 164)
        CentredNumber(s, ShapeEffectValue(static_cast<int16_t>(t), v - 129, false, 2),
                      UiRect{x - 1, y + 1 + LargeGrid, x + bw, y + 12},
                      audible ? GetTextColour(kBarWindow) : Brush(ElementBrush::Blend), "%3d");
      return;
    }
    // The first visible column stands in for the bars scrolled out on the left: an empty cell
    // there gets a thin line at the level still in force.
    if (v == 0 && firstColumn && !IsProgramAutomationTrack(static_cast<int16_t>(t))) {
      const int code = GetEffectGridValue(static_cast<int16_t>(t), b, b, false);
      if (code >= 128) {
        int h = code - 120;
        // The same lower limit as in EffectLevelBarHeight: code 128 gives 8, raised to 18, and 18
        // / 9 = 2 puts the line one pixel above y + hh.
        if (h != 0 && h < 18) h = 18;
        const int ly = y + hh - h / 9 + 1;
        s.Line(x + 4, ly, x + bw - 3, ly, audible ? GetShadowColour(kBarWindow) : Brush(ElementBrush::Blend));
      }
    }
    return;
  }
  if (section) {
    int shown = v;
    // Walks back to the nearest earlier bar with a value, so the first column shows the output
    // that still applies. It runs to bar 0 when there is none, and shown stays 0.
    if (v == 0 && firstColumn)
      for (int u = b - 1; u >= 0 && shown == 0; --u) shown = GetGridCell(u, t);
    if (shown == 0 || shown == 127) return;
    char text[16];
    // The cell can hold a number above the present count of outputs; it is kept and shown as "?".
    if (shown > SongSettings.AudioOutputCount) std::snprintf(text, sizeof text, "?");
    else std::snprintf(text, sizeof text, "%d", shown);
    // A number set in this bar gets a filled box, one carried over from an earlier bar only grey
    // text.
    if (v != 0) {
      s.Rectangle(UiRect{x + 2, y + 2, x + bw - 1, y + hh - 1}, NoColour,
                  r.Enabled ? SystemColour(SysColourGreyText) : LightGrey);
      s.Text(text, UiRect{x + 3, y + 3, x + 15, y + 15}, TextCentre | TextSingleLine, UiFont::Small,
             Rgb(192, 255, 255));
    } else {
      s.Text(text, UiRect{x + 3, y + 3, x + 15, y + 15}, TextCentre | TextSingleLine, UiFont::Small,
             Rgb(128, 128, 128));
    }
    return;
  }
  // Sound tracks.
  if (v == -2) {
    DrawCrossIcon(s, x, y, audible ? 1 : 0);
    return;
  }
  if (v <= 0) {
    // Empty bars 0, 8, 16 and so on of a note track get a faint block as a guide. CellsLookAlike
    // has to allow for it when it compares empty cells.
    if (IsNoteTrack(t) && b % 8 == 0)
      s.Rectangle(UiRect{x + 6, y + 6, x + bw - 3, y + hh - 3}, NoColour, Brush(ElementBrush::Blend));
    return;
  }
  const bool programAutomation = IsProgramAutomationTrack(static_cast<int16_t>(t));
  ColourValue pen, fill;
  // While AuditionState is not 0, inaudible tracks keep their full colours too.
  if (audible || AuditionState != 0) {
    pen = GetTextColour(kBarWindow);
    // A value whose bar has no notes is drawn pale, whatever the track's own colour.
    if (!TrackHasNotesInBar(t, v)) fill = Brush(ElementBrush::Blend);
    else if (ownShade != NoColour) fill = ownShade;
    else if (r.Kind == 6) fill = GateRed;
    else if (programAutomation) fill = AutomationPurple;
    else fill = SequenceBlue;
  } else {
    pen = Rgb(128, 128, 128);
    fill = Brush(ElementBrush::Blend);
  }
  // The shape tells the value. For 1 the box leaves 3 pixels above and 2 below; larger values
  // leave 6 and 5 and so look flatter.
  if (programAutomation) {
    s.Rectangle(UiRect{x + 4, y + 4, x + bw - 3, y + hh - 3}, pen, fill);
  } else if (v == 1) {
    if (NoteShapeSetting && r.Kind != 6) DrawOctagon(s, x + 2, y + 2, x + bw - 1, y + hh - 1, pen, fill);
    else s.Rectangle(UiRect{x + 3, y + 3, x + bw - 2, y + hh - 2}, pen, fill);
  } else {
    s.Rectangle(UiRect{x + 3, y + 6, x + bw - 2, y + hh - 5}, pen, fill);
  }
}

// from and to are screen columns, to not included. The whole span takes the background of its
// first bar, so callers must split it where the selection begins and ends.
void FillBarSpan(DrawSurface& s, int t, int from, int to) {
  from = std::max(from, 0);
  to = std::min<int>(to, VisibleBars);
  if (to <= from || !IsTrackRowVisible(t)) return;
  const int bw = Bw(), hh = Hh();
  const int x0 = GridLeft + from * bw, x1 = GridLeft + to * bw + 1, y = TrackRowTop(t);
  if (!InsidePaintColumns(x0, x1)) return;
  // The index tests come first because Track(t) is read below; a row without a track is cleared to
  // the window's own background.
  if (t < 0 || t >= SongHead.TrackCount || !IsTrackUsed(t)) {
    FillElementRect(s, x0, y, x1, y + hh + 2, kBarWindow);
    return;
  }
  const ColourValue back = Track(t).Kind == 4 ? (OwnColour(t) != NoColour ? OwnColour(t) : LightGrey)
                                              : CellBackground(t, FirstVisibleBar + from);
  s.Rectangle(UiRect{x0, y, x1, y + hh + 1}, GetTextColour(kBarWindow), back);
  // Starts one column in: the rectangle's outline already gives the outer lines.
  for (int c = from + 1; c < to; ++c) s.Line(GridLeft + c * bw, y, GridLeft + c * bw, y + hh + 1, GetTextColour(kBarWindow));
}

void DrawTrackBarBackground(DrawSurface& s, int t) {
  if (!IsTrackRowVisible(t)) return;
  const bool used = t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t);
  if (used && Track(t).Kind == 4 && !SectionWithOutputs(t)) return;
  if (!used || Track(t).Kind == 4 || !HasSelection()) {
    FillBarSpan(s, t, 0, VisibleBars);
    return;
  }
  // Bars become columns, with last not included. With FirstVisibleBar 2 and bars 4 to 6 selected,
  // first is 2 and last 5, giving the spans 0-2, 2-5 and 5 to the end. Parts outside the view need
  // no test here, as FillBarSpan clamps them and drops empty ones.
  const int first = SelectionFirstBar - FirstVisibleBar, last = SelectionLastBar - FirstVisibleBar + 1;
  FillBarSpan(s, t, 0, first);
  FillBarSpan(s, t, first, last);
  FillBarSpan(s, t, last, VisibleBars);
}

namespace {

// Two cells of a scroll look alike: the old cell (old track, old bar) and the new one.
bool CellsLookAlike(int newTrack, int newBar, int oldTrack, int oldBar, int full) {
  // With a selection the background depends on the bar as well, so no cell is taken as unchanged.
  if (full || HasSelection()) return false;
  if (oldTrack >= SongHead.TrackCount || !IsTrackUsed(oldTrack)) return false;
  const TrackRecord& a = Track(newTrack);
  const TrackRecord& o = Track(oldTrack);
  if (a.OwnColour != o.OwnColour || (a.OwnColour && a.Colour != o.Colour)) return false;
  if (a.Enabled != o.Enabled || a.Kind != o.Kind) return false;
  if (IsNoteTrack(newTrack) != IsNoteTrack(oldTrack)) return false;
  // In the first column Kind 3 and 4 show values carried over from hidden bars, which the cell's
  // own value does not reveal. Both cells lie in the same screen column, so testing the new bar is
  // enough.
  if (newBar == FirstVisibleBar && a.Kind >= 2) return false;
  if (Audible(newTrack) != Audible(oldTrack)) return false;
  const int nv = CellValue(newBar, newTrack), ov = CellValue(oldBar, oldTrack);
  // Two empty cells are alike unless a guide block may be involved: on a note track bar 8 against
  // bar 9 is repainted.
  if (nv == 0 && ov == 0)
    return !((newBar % 8 == 0 || oldBar % 8 == 0) && (IsNoteTrack(newTrack) || IsNoteTrack(oldTrack)));
  const bool numbered = a.Kind == 3;
  if (!numbered && nv >= 2 && nv <= 127 && ov >= 2 && ov <= 127)
    return TrackHasNotesInBar(newTrack, nv) == TrackHasNotesInBar(oldTrack, ov);
  return nv == ov && (nv != 1 || TrackHasNotesInBar(newTrack, 1) == TrackHasNotesInBar(oldTrack, 1));
}

}  // namespace

void RedrawGrid(DrawSurface& s, int full) {
  if (!TrackTable) return;
  // Must run before the rows only in the sense that it has its own origin: the header is redrawn
  // when the first bar changed, not for a vertical scroll.
  if (FirstVisibleBar != HeaderOrigin) DrawBarSelection(s, 1);
  // The old value is put back at the end, so a call made while rows are already being painted does
  // not clear the flag early.
  const int16_t busy = GridPaintBusy;
  GridPaintBusy = 1;
  for (int i = 0; i < ShownRows; ++i) {
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    const int o = TrackAtShownRow(i, GridOrigin.track);
    if (t >= MaxTrackCount) continue;
    const bool tUsed = t < SongHead.TrackCount && IsTrackUsed(t);
    const bool oUsed = o < SongHead.TrackCount && o < MaxTrackCount && IsTrackUsed(o);
    if (tUsed && Track(t).Kind == 4 && !SectionWithOutputs(t) && !full) continue;
    // The row was empty and stays empty, so the screen is already right.
    if (!tUsed && !oUsed && !HasSelection() && !full) continue;
    if (!tUsed) {
      DrawTrackBarBackground(s, t);
      continue;
    }
    // A row that held no track has no grid under it yet. Otherwise each repainted cell brings its
    // own background, except in a paint pass.
    if (!oUsed || full) DrawTrackBarBackground(s, t);
    for (int c = 0; c < VisibleBars; ++c) {
      const int nb = FirstVisibleBar + c, ob = GridOrigin.bar + c;
      // oUsed is tested first, as the comparison reads the old track's record.
      if (oUsed && CellsLookAlike(t, nb, o, ob, full)) continue;
      DrawGridCell(s, nb, t);
    }
    s.YieldToEngine();
  }
  // Stored only after the loop, which still needs the old origin for its comparisons.
  GridOrigin = GridOriginState{FirstVisibleBar, FirstVisibleTrack};
  GridPaintBusy = busy;
  RefreshOverviewAndNavigators();
}

void RedrawBarRange(DrawSurface& s, int first, int last) {
  int from, to;
  // Compares the given range with the current selection and repaints only bars that may differ.
  // With bars 4 to 9 selected, a call with 4 and 6 shares the first bar and repaints 6 to 9; a
  // call with 10 and 12 shares neither end and repaints 4 to 12. A first of -1, or no selection,
  // takes all visible bars.
  if (!HasSelection() || first == -1) {
    from = FirstVisibleBar;
    to = FirstVisibleBar + VisibleBars - 1;
  } else if (first == SelectionFirstBar) {
    from = std::min<int>(last, SelectionLastBar);
    to = std::max<int>(last, SelectionLastBar);
  } else if (last == SelectionLastBar) {
    from = std::min<int>(first, SelectionFirstBar);
    to = std::max<int>(first, SelectionFirstBar);
  } else {
    from = std::min<int>(first, SelectionFirstBar);
    to = std::max<int>(last, SelectionLastBar);
  }
  for (int i = 0; i < ShownRows; ++i) {
    const int t = TrackAtShownRow(i, FirstVisibleTrack);
    if (t >= SongHead.TrackCount || t >= MaxTrackCount) continue;
    if (!IsTrackUsed(t)) {
      DrawTrackBarBackground(s, t);
      continue;
    }
    // The range may reach beyond the view; DrawGridCell skips bars that are not visible.
    for (int b = from; b <= to; ++b) DrawGridCell(s, b, t);
  }
  RefreshOverviewAndNavigators();
}

namespace {

// The number over every 4th bar (past bar 100 kept right of the track list); with clear, on its
// area cleared first.
void DrawBarNumber(DrawSurface& s, int b, bool clear) {
  const int bw = Bw(), x = BarColumnX(b), T = HeaderTop;
  char number[8];
  // Bars count from 0 inside and from 1 on the screen, so the numbered bars 0, 4 and 8 read 1, 5
  // and 9.
  std::snprintf(number, sizeof number, "%d", b + 1);
  // Reaches 8 pixels into both neighbours to give longer numbers room.
  UiRect r{x - 8, T + 10, x + bw + 8, T + 25};
  if (b > 100 && r.left < GridLeft - 3) r.left = GridLeft - 3;
  if (clear) FillElementRect(s, r.left, r.top, r.right, r.bottom, kMainWindow);
  s.Text(number, r, TextCentre | TextSingleLine | TextNoPrefix, UiFont::Small, GetTextColour(kMainWindow));
}

}  // namespace

void DrawBarNumberCell(DrawSurface& s, int b, int selected) {
  if (!IsBarVisible(b)) return;
  const int bw = Bw(), x = BarColumnX(b), T = HeaderTop;
  const UiRect body{x, T + 25, x + bw + 1, T + 38};
  if (selected) s.FillRect(body, Brush(ElementBrush::Selection));
  else FillElementRect(s, body.left, body.top, body.right, body.bottom + 1, kMainWindow);
  if (b % 4 == 0) {
    UiPoint tri[3] = {{x + 2, T + 27}, {x + bw - 1, T + 27}, {x + bw / 2, T + 36}};
    s.Polygon(tri, 3, NoColour, selected ? Brush(ElementBrush::Grid) : Brush(ElementBrush::Shadow));
    DrawBarNumber(s, b, false);
  }
  // The current bar goes through the marker painter, so redrawing the header brings the play
  // marker back.
  if (b == CurrentBar) DrawPlayPositionMarker(s, b);
  else DrawBarHeaderCell(s, b, 0);
}

void DrawBarHeaderCell(DrawSurface& s, int b, int playMarker) {
  if (!IsBarVisible(b)) return;
  const int x = BarColumnX(b), y = HeaderTop + 2;
  const ColourValue marker = BarMarkerColour(b);
  // A marker square is drawn only without the play marker. When both fall on one bar the square is
  // cleared, since the triangle takes over its colour; with the play marker alone there is nothing
  // to clear.
  if (marker != NoColour && !playMarker) {
    s.Rectangle(UiRect{x + 4, y, x + 11 + LargeGrid, y + 7 + LargeGrid}, Rgb(0, 0, 0), marker);
  } else if (marker != NoColour || !playMarker) {
    FillElementRect(s, x + 4, y, x + 12 + LargeGrid, y + 9 + LargeGrid, kMainWindow);
  }
}

void DrawPlayPositionMarker(DrawSurface& s, int b) {
  // After a click in the strip, the first call for a different bar is dropped and the note of the
  // click erased, so the next call draws normally. A paint pass is not held back.
  if (!WindowPaintActive && ClickedStripBar >= 0 && ClickedStripBar != b) {
    ClickedStripBar = -1;
    return;
  }
  ClickedStripBar = -1;
  const int bw = Bw();
  const int column = b - FirstVisibleBar;
  if (PlayMarkerColumn >= 0 && (PlayMarkerColumn != column || PlayMarkerForce)) {
    const int ox = PlayMarkerColumn * bw + GridLeft;
    FillElementRect(s, ox, HeaderTop - 2 + 2 * LargeGrid, ox + bw + 2, HeaderTop + 15, kMainWindow);
    // PlayMarkerColumn is a screen column, so this is the bar now shown there, which after a
    // scroll need not be the one the marker was drawn for. It must be worked out before the column
    // is reset.
    const int old = PlayMarkerColumn + FirstVisibleBar;
    PlayMarkerColumn = -1;
    // The clear reaches into the top of the bar's number: it is drawn whole again.
    if (old % 4 == 0 && IsBarVisible(old)) DrawBarNumber(s, old, true);
    DrawBarHeaderCell(s, old, 0);
  }
  PlayMarkerForce = 0;
  // With the bar out of view, -1 records that no marker is on the screen and the next call erases
  // nothing.
  if (column < 0 || column >= VisibleBars) {
    PlayMarkerColumn = -1;
    return;
  }
  PlayMarkerColumn = static_cast<int16_t>(column);
  DrawBarHeaderCell(s, b, 1);
  const int x0 = GridLeft + column * bw + 2;
  UiPoint tri[3] = {{x0 + 1, HeaderTop}, {x0 + 1, HeaderTop + 10}, {x0 + 12, HeaderTop + 5}};
  // The triangle takes the colour of the bookmark or tempo change whose square was just cleared,
  // so the bar's marker stays recognisable.
  const ColourValue marker = BarMarkerColour(b);
  s.Polygon(tri, 3, Rgb(0, 0, 0), marker != NoColour ? marker : Brush(ElementBrush::Grid));
}

void DrawBarSelection(DrawSurface& s, int scrolled) {
  int first = SelectionFirstBar, last = SelectionLastBar;
  // The clear wipes the play marker too, so its column is forgotten; otherwise the next marker
  // would erase a place where a new number already stands.
  if (scrolled && FirstVisibleBar != HeaderOrigin && !WindowPaintActive) {
    FillElementRect(s, GridLeft - 5, HeaderTop - 4, GridLeft + VisibleBars * Bw() + 26, GridTop - 15, kMainWindow);
    PlayMarkerColumn = -1;
  }
  for (int c = 0; c < VisibleBars; ++c) {
    const int b = FirstVisibleBar + c;
    DrawBarNumberCell(s, b, first >= 0 && b >= first && b <= last);
  }
  // Set last, because the test above compares against the old origin; RedrawGrid uses it to tell
  // whether the header is out of date.
  HeaderOrigin = FirstVisibleBar;
}
