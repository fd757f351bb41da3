// The song overview's cells natively: the scale, the looks of the cache, what a repaint draws,
// the frame of the visible part, the view moves of a click and a scroll, and its tooltip text.
#include <gtest/gtest.h>

#include <cstring>

#include "base/preferences.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/navigators.h"
#include "songview/song_overview.h"
#include "tests/songview/painting_fixture.h"

namespace corvina_test {
namespace {

class SongOverviewTest : public PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    savedZoom = ZoomScale;
    ZoomScale = 0;
    NativeOverviewSurface = &canvas;
    NativeOverviewWidth = 420;
    NativeOverviewHeight = 220;
    OverviewFirstTrack = 0;
    OverviewFirstBar = 0;
  }
  void TearDown() override {
    CloseSongOverview();
    NativeOverviewSurface = nullptr;
    NativeOverviewWidth = NativeOverviewHeight = 0;
    ZoomScale = savedZoom;
    PaintingFixture::TearDown();
  }
  // Opens the overview on a canvas of the native size.
  void Open() {
    ToggleSongOverview();
    ASSERT_NE(OverviewWindow, nullptr);
    // The window's layout as the 1280-pixel main window has it.
    Lay(1);
  }
  RecordingSurface canvas{420, 220, Rgb(1, 2, 3)};
  int16_t savedZoom = 0;
};

TEST_F(SongOverviewTest, ScaleFollowsTheZoomTable) {
  struct Case {
    int zoom, width, height, cell, rows, columns;
  } cases[] = {
      {0, 420, 220, 8, 24, 49},
      {1, 420, 220, 6, 32, 65},
      {2, 420, 220, 4, 49, 99},
      {3, 600, 220, 3, 65, 192},  // (600 - 20) / 3 - 1 bars
      {3, 600, 4000, 3, 998, 192},
  };
  for (const Case& c : cases) {
    ZoomScale = static_cast<int16_t>(c.zoom);
    ComputeOverviewScale(c.width, c.height);
    EXPECT_EQ(OverviewCellSize, c.cell) << c.zoom;
    EXPECT_EQ(OverviewRows, c.rows) << c.zoom;
    EXPECT_EQ(OverviewColumns, c.columns) << c.zoom;
    EXPECT_EQ(OverviewLook.size(), static_cast<size_t>(c.rows) * c.columns);
    EXPECT_EQ(OverviewColourCache[0], 1);
  }
}

TEST_F(SongOverviewTest, CellLooksByTrackKindAndMark) {
  MakeTrack(0, 1, "a.wav");
  MakeTrack(1, 1, "b.wav").Enabled = 0;
  MakeTrack(2, 3);
  MakeTrack(3, 4);
  SetGridCell(5, 0, 1);
  SetGridCell(6, 0, 2);
  SetGridCell(7, 0, -2);
  SetGridCell(5, 1, 1);
  SetGridCell(5, 2, 140);
  Open();
  PaintOverviewCells(canvas, true);
  const int cols = OverviewColumns;
  struct Case {
    int row, column, look;
  } cases[] = {
      {0, 5, 1 + 2}, {0, 6, 1 + 4}, {0, 7, 1 + 8}, {0, 8, 1},  // start, continuation, stop, empty
      {1, 5, 1 + 2 + 8},                                      // a disabled track
      {2, 5, 255},                                            // an effect track always repaints
      {3, 5, 1 + 6},                                          // a section
      {0, 40, 0},                                             // beyond the arrangement's bars
  };
  ASSERT_GT(VisibleBars, 8);
  ASSERT_LT(VisibleBars, 40);
  for (const Case& c : cases) EXPECT_EQ(OverviewLook[c.row * cols + c.column], c.look) << c.row << "," << c.column;
  // A bar selection marks the visible cells outside it with 8.
  SelectionFirstBar = 6;
  SelectionLastBar = 6;
  PaintOverviewCells(canvas, false);
  EXPECT_EQ(OverviewLook[0 * cols + 5], 8 + 2);
  EXPECT_EQ(OverviewLook[0 * cols + 6], 1 + 4);
}

TEST_F(SongOverviewTest, ARepaintDrawsOnlyChangedCells) {
  MakeTrack(0, 1, "a.wav");
  MakeTrack(1, 1, "b.wav");
  SetGridCell(2, 0, 1);
  Open();
  OverviewCellsDrawn = 0;
  PaintOverviewCells(canvas, true);
  // The background is painted whole; then every cell that shows more than it.
  int shown = 0;
  for (uint8_t look : OverviewLook) shown += look != 0;
  EXPECT_EQ(OverviewCellsDrawn, shown);
  EXPECT_GT(shown, VisibleBars * 2);
  const std::vector<DrawOp> fills = canvas.OpsOf(DrawOp::Fill);
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills[0].rect, (UiRect{0, 0, OverviewColumns * OverviewCellSize, OverviewRows * OverviewCellSize}));
  OverviewCellsDrawn = 0;
  PaintOverviewCells(canvas, false);
  EXPECT_EQ(OverviewCellsDrawn, 0);
  // One cell value and one track colour change: the cell, then the colour's whole row.
  SetGridCell(3, 1, 1);
  PaintOverviewCells(canvas, false);
  EXPECT_EQ(OverviewCellsDrawn, 1);
  OverviewCellsDrawn = 0;
  Track(0).OwnColour = 1;
  Track(0).Colour = static_cast<int32_t>(Rgb(10, 200, 30));
  PaintOverviewCells(canvas, false);
  EXPECT_EQ(OverviewCellsDrawn, OverviewColumns);
}

TEST_F(SongOverviewTest, CellPixelsShowTrackColoursAndKinds) {
  MakeTrack(0, 1, "a.wav");
  MakeTrack(1, 1, "b.wav");
  MakeTrack(2, 6, "c.wav");
  MakeTrack(3, 4);
  Track(1).OwnColour = 1;
  Track(1).Colour = static_cast<int32_t>(Rgb(10, 200, 30));
  Track(3).OwnColour = 1;
  Track(3).Colour = static_cast<int32_t>(Rgb(200, 20, 90));
  for (int t = 0; t < 3; ++t) SetGridCell(2, t, 1);
  SetGridCell(3, 0, -2);
  Open();
  PaintOverviewCells(canvas, true);
  struct Case {
    int column, row;
    ColourValue colour;
  } cases[] = {
      {2, 0, Rgb(112, 112, 192)},  // a note-less sound start
      {3, 0, Rgb(255, 64, 64)},    // a stop marker
      {2, 1, Rgb(10, 200, 30)},    // the track's own colour
      {2, 2, Rgb(255, 64, 64)},    // kind 6
      {2, 3, Rgb(200, 20, 90)},    // a section band in its colour (cell 0)
  };
  for (const Case& c : cases)
    EXPECT_EQ(canvas.PixelAt(c.column * 8 + 4, c.row * 8 + 4), c.colour) << c.column << "," << c.row;
}

TEST_F(SongOverviewTest, FrameSurroundsTheVisiblePart) {
  MakeTrack(0, 1, "a.wav");
  SetViewOrigin(2, 3);
  Open();
  OverviewFirstTrack = 0;
  OverviewFirstBar = 0;
  canvas.ops.clear();
  DrawOverviewFrame(canvas);
  const std::vector<DrawOp> rects = canvas.OpsOf(DrawOp::Rect);
  ASSERT_EQ(rects.size(), 2u);
  const int c = OverviewCellSize;
  EXPECT_EQ(rects[0].rect, (UiRect{0, 0, OverviewColumns * c + 1, OverviewRows * c + 1}));
  const int right = std::min<int>((3 + VisibleBars) * c + 1, OverviewColumns * c + 1);
  const int bottom = std::min<int>((2 + ShownRows) * c + 1, OverviewRows * c + 1);
  EXPECT_EQ(rects[1].rect, (UiRect{3 * c, 2 * c, right, bottom}));
  EXPECT_EQ(rects[1].pen, Rgb(128, 128, 128));
}

TEST_F(SongOverviewTest, ClickMovesTheView) {
  Open();
  OverviewFirstTrack = 0;
  OverviewFirstBar = 0;
  const int c = OverviewCellSize;
  struct Case {
    int x, y, track, bar;
  } cases[] = {
      // Middle of the overview: the clicked track half a screen below the top row.
      {30 * c + 2, 20 * c + 2, std::max(0, 20 - ShownRows / 2), std::max(0, 30 - VisibleBars / 2)},
      {1, 1, 0, 0},  // the top row counts back past 0 and is clamped
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(JumpFromOverview(k.x, k.y));
    EXPECT_EQ(FirstVisibleTrack, k.track);
    EXPECT_EQ(FirstVisibleBar, k.bar);
  }
  // A first track further down: the top row counts back by index.
  OverviewFirstTrack = 40;
  ASSERT_TRUE(JumpFromOverview(1, 1));
  EXPECT_EQ(FirstVisibleTrack, 40 - ShownRows / 2);
  EXPECT_FALSE(JumpFromOverview(OverviewColumns * c, 1));
}

TEST_F(SongOverviewTest, FoldedTracksHaveNoRow) {
  for (int t = 0; t < 6; ++t) MakeTrack(t, 1, "a.wav");
  SetGridCell(1, 4, 1);
  TrackShownFlags[2] = 0;
  TrackShownFlags[3] = 0;
  Open();
  PaintOverviewCells(canvas, true);
  // Track 4 stands in the third row, as in the arrangement.
  EXPECT_EQ(OverviewLook[2 * OverviewColumns + 1], 1 + 2);
  char text[64];
  Track(4).Kind = 4;
  std::strcpy(Track(4).FileName, "");
  OverviewSectionName(2 * OverviewCellSize + 1, text, sizeof text);
  EXPECT_STREQ(text, "Track 5 Section");
}

TEST_F(SongOverviewTest, UpdateOverviewCellDrawsOneCell) {
  MakeTrack(0, 1, "a.wav");
  Open();
  PaintOverviewCells(canvas, true);
  OverviewCellsDrawn = 0;
  SetGridCell(4, 0, 1);
  UpdateOverviewCell(0, 4);
  EXPECT_EQ(OverviewCellsDrawn, 1);
  UpdateOverviewCell(0, OverviewColumns + 3);  // outside the columns
  UpdateOverviewCell(0, 4);                    // unchanged
  EXPECT_EQ(OverviewCellsDrawn, 1);
  GridPaintBusy = 1;
  SetGridCell(5, 0, 1);
  UpdateOverviewCell(0, 5);
  GridPaintBusy = 0;
  EXPECT_EQ(OverviewCellsDrawn, 1);
}

TEST_F(SongOverviewTest, ToggleOpensAndCloses) {
  Open();
  EXPECT_EQ(OpenLowerPane, PaneOverview);
  ToggleSongOverview();
  EXPECT_EQ(OverviewWindow, nullptr);
  EXPECT_EQ(OpenLowerPane, PaneNone);
  EXPECT_TRUE(OverviewLook.empty());
}

}  // namespace
}  // namespace corvina_test
