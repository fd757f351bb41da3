// The song window's hit tests on a laid-out window: points to control codes, rows and bars with
// their edges (the first pixel column of the grid, the gap under a cell, the columns moved when
// the details are hidden), the hover highlight, and texts cut with two dots.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/hit_test.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/songview/song_window_fixture.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"
#include "ui/toolbar.h"

namespace {

// Fixture with one track of each kind these tests need: a sample track in row 0, a MIDI track in
// row 1 and an effect track in row 2. With the view origin at 0, row number and track index are
// the same until a test scrolls, so the tables below use the two interchangeably.
class HitTest : public corvina_test::SongWindowFixture {
 protected:
  void SetUp() override {
    SongWindowFixture::SetUp();
    MakeTrack(0, 0, "bass.wav").Steps = 36;  // a four-bar sound
    MakeTrack(1, 1).Steps = 16;              // a MIDI pattern
    MakeTrack(2, 3).SubKind = 2;             // an effect track
    // The highest used index is set before the shown tracks are recomputed, so that rows 0 to 2
    // count as used and row 3 onwards as free.
    SongHead.HighestUsedTrack = 2;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
  }
  // Two pixels in from the column's left edge, because the edge pixel itself is a miss. The place
  // comes from the column table without the shift for hidden details, and the code must have a
  // table entry, since the result is dereferenced unchecked.
  static int ColX(int code) { return FindColumn(code)->x + 2; }
};

// Guards the literal coordinates used further down, such as x 570 and 340 in the header. If the
// layout changes, this test fails next to the others and shows that their points have moved, not
// necessarily the hit logic.
TEST_F(HitTest, TheGeometryIsTheOneTheTestsAssume) {
  // Large cells on a wide desktop; the tables below are written against these numbers.
  EXPECT_EQ(GridLeft, 627);
  EXPECT_EQ(GridTop, 97);
  EXPECT_EQ(HeaderTop, 55);
  EXPECT_EQ(SongSettings.RowHeight, 22);
  EXPECT_EQ(SongSettings.BarWidth, 17);
  EXPECT_EQ(SongSettings.BarHeaderHeight, 17);
  EXPECT_EQ(ToolbarSpread, 8);
  EXPECT_EQ(HeaderSpread, 4);
  EXPECT_GT(VisibleBars, 20);
}

// Bar 0 loses its first pixel to the grid's left edge: with GridLeft 627 and 17-pixel bars it
// covers 628 to 643, while bar 1 starts right at 644. The right end is exclusive, so the pixel at
// end belongs to no bar.
TEST_F(HitTest, BarsUnderAnXAndTheFirstGridColumnBelongsToNone) {
  const int GL = GridLeft, bw = SongSettings.BarWidth, end = GL + VisibleBars * bw;
  struct Case {
    int x, first, bar;
  } cases[] = {
      {GL - 1, 0, NoHit}, {GL, 0, NoHit}, {GL + 1, 0, 0},  {GL + bw - 1, 0, 0},
      {GL + bw, 0, 1},    {end - 1, 0, VisibleBars - 1}, {end, 0, NoHit},
      {GL + 1, 5, 5},     {GL + 3 * bw + 1, 5, 8},
  };
  for (const Case& c : cases) {
    // The result is a bar of the song, not a column: x = GridLeft + 3 * 17 + 1 lies in column 3,
    // which gives bar 8 when the view starts at bar 5.
    FirstVisibleBar = static_cast<int16_t>(c.first);
    EXPECT_EQ(BarAtX(c.x), c.bar) << "x " << c.x << " from bar " << c.first;
  }
}

// A row is 22 pixels high but its cell only 17, and the strict flag decides whether the gap
// counts. For row 0 the cell is y 98 to 114 and the gap 115 to 118; y 115 gives -1 when strict and
// track 0 otherwise. Row 1 begins at 119 exactly, whereas the grid's own top pixel, 97, is a miss.
// The header strip answers -5.
TEST_F(HitTest, RowsUnderAYWithTheStrictGapUnderACell) {
  const int GT = GridTop, rh = SongSettings.RowHeight, hh = SongSettings.BarHeaderHeight;
  struct Case {
    int y, strict, track;
  } cases[] = {
      {HeaderStripTop, 1, -5},   {HeaderStripTop + hh, 1, -5}, {HeaderStripTop + hh + 1, 1, -1},
      {GT, 1, -1},               {GT + 1, 1, 0},               {GT + hh, 1, 0},
      {GT + hh + 1, 1, -1},      {GT + hh + 1, 0, 0},          {GT + rh - 1, 1, -1},
      {GT + rh, 1, 1},           {GT + rh + hh + 1, 1, -1},    {GT + 2 * rh + 1, 1, 2},
      {GT + ShownRows * rh, 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TrackAtPoint(c.y, c.strict), c.track) << "y " << c.y << (c.strict ? " strict" : "");
  // The wave editor's strip, while it is open.
  PaneFacts.waveStripTop = 600;
  EXPECT_EQ(TrackAtPoint(600, 1), -6);
  // The strip's lower bound is inclusive, so y 600 to 617 all answer -6.
  EXPECT_EQ(TrackAtPoint(600 + hh, 1), -6);
  // A top of -1 stands for a closed strip. The same y then falls back to the rows: 600 - 97 is 22
  // rows of 22 pixels plus 19, which is past the 17 cell pixels, so the strict test gives -1.
  PaneFacts.waveStripTop = -1;
  EXPECT_EQ(TrackAtPoint(600, 1), -1);
}

// The code depends on the track's kind as well as on the point: the same column place answers 6 on
// the sample track and 13 on the MIDI track. Code 0 is a grid cell and -1 means no control.
TEST_F(HitTest, PointsToControlCodesWithDetailsShown) {
  // Toolbar groups stand further apart on a wide window, each shifted by its own multiple of the
  // spread. With t = 8 the tempo spin's point is 6 * 8 + 160 = 208.
  const int GL = GridLeft, HT = HeaderTop, TB = ToolbarHeight, t = ToolbarSpread;
  const int hh = SongSettings.BarHeaderHeight, band = HeaderStripTop + 3;
  // Top of the option strip, which lies below the rows left above the panes. Its buttons still
  // answer 18 pixels further down and no longer at 19.
  const int OS = HT + RowsAbovePanes * SongSettings.RowHeight + 49;
  struct Case {
    const char* what;
    int x, y, code;
  } cases[] = {
      {"grid cell of a sample track", GL + 5, RowY(0), 0},
      {"the first grid pixel column", GL, RowY(0), -1},
      {"grid cell, in the gap under it", GL + 5, GridTop + hh + 1, -1},
      {"name cell", ColX(5), RowY(0), 5},
      {"name cell's extra 20 pixels", FindColumn(5)->x + FindColumn(5)->width + 20, RowY(0), 5},
      {"track-kind button", ColX(36), RowY(0), 36},
      {"on/off box", ColX(12), RowY(0), 12},
      {"length", ColX(2), RowY(0), 2},
      {"pitch", ColX(23), RowY(0), 23},
      {"timing", ColX(39), RowY(0), 39},
      {"bars of a sample track", ColX(6), RowY(0), 6},
      {"bpm of a sample track", ColX(14), RowY(0), 14},
      {"no bars on a MIDI track: its channel", FindColumn(6)->x + 7, RowY(1), 13},
      {"mix column, first value", ColX(4), RowY(0), 4},
      {"mix column, second value", ColX(3), RowY(0), 3},
      {"sequence column", ColX(1) + 20, RowY(1), 1},
      {"the details button", GL - 5, RowY(0), 45},
      {"column-title band", 100, HT + 30, 112},
      {"mix column mode header", 570, HT + 10, 58},
      {"timing column mode header", 340, HT + 10, 66},
      {"solo selected", 10, HT + 25, 41},
      {"mute selected", 35, HT + 25, 40},
      {"toolbar button", 50, band, 64},
      {"tempo spin", 6 * t + 160, band, 20},
      {"tempo display", TempoDisplayEntry.x + 6 * t + 10, band, 7},
      {"key spin", 7 * t + 200, band, 25},
      {"key display", KeyDisplayEntry.x + 7 * t + 10, band, 26},
      {"main volume", 17 * t + 450, TB + 2, 9},
      {"loop", 12 * t + 260, TB + 12, 29},
      {"time display mode", 13 * t + 300, TB + 12, 42},
      {"play", 14 * t + 330, TB + 7, 32},
      {"stop", 14 * t + 360, TB + 7, 33},
      {"back", 14 * t + 380, TB + 7, 35},
      {"forward", 14 * t + 400, TB + 7, 34},
      {"bookmark strip", GL + 40, TB + 40, 28},
      {"bar-number header is no control code", GL + 40, HT + 30, -1},
      {"track mixer button", 20, OS + 5, 48},
      {"song mixer button", 82, OS + 5, 51},
      {"zoom button", 100, OS + 5, 61},
      {"keyboard button", 260, OS + 5, 69},
      {"track files button", 300, OS + 18, 52},
      {"between option buttons", 43, OS + 5, -1},
      {"below the option strip", 20, OS + 19, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlAtPoint(c.x, c.y), c.code) << c.what;
}

TEST_F(HitTest, HiddenDetailsRemoveColumnsAndShiftBarsAndBpm) {
  // Copied before the details are hidden, so the offsets below are measured from the places these
  // columns have in the full layout.
  const TrackColumn c6 = *FindColumn(6), c14 = *FindColumn(14);
  const int y0 = RowY(0), y2 = RowY(2);
  TrackDetailsHidden = 1;
  // The flag alone moves nothing here; the new layout brings the grid's left edge from 627 to 348,
  // and the points below depend on that.
  Lay();
  ASSERT_EQ(GridLeft, 348);
  // Bars and BPM are hit 30 and 35 pixels right of their table places.
  EXPECT_EQ(ControlAtPoint(c6.x + 30 + 10, y0), 6);
  // Two pixels inside the shifted right edge: 30 for the shift, less 2. The BPM check below does
  // the same with 35 and 33.
  EXPECT_EQ(ControlAtPoint(c6.x + c6.width + 28, y0), 6);
  EXPECT_EQ(ControlAtPoint(c6.x + 10, y0), 2) << "a note track's length cell now lies there";
  EXPECT_EQ(ControlAtPoint(c14.x + 35 + 10, y0), 14);
  EXPECT_EQ(ControlAtPoint(c14.x + c14.width + 33, y0), 14);
  // The detail columns and the two mode headers are gone.
  EXPECT_NE(ControlAtPoint(ColX(23), y0), 23);
  EXPECT_NE(ControlAtPoint(ColX(39), y0), 39);
  EXPECT_NE(ControlAtPoint(ColX(13), y2), 13);
  EXPECT_EQ(ControlAtPoint(570, HeaderTop + 10), 28) << "the bookmark strip reaches there now";
  // This x is still left of the new grid edge at 348, so the bookmark strip does not cover it, and
  // the mode header that answered here is gone.
  EXPECT_EQ(ControlAtPoint(340, HeaderTop + 10), -1);
  // Columns 3 and 4 lie under the grid now: those points are grid cells.
  EXPECT_EQ(ControlAtPoint(ColX(3), y0), 0);
  EXPECT_EQ(ControlAtPoint(ColX(4), y0), 0);
  // The name cell loses its extra 20 pixels.
  const TrackColumn c5 = *FindColumn(5);
  EXPECT_EQ(ControlAtPoint(c5.x + c5.width + 2, y0), -1);
  // The pixel at x + width still counts as the name cell, although two pixels further on is
  // already a miss.
  EXPECT_EQ(ControlAtPoint(c5.x + c5.width, y0), 5);
  // The length cell moves left to 183..218 on note tracks.
  EXPECT_EQ(ControlAtPoint(200, RowY(1)), 2);
}

// The mode decides per track kind which mix values can be hit. In mode 1 the MIDI track's column 4
// answers but the sample track's column 3 does not; in mode 2 the MIDI track's column 4 is dead
// while the sample track's still works; in mode 4 the sample track has neither and the effect
// track keeps column 4.
TEST_F(HitTest, TheMixColumnModeGate) {
  TrackRecord& fx = Track(2);
  fx.SubKind = 125;
  struct Case {
    int mode, row, column, code;
  } cases[] = {
      {0, 0, 4, 4},  {0, 0, 3, 3},  {0, 1, 4, 4},  {1, 1, 4, 4},  {1, 0, 3, -1}, {1, 2, 3, 3},
      {2, 1, 4, -1}, {2, 0, 4, 4},  {3, 0, 4, 4},  {4, 0, 4, -1}, {4, 0, 3, -1}, {4, 2, 4, 4},
  };
  for (const Case& c : cases) {
    // The hit test reads this global on each call, so every case sets its own mode and does not
    // depend on the order of the table.
    MixColumnMode = static_cast<int16_t>(c.mode);
    EXPECT_EQ(ControlAtPoint(ColX(c.column), RowY(c.row)), c.code)
        << "mode " << c.mode << " row " << c.row << " column " << c.column;
  }
}

TEST_F(HitTest, AFreeRowHitsOnlyItsNameCellAndItsKindButton) {
  // Row 5 is above the highest used track, 2, which makes it a free row.
  const int y = RowY(5);
  EXPECT_EQ(ControlAtPoint(ColX(5), y), 5);
  EXPECT_EQ(ControlAtPoint(ColX(36), y), 36);
  EXPECT_EQ(ControlAtPoint(GridLeft + 5, y), 0) << "the grid cell: the press's kind gate ignores it";
  for (int code : {2, 3, 4, 12, 23, 39, 6, 14, 1}) EXPECT_EQ(ControlAtPoint(ColX(code), y), -1) << code;
  // Past the track table too: the row is there, no record is read.
  ASSERT_LT(SongHead.TrackCount, 30);
  // Scrolls so that row 0 stands for index TrackCount, the first one without a record. The name
  // cell must answer without looking at a record, and the length cell must give -1.
  FirstVisibleTrack = static_cast<int16_t>(SongHead.TrackCount);
  EXPECT_EQ(ControlAtPoint(ColX(5), RowY(0)), 5);
  EXPECT_EQ(ControlAtPoint(ColX(2), RowY(0)), -1);
}

TEST_F(HitTest, TheHelpersOnTheirBands) {
  const int GL = GridLeft, bw = SongSettings.BarWidth, HT = HeaderTop;
  EXPECT_EQ(HitTestBarHeader(GL + 2 * bw + 1, HT + 23), 2);
  EXPECT_EQ(HitTestBarHeader(GL + 2 * bw + 1, HT + 38), 2);
  // The bar header's band is 16 pixels high, from HT + 23 to HT + 38 inclusive.
  EXPECT_EQ(HitTestBarHeader(GL + 2 * bw + 1, HT + 39), NoHit);
  EXPECT_EQ(HitTestBarHeader(GL + 2 * bw + 1, HT + 22), NoHit);
  EXPECT_EQ(HitTestBarHeader(GL, HT + 30), NoHit);
  EXPECT_EQ(TrackAtNumberColumn(10, RowY(1)), 1);
  EXPECT_EQ(TrackAtNumberColumn(4, RowY(1)), NoHit);
  EXPECT_EQ(TrackAtNumberColumn(29, RowY(1)), NoHit);
  // y 116 lies in the gap under row 0, so the number column follows the strict row rule.
  EXPECT_EQ(TrackAtNumberColumn(10, GridTop + SongSettings.BarHeaderHeight + 2), NoHit);
  FirstVisibleBar = 7;
  // Column 3 in a view that starts at bar 7 gives bar 10.
  EXPECT_EQ(BarAtStripPoint(GL + 3 * bw + 1, ToolbarHeight + 40), 10);
  EXPECT_EQ(BarAtStripPoint(GL + 3 * bw + 1, ToolbarHeight + 51), NoHit);
  const TrackColumn e{7, 100, 20};
  // Both ends are exclusive: for a column at 100 with width 20, x 101 to 119 is inside and 100 and
  // 120 are not.
  EXPECT_EQ(InsideColumn(100, e, 20), 0);
  EXPECT_EQ(InsideColumn(101, e, 20), 1);
  EXPECT_EQ(InsideColumn(119, e, 20), 1);
  EXPECT_EQ(InsideColumn(120, e, 20), 0);
}

TEST_F(HitTest, ThePaneControlsComeOnlyWithTheirPanes) {
  const int RE = HeaderTop + ShownRows * SongSettings.RowHeight;
  EXPECT_EQ(ControlAtPoint(100, RE + 42), -1);
  EXPECT_EQ(ControlAtPoint(GridLeft - 20, RE + 60), -1);
  OpenLowerPane = PaneOverview;
  SongHead.FixedTempoFlag = 0;
  Lay();
  // Computed again because opening a pane and laying out anew can change the number of shown rows;
  // the value taken before would point at the wrong place.
  const int re = HeaderTop + ShownRows * SongSettings.RowHeight;
  EXPECT_EQ(ControlAtPoint(100, re + 42), 47);
  EXPECT_EQ(ControlAtPoint(GridLeft - 20, re + 60), 91);
  const int OS = HeaderTop + RowsAbovePanes * SongSettings.RowHeight + 49, s = HeaderSpread;
  EXPECT_EQ(ControlAtPoint(4 * s + 360, OS + 5), 53);
  EXPECT_EQ(ControlAtPoint(4 * s + 530, OS + 5), 56);
  // No new layout follows, so the tempo navigator's button has to disappear through a check of
  // this flag at the time of the hit.
  SongHead.FixedTempoFlag = 1;
  EXPECT_EQ(ControlAtPoint(4 * s + 530, OS + 5), -1) << "no tempo navigator with a fixed tempo";
}

// The fills of a drawing in the track list's highlight colour.
size_t HighlightFills(const RecordingSurface& s) {
  const ColourValue highlight = ElementBrushColour(11, ElementBrush::Highlight);
  size_t n = 0;
  // Matches on colour alone and only among fills, so a highlight drawn as a framed rectangle would
  // not be counted.
  for (const DrawOp& op : s.OpsOf(DrawOp::Fill))
    if (op.brush == highlight) ++n;
  return n;
}

TEST_F(HitTest, TheHoverHighlightFollowsTheCellUnderTheMouse) {
  RecordingSurface s;
  HoverTrackList(s, ColX(5), RowY(0));
  EXPECT_EQ(HoverControl.track, 0);
  EXPECT_EQ(HoverControl.code, 5);
  EXPECT_GT(HighlightFills(s), 0u) << "the cell was drawn highlighted";
  // Onto a control without a highlight: the old cell is drawn normal and forgotten.
  RecordingSurface off;
  // Uses a surface of its own: s still holds the highlighted fill of the first hover, which would
  // hide whether this call drew the cell plain.
  HoverTrackList(off, ColX(36), RowY(0));
  EXPECT_EQ(HoverControl.track, -1);
  EXPECT_EQ(HoverControl.code, -1);
  EXPECT_FALSE(off.ops.empty());
  EXPECT_EQ(HighlightFills(off), 0u) << "the left cell is drawn without its highlight";
  // The timing cell has a highlight; the same cell again draws nothing.
  HoverTrackList(s, ColX(39), RowY(0));
  EXPECT_EQ(HoverControl.code, 39);
  RecordingSurface again;
  // One pixel to the right is still the same cell. The hover state already names it, so nothing
  // may be drawn, which avoids repainting on each mouse move.
  HoverTrackList(again, ColX(39) + 1, RowY(0));
  EXPECT_TRUE(again.ops.empty());
  // The surface was empty up to here, so what it holds afterwards comes from clearing the hover.
  ClearHoverHighlight(again);
  EXPECT_EQ(HoverControl.track, -1);
  EXPECT_FALSE(again.ops.empty());
  EXPECT_EQ(HighlightFills(again), 0u) << "a cleared hover leaves the cell plain";
}

TEST_F(HitTest, OnlyAPositiveMarkDrawsACellHighlighted) {
  // The track list's cells (element 11) and the tempo display (the main window's element 14).
  const ColourValue mainHighlight = ElementBrushColour(14, ElementBrush::Highlight);
  // Zero and -1 must both draw plainly, so a test for a nonzero mark would fail here.
  for (int mark : {1, 0, -1}) {
    RecordingSurface cell, tempo;
    DrawTrackCell(cell, 0, *FindColumn(5), mark);
    // Track -5 is the header strip's row value, as in the row hit test. The column record carries
    // only the code 7; its place and width are zero.
    DrawTrackCell(tempo, -5, TrackColumn{7, 0, 0}, mark);
    bool tempoLit = false;
    for (const DrawOp& op : tempo.OpsOf(DrawOp::Fill)) tempoLit = tempoLit || op.brush == mainHighlight;
    EXPECT_EQ(HighlightFills(cell) > 0, mark > 0) << "name cell, mark " << mark;
    EXPECT_EQ(tempoLit, mark > 0) << "tempo display, mark " << mark;
  }
}

TEST_F(HitTest, FreeRowsInviteANewTrackOnlyNearTheLastUsedOne) {
  RecordingSurface s;
  // The table must reach past index 5 before names are written to tracks 4 and 5 below.
  ASSERT_TRUE(GrowTrackTable(8, false));
  EXPECT_EQ(DrawHoverCell(s, 4, 5, 1), 0) << "a free row without a name shows no text to highlight";
  std::snprintf(Track(4).Name, sizeof Track(4).Name, "Pad");
  std::snprintf(Track(5).Name, sizeof Track(5).Name, "Pad");
  EXPECT_EQ(DrawHoverCell(s, 4, 5, 1), 1) << "below HighestUsedTrack + 3";
  // The limit is 2 + 3 = 5 and is exclusive, so track 4 is still offered and track 5 is not,
  // although both have a name.
  EXPECT_EQ(DrawHoverCell(s, 5, 5, 1), 0);
  EXPECT_EQ(DrawHoverCell(s, 5, 5, 0), 1) << "switching off is always drawn";
  EXPECT_EQ(DrawHoverCell(s, 4, 2, 1), 0) << "a free row has only its name cell";
  EXPECT_EQ(DrawHoverCell(s, -1, 5, 1), 0);
  EXPECT_EQ(DrawHoverCell(s, 0, 36, 1), 0) << "the kind button has no highlight";
}

// The text is shortened in place and the result tells whether it was cut. At 40 pixels "Bass.."
// takes 36, while one more character would need 42. An empty text is left alone even at width 0.
TEST_F(HitTest, TruncateWithDots) {
  RecordingSurface s;  // six pixels a character
  struct Case {
    const char* text;
    int width;
    const char* result;
    int cut;
  } cases[] = {
      {"Bass Line", 54, "Bass Line", 0},  // fits exactly
      {"Bass Line", 100, "Bass Line", 0},
      {"Bass Line", 53, "Bass L..", 1},    // seven characters and the dots would need 54
      {"Bass Line", 40, "Bass..", 1},
      {"Bass Line", 12, "..", 1},
      {"Bass Line", 5, "..", 1},           // never fits: only the dots are left
      {"", 0, "", 0},
  };
  for (const Case& c : cases) {
    // Each case needs a writable copy, since the call changes the buffer it is given.
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(TruncateWithDots(s, text, c.width, UiFont::Normal), c.cut) << c.text << " in " << c.width;
    EXPECT_STREQ(text, c.result) << c.text << " in " << c.width;
  }
}

}  // namespace
