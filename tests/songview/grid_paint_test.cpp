// The bar grid's painters on a recording surface: the level bars of effect values, stop markers,
// sound cells, the bar header's numbers and markers, and the scroll repaint that draws only the
// cells whose look changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"

namespace {

class GridPaint : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    Lay();
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    WindowPaintActive = 0;
    PlayMarkerColumn = -1;
    CurrentBar = 0;
    GridCellsPainted = 0;
    ResizeBarGrid(64, false);
  }
  static void Lay() {
    LayoutMetrics m;
    m.desktopWidth = 1280;
    m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, 0);
  }
  // The interior rectangles drawn in one colour.
  static std::vector<UiRect> RectsOf(const RecordingSurface& s, ColourValue brush) {
    std::vector<UiRect> out;
    for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
      if (op.brush == brush) out.push_back(op.rect);
    return out;
  }
  static std::vector<std::string> Texts(const RecordingSurface& s) {
    std::vector<std::string> out;
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp)) out.push_back(op.text);
    return out;
  }
};

TEST_F(GridPaint, LevelBarHeights) {
  // Small cells: codes 128..146 draw 2 pixels (below 138 raised to h = 18), 147 draws 3.
  for (int code = 128; code <= 146; ++code) EXPECT_EQ(EffectLevelBarHeight(code, 0), 2) << code;
  EXPECT_EQ(EffectLevelBarHeight(147, 0), 3);
  // Large cells: 128..142 draw 2 (below 135 raised to h = 16), 143 draws 3.
  for (int code = 128; code <= 142; ++code) EXPECT_EQ(EffectLevelBarHeight(code, 1), 2) << code;
  EXPECT_EQ(EffectLevelBarHeight(143, 1), 3);
  EXPECT_EQ(EffectLevelBarHeight(255, 1), (255 - 119) / 8);
}

TEST_F(GridPaint, AnEffectValueDrawsItsLevelBarFromTheCellBottom) {
  TrackRecord& fx = MakeTrack(0, 3);
  fx.SubKind = 2;
  SongHead.HighestUsedTrack = 0;
  RecomputeShownTracks();
  const int hh = SongSettings.BarHeaderHeight, bw = SongSettings.BarWidth;
  for (int code : {146, 147, 200}) {
    SetGridCell(3, 0, static_cast<int16_t>(code));
    RecordingSurface s;
    DrawGridCell(s, 3, 0);
    const std::vector<UiRect> bars = RectsOf(s, EffectGreen);
    ASSERT_EQ(bars.size(), 1u) << code;
    const int x = GridLeft + 3 * bw, y = GridTop;
    EXPECT_EQ(bars[0].bottom, y + hh + 1);
    EXPECT_EQ(bars[0].bottom - bars[0].top, EffectLevelBarHeight(code, LargeGrid)) << code;
    EXPECT_EQ(bars[0].left, x + 3);
    EXPECT_EQ(bars[0].right, x + bw - 1);
  }
  // Values above 164 print no number; the others do.
  SetGridCell(3, 0, 140);
  RecordingSurface numbered;
  DrawGridCell(numbered, 3, 0);
  EXPECT_EQ(Texts(numbered).size(), 1u);
  SetGridCell(3, 0, 200);
  RecordingSurface plain;
  DrawGridCell(plain, 3, 0);
  EXPECT_TRUE(Texts(plain).empty());
}

TEST_F(GridPaint, SoundCellsAndStopMarkers) {
  TrackRecord& midi = MakeTrack(1, 1);
  midi.Steps = 16;
  SetNotes(1, {{0, 36}, {4, 36}});
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  const int bw = SongSettings.BarWidth, hh = SongSettings.BarHeaderHeight;
  const int y = GridTop + SongSettings.RowHeight;
  SetGridCell(0, 1, 1);   // the sequence starts
  SetGridCell(1, 1, 2);   // its second bar (no notes there)
  SetGridCell(2, 1, -2);  // a stop marker
  RecordingSurface s;
  for (int b = 0; b < 3; ++b) DrawGridCell(s, b, 1);
  const std::vector<UiRect> starts = RectsOf(s, SequenceBlue);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], (UiRect{GridLeft + 3, y + 3, GridLeft + bw - 2, y + hh - 2}));
  // The second bar of the sequence holds no notes: a thin band in the blend brush.
  bool band = false;
  for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
    band = band || op.rect == UiRect{GridLeft + bw + 3, y + 6, GridLeft + 2 * bw - 2, y + hh - 5};
  EXPECT_TRUE(band);
  // The stop marker: a red octagon.
  const std::vector<DrawOp> polys = s.OpsOf(DrawOp::Poly);
  ASSERT_EQ(polys.size(), 1u);
  EXPECT_EQ(polys[0].brush, StopRed);
  // A muted track's stop marker is grey.
  midi.Enabled = 0;
  RecordingSurface muted;
  DrawGridCell(muted, 2, 1);
  ASSERT_EQ(muted.OpsOf(DrawOp::Poly).size(), 1u);
  EXPECT_EQ(muted.OpsOf(DrawOp::Poly)[0].pen, Rgb(128, 128, 128));
  EXPECT_NE(muted.OpsOf(DrawOp::Poly)[0].brush, StopRed);
}

TEST_F(GridPaint, CellsOutsideTheViewOrOfUnusedTracksAreNotDrawn) {
  MakeTrack(0, 1);
  SongHead.HighestUsedTrack = 0;
  RecomputeShownTracks();
  RecordingSurface s;
  DrawGridCell(s, VisibleBars, 0);   // right of the last column
  DrawGridCell(s, -1, 0);
  DrawGridCell(s, 0, 5);             // not in use
  DrawGridCell(s, 0, ShownRows + 1);  // below the last row
  EXPECT_TRUE(s.ops.empty());
  DrawGridCell(s, 0, 0);
  EXPECT_FALSE(s.ops.empty());
}

TEST_F(GridPaint, MarkerColours) {
  auto mark = [](int bar, bool bookmark, bool tempo) {
    SetGridCell(bar, GridBookmarkCell, bookmark ? 'A' : 0);
    SetGridCell(bar, GridTempoCell, tempo ? 12000 : 0);
  };
  mark(2, true, true);
  mark(3, true, false);
  mark(4, false, true);
  mark(5, false, false);
  SongHead.FixedTempoFlag = 0;
  EXPECT_EQ(BarMarkerColour(2), Rgb(192, 120, 192));
  EXPECT_EQ(BarMarkerColour(3), Rgb(255, 64, 64));
  EXPECT_EQ(BarMarkerColour(4), Rgb(112, 112, 192));
  EXPECT_EQ(BarMarkerColour(5), NoColour);
  // With a fixed tempo only the bookmark counts.
  SongHead.FixedTempoFlag = 1;
  EXPECT_EQ(BarMarkerColour(2), Rgb(255, 64, 64));
  EXPECT_EQ(BarMarkerColour(4), NoColour);
  SongHead.FixedTempoFlag = 0;
  // The header draws the marker square in that colour with a black outline.
  RecordingSurface s;
  DrawBarHeaderCell(s, 2, 0);
  const std::vector<UiRect> squares = RectsOf(s, Rgb(192, 120, 192));
  ASSERT_EQ(squares.size(), 1u);
  const int x = GridLeft + 2 * SongSettings.BarWidth;
  EXPECT_EQ(squares[0], (UiRect{x + 4, HeaderTop + 2, x + 11 + LargeGrid, HeaderTop + 9 + LargeGrid}));
}

TEST_F(GridPaint, BarNumbersStandOnEveryFourthBar) {
  CurrentBar = 100;  // no play marker in view
  RecordingSurface s;
  DrawBarSelection(s, 0);
  std::vector<std::string> numbers = Texts(s);
  ASSERT_FALSE(numbers.empty());
  for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], std::to_string(1 + 4 * i));
  EXPECT_EQ(static_cast<int>(numbers.size()), (VisibleBars + 3) / 4);
  EXPECT_EQ(HeaderOrigin, 0);
  // Scrolled by one bar, bar 5 (index 4) now stands in the fourth column.
  FirstVisibleBar = 1;
  RecordingSurface scrolled;
  DrawBarSelection(scrolled, 1);
  numbers = Texts(scrolled);
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers[0], "5");
  EXPECT_EQ(HeaderOrigin, 1);
}

TEST_F(GridPaint, ThePlayMarkerMovesAndClearsItsOldPlace) {
  RecordingSurface s;
  DrawPlayPositionMarker(s, 3);
  EXPECT_EQ(PlayMarkerColumn, 3);
  ASSERT_EQ(s.OpsOf(DrawOp::Poly).size(), 1u);
  const int x0 = GridLeft + 3 * SongSettings.BarWidth + 2;
  EXPECT_EQ(s.OpsOf(DrawOp::Poly)[0].points[0], (UiPoint{x0 + 1, HeaderTop}));
  RecordingSurface moved;
  DrawPlayPositionMarker(moved, 4);
  EXPECT_EQ(PlayMarkerColumn, 4);
  // The old place was cleared first.
  ASSERT_FALSE(moved.ops.empty());
  const int ox = GridLeft + 3 * SongSettings.BarWidth;
  bool cleared = false;
  for (const DrawOp& op : moved.OpsOf(DrawOp::Fill)) cleared = cleared || op.rect.left == ox;
  EXPECT_TRUE(cleared);
  // Out of view, no marker is remembered.
  DrawPlayPositionMarker(moved, FirstVisibleBar + VisibleBars + 2);
  EXPECT_EQ(PlayMarkerColumn, -1);
}

TEST_F(GridPaint, ASelectionHighlightsTheBarsOfSelectedTracksWhenItAppliesToThem) {
  // Two sample tracks with no sound in bars 0 to 5; bars 1 to 3 selected, track 0 selected.
  MakeTrack(0, 0, "a.wav").Steps = 36;
  MakeTrack(1, 0, "b.wav").Steps = 36;
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  SelectionFirstBar = 1;
  SelectionLastBar = 3;
  TrackSelectFlags[0] = 1;
  const ColourValue grid = ElementBrushColour(12, ElementBrush::Grid);
  const ColourValue inactive = ElementBrushColour(12, ElementBrush::InactiveGrid);
  const ColourValue highlight = ElementBrushColour(12, ElementBrush::Highlight);
  ASSERT_NE(highlight, grid);
  ASSERT_NE(inactive, grid);
  const struct {
    int selectedOnly, track, bar;
    ColourValue back;
  } cases[] = {
      {1, 0, 0, inactive}, {1, 0, 1, highlight}, {1, 0, 3, highlight}, {1, 0, 4, inactive},
      {1, 1, 2, grid},     {0, 0, 2, grid},      {0, 1, 2, grid},      {0, 1, 5, inactive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selectedOnly << " track " << c.track << " bar " << c.bar);
    SelectedTracksOnly = static_cast<int16_t>(c.selectedOnly);
    RecordingSurface s;
    DrawGridCell(s, c.bar, c.track);
    const std::vector<DrawOp> rects = s.OpsOf(DrawOp::Rect);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects[0].brush, c.back);
    // The row's background without cells takes the same brush over the same bar.
    RecordingSurface row;
    DrawTrackBarBackground(row, c.track);
    const int x = GridLeft + c.bar * SongSettings.BarWidth + 1;
    bool found = false;
    for (const DrawOp& op : row.ops)
      if ((op.kind == DrawOp::Fill || op.kind == DrawOp::Rect) && op.rect.left <= x && op.rect.right > x &&
          op.brush == c.back)
        found = true;
    EXPECT_TRUE(found) << "the row's background";
  }
  SelectedTracksOnly = 0;
  TrackSelectFlags[0] = 0;
  SelectionFirstBar = SelectionLastBar = -1;
}

TEST_F(GridPaint, ASectionShowsOneBandWithOneOutputAndItsOutputCellsWithTwo) {
  TrackRecord& section = MakeTrack(0, 4);
  std::snprintf(section.Name, sizeof section.Name, "Verse");
  MakeTrack(1, 0, "a.wav").Steps = 36;
  SetGridCell(0, 0, 2);
  SetGridCell(3, 0, 1);
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  const int y = GridTop, bw = SongSettings.BarWidth;
  // One output: no cells, one band over the whole grid.
  SongSettings.AudioOutputCount = 1;
  GridCellsPainted = 0;
  RecordingSurface one;
  DrawTrackRow(one, 0, 1);
  EXPECT_EQ(GridCellsPainted, 0) << "no cells";
  bool band = false;
  for (const DrawOp& op : one.ops) {
    if (op.kind == DrawOp::TextOp && op.rect.left >= GridLeft) ADD_FAILURE() << "an output number " << op.text;
    if ((op.kind == DrawOp::Fill || op.kind == DrawOp::Rect) && op.rect.left == GridLeft && op.rect.top == y &&
        op.rect.right == GridLeft + bw * VisibleBars + 1)
      band = true;
  }
  EXPECT_TRUE(band);
  // Two outputs: the cells show the outputs, "2" in bar 0 and "1" in bar 3, each on its box.
  SongSettings.AudioOutputCount = 2;
  RecordingSurface two;
  DrawTrackRow(two, 0, 1);
  std::vector<std::pair<int, std::string>> numbers;
  for (const DrawOp& op : two.OpsOf(DrawOp::TextOp))
    if (op.rect.left >= GridLeft && op.rect.top >= y && op.rect.top < y + SongSettings.RowHeight)
      numbers.push_back({(op.rect.left - GridLeft) / bw, op.text});
  EXPECT_EQ(numbers, (std::vector<std::pair<int, std::string>>{{0, "2"}, {3, "1"}}));
  SongSettings.AudioOutputCount = 1;
}

// ---- Scrolling repaints only what changed --------------------------------------------------------

class GridScroll : public GridPaint {
 protected:
  // The width of the 1280-pixel window in bars.
  static constexpr int kScrollBars = 36;
  // The columns of a row whose cell the surface shows drawn afresh (its framed background).
  static std::set<int> RepaintedColumns(const RecordingSurface& s, int row) {
    std::set<int> out;
    const int bw = SongSettings.BarWidth, top = GridTop + row * SongSettings.RowHeight;
    for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
      if (op.rect.top == top && op.rect.right - op.rect.left == bw + 1 && op.rect.left >= GridLeft &&
          (op.rect.left - GridLeft) % bw == 0)
        out.insert((op.rect.left - GridLeft) / bw);
    return out;
  }
  void SetUp() override {
    GridPaint::SetUp();
    // A sample track that plays every bar, a MIDI track every other bar, an effect track with one
    // value, and an empty MIDI track.
    MakeTrack(0, 0, "loop.wav").Steps = 36;
    MakeTrack(1, 1).Steps = 36;
    MakeTrack(2, 3).SubKind = 2;
    MakeTrack(3, 1).Steps = 36;
    for (int b = 0; b < 60; ++b) {
      SetGridCell(b, 0, 1);
      SetGridCell(b, 1, static_cast<int16_t>(b % 2 ? 0 : 1));
    }
    SetGridCell(10, 2, 150);
    SongHead.HighestUsedTrack = 3;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
  }
};

TEST_F(GridScroll, ScrollingByOneBarRepaintsOnlyTheCellsThatDiffer) {
  RecordingSurface full;
  RedrawGrid(full, 1);
  EXPECT_EQ(GridCellsPainted, 4 * VisibleBars);

  GridCellsPainted = 0;
  FirstVisibleBar = 1;
  RecordingSurface s;
  RedrawGrid(s, 0);
  ASSERT_EQ(VisibleBars, kScrollBars);
  // Track 0 plays every bar: nothing changes. Track 1 alternates: every column changes. The effect
  // track's one value moves from column 10 to 9, and its first column shows the value in force.
  // The empty MIDI track shows a mark at bars 0, 8, 16 ...: where one enters or leaves a column.
  std::set<int> all;
  for (int c = 0; c < kScrollBars; ++c) all.insert(c);
  EXPECT_EQ(RepaintedColumns(s, 0), std::set<int>{});
  EXPECT_EQ(RepaintedColumns(s, 1), all);
  EXPECT_EQ(RepaintedColumns(s, 2), (std::set<int>{0, 9, 10}));
  EXPECT_EQ(RepaintedColumns(s, 3), (std::set<int>{0, 7, 8, 15, 16, 23, 24, 31, 32}));
  EXPECT_EQ(GridCellsPainted, kScrollBars + 3 + 9);
  EXPECT_EQ(GridOrigin.bar, 1);

  // Nothing moved: only the first column of the effect track and the 8-bar marks of the empty
  // MIDI track are drawn again.
  GridCellsPainted = 0;
  RecordingSurface again;
  RedrawGrid(again, 0);
  EXPECT_EQ(RepaintedColumns(again, 0), std::set<int>{});
  EXPECT_EQ(RepaintedColumns(again, 1), std::set<int>{});
  EXPECT_EQ(RepaintedColumns(again, 2), std::set<int>{0});
  EXPECT_EQ(RepaintedColumns(again, 3), (std::set<int>{7, 15, 23, 31}));
  EXPECT_EQ(GridCellsPainted, 5);
}

TEST_F(GridScroll, WithASelectionEveryCellIsRepainted) {
  SelectionFirstBar = 2;
  SelectionLastBar = 4;
  FirstVisibleBar = 1;
  GridCellsPainted = 0;
  RecordingSurface s;
  RedrawGrid(s, 0);
  EXPECT_EQ(GridCellsPainted, 4 * VisibleBars);
  SelectionFirstBar = SelectionLastBar = -1;
}

}  // namespace
