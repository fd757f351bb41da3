/*
 * Checks the drawing routines against a RecordingSurface, which keeps both the pixels and a list
 * of the operations. Tests set global element colours, bitmaps and panel geometry, draw, and
 * compare pixels or the kind, order and number of operations. Edges follow two rules: an element
 * fill ends at column right - 1 and row bottom - 2, while painting the window background includes
 * its right and bottom. Device bitmaps made here have to be freed by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/recording_surface.h"

namespace {

using corvina_test::UiFixture;
class DrawingTest : public UiFixture {};

constexpr ColourValue kGreen = Rgb(20, 160, 20);

// For the rectangle 0, 0, 10, 10 this means columns 0 to 9 and rows 0 to 8, hence 10 and 9. Later
// tests pass a bottom one larger to make up for the missing row.
TEST_F(DrawingTest, FillPaintsTheColumnsToRightAndTheRowsToBottomLessTwo) {
  ColourElements[3].wcolor = static_cast<int32_t>(kGreen);
  RecordingSurface s(20, 20, 0);
  FillElementRect(s, 0, 0, 10, 10, 3);
  int columns = 0, rows = 0;
  for (int x = 0; x < 20; ++x) columns += s.PixelAt(x, 0) == kGreen;
  for (int y = 0; y < 20; ++y) rows += s.PixelAt(0, y) == kGreen;
  EXPECT_EQ(columns, 10);
  EXPECT_EQ(rows, 9);
}

// The surface starts as 0, so a pixel still 0 shows that element 16 painted nothing.
TEST_F(DrawingTest, NegativeElementsFillLightGreyAndElementsAboveFifteenNothing) {
  RecordingSurface s(8, 8, 0);
  FillElementRect(s, 0, 0, 4, 5, -2);
  EXPECT_EQ(s.PixelAt(3, 3), LightGrey);
  FillElementRect(s, 4, 0, 8, 5, 16);
  EXPECT_EQ(s.PixelAt(5, 1), 0u);
}

// For element 6 an override other than -1 wins over its own colour. With the override off, a 1 in
// the seventh argument of FillElementArea selects element 15's button background, and a 0 the
// element's own colour.
TEST_F(DrawingTest, DialogOverrideAndButtonFaceTakeTheirOwnColours) {
  ColourElements[6].wcolor = static_cast<int32_t>(kGreen);
  BackgroundOverride = static_cast<int32_t>(Rgb(1, 2, 3));
  RecordingSurface s(4, 4, 0);
  FillElementRect(s, 0, 0, 4, 5, 6);
  EXPECT_EQ(s.PixelAt(1, 1), Rgb(1, 2, 3));
  BackgroundOverride = -1;
  ColourElements[15].bbcolor = static_cast<int32_t>(Rgb(9, 9, 9));
  FillElementArea(s, 0, 0, 4, 5, 6, 1, 0);
  EXPECT_EQ(s.PixelAt(1, 1), Rgb(9, 9, 9));
  FillElementArea(s, 0, 0, 4, 5, 6, 0, 0);
  EXPECT_EQ(s.PixelAt(1, 1), kGreen);
}

// The start within a tile is position plus origin, wrapped to 0 up to size - 1, also for negative
// sums: 0 - 5 gives 27, and 3 - 70 = -67 gives 29 after adding 96.
TEST_F(DrawingTest, TileOriginShiftsTheFirstTileColumn) {
  EXPECT_EQ(TileStart(0, -5, 32), 27);
  EXPECT_EQ(TileStart(10, 0, 32), 10);
  EXPECT_EQ(TileStart(40, 0, 32), 8);
  EXPECT_EQ(TileStart(3, -70, 32), 29);
  ElementBackgrounds[2] = SolidBitmap(32, 32, kGreen);
  TileOrigin = TileOffset{-5, 0};
  RecordingSurface s(80, 40, 0);
  FillElementRect(s, 0, 0, 70, 11, 2);
  std::vector<DrawOp> copies = s.OpsOf(DrawOp::Copy);
  ASSERT_GE(copies.size(), 3u);
  // Starting at source column 27 of 32 leaves 5 columns, so the second copy begins at x = 5 with a
  // full tile.
  EXPECT_EQ(copies[0].sourceX, 27);
  EXPECT_EQ(copies[0].rect.right - copies[0].rect.left, 5);
  EXPECT_EQ(copies[1].sourceX, 0);
  EXPECT_EQ(copies[1].rect.left, 5);
  EXPECT_EQ(s.PixelAt(69, 9), kGreen);
  EXPECT_EQ(s.PixelAt(70, 0), 0u);
  // The handle is freed before the entry is emptied, which would otherwise lose it.
  FreeDeviceBitmap(ElementBackgrounds[2].handle);
  ElementBackgrounds[2] = SchemeBitmap{};
}

// The bottom of 251 gives 250 rows. Both directions split into 100, 100 and 50, which makes 3 x 3
// = 9 copies.
TEST_F(DrawingTest, LargeTilesAreCopiedInBlocksOfAtMostAHundred) {
  ElementBackgrounds[2] = SolidBitmap(250, 250, kGreen);
  RecordingSurface s;
  FillElementRect(s, 0, 0, 250, 251, 2);
  std::vector<DrawOp> copies = s.OpsOf(DrawOp::Copy);
  EXPECT_EQ(copies.size(), 9u);
  for (const DrawOp& c : copies) {
    EXPECT_LE(c.rect.right - c.rect.left, 100);
    EXPECT_LE(c.rect.bottom - c.rect.top, 100);
  }
  FreeDeviceBitmap(ElementBackgrounds[2].handle);
  ElementBackgrounds[2] = SchemeBitmap{};
}

// The cut is a third rounded down, so 31 gives 10 and 8 gives 2. The points run clockwise from the
// top edge, with right and bottom exclusive: a cut of 3 on 10 to 19 gives x = 13 and 18 - 3 = 15.
TEST_F(DrawingTest, OctagonCutsAThirdRaisedToThreeAboveEightPixels) {
  EXPECT_EQ(OctagonCut(0, 9), 3);
  EXPECT_EQ(OctagonCut(0, 8), 2);
  EXPECT_EQ(OctagonCut(0, 31), 10);
  UiPoint p[8];
  OctagonPoints(10, 20, 19, 29, p);
  const UiPoint expected[8] = {{13, 20}, {15, 20}, {18, 23}, {18, 25},
                               {15, 28}, {13, 28}, {10, 25}, {10, 23}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(p[i] == expected[i]) << i;
}

// The background must lie between shadow and grid in each channel; the brighter of those two is
// then the light brush and the other the dark one. In the third case green has shadow 150 and grid
// 220, both above 128, so white and mid grey are used, as for a negative element.
TEST_F(DrawingTest, BevelBrushesFollowTheOrderOfShadowBackgroundAndGrid) {
  struct Case {
    ColourValue shadow, grid, background;
    ColourValue light, dark;
  } cases[] = {
      {Rgb(50, 50, 50), Rgb(220, 220, 220), Rgb(128, 128, 128), Rgb(220, 220, 220), Rgb(50, 50, 50)},
      {Rgb(200, 200, 200), Rgb(30, 30, 30), Rgb(100, 100, 100), Rgb(200, 200, 200), Rgb(30, 30, 30)},
      // No consistent order: one channel breaks it.
      {Rgb(50, 150, 50), Rgb(220, 220, 220), Rgb(128, 128, 128), Rgb(255, 255, 255), Rgb(128, 128, 128)},
  };
  for (const Case& c : cases) {
    ColourElements[4].shcolor = static_cast<int32_t>(c.shadow);
    ColourElements[4].gcolor = static_cast<int32_t>(c.grid);
    ColourElements[4].wcolor = static_cast<int32_t>(c.background);
    ColourValue light, dark;
    PickBevelBrushes(4, &light, &dark);
    EXPECT_EQ(light, c.light);
    EXPECT_EQ(dark, c.dark);
  }
  ColourValue light, dark;
  PickBevelBrushes(-1, &light, &dark);
  EXPECT_EQ(light, Rgb(255, 255, 255));
  EXPECT_EQ(dark, Rgb(128, 128, 128));
}

// The two numbers after the rectangle are the width and the kind. Width 2 puts the inner corners 2
// pixels in, such as (2, 8) and (18, 2). Kind 0 draws nothing, and BevelRightEdge at 0 drops the
// fourth polygon.
TEST_F(DrawingTest, BevelEdgeKindsGiveTheirTrapezoidsAndTheRightSideCanBeLeftOut) {
  RecordingSurface s;
  DrawBevelEdge(s, UiRect{0, 0, 20, 10}, 2, 3, -1);
  std::vector<DrawOp> polys = s.OpsOf(DrawOp::Poly);
  ASSERT_EQ(polys.size(), 4u);
  EXPECT_EQ(polys[0].brush, Rgb(128, 128, 128));  // left, dark
  EXPECT_EQ(polys[1].brush, Rgb(128, 128, 128));  // top
  EXPECT_EQ(polys[2].brush, LightGrey);           // bottom
  EXPECT_EQ(polys[3].brush, LightGrey);           // right
  EXPECT_TRUE(polys[0].points[2] == (UiPoint{2, 8}));
  EXPECT_TRUE(polys[3].points[3] == (UiPoint{18, 2}));
  for (const DrawOp& p : polys) EXPECT_EQ(p.pen, NoColour);
  s.ops.clear();
  DrawBevelEdge(s, UiRect{0, 0, 20, 10}, 1, 2, -1);
  EXPECT_EQ(s.OpsOf(DrawOp::Poly)[0].brush, Rgb(255, 255, 255));
  s.ops.clear();
  BevelRightEdge = 0;
  DrawBevelEdge(s, UiRect{0, 0, 20, 10}, 1, 1, -1);
  EXPECT_EQ(s.OpsOf(DrawOp::Poly).size(), 3u);
  s.ops.clear();
  DrawBevelEdge(s, UiRect{0, 0, 20, 10}, 1, 0, -1);
  EXPECT_TRUE(s.ops.empty());
}

// The outer edge takes the first four polygons, so number 4 opens the inner edge, which starts at
// 2 + 1 = 3.
TEST_F(DrawingTest, BevelShrinksByWidthAndGapForTheInnerEdge) {
  RecordingSurface s;
  DrawBevel(s, UiRect{0, 0, 40, 20}, 2, 1, 1, 2, -1);
  std::vector<DrawOp> polys = s.OpsOf(DrawOp::Poly);
  ASSERT_EQ(polys.size(), 8u);
  EXPECT_TRUE(polys[4].points[0] == (UiPoint{3, 3}));
}

// Right and bottom are exclusive for the frame: 22 and 12 put the last column at 21 and the last
// row at 11.
TEST_F(DrawingTest, ElementFrameFillsFourSides) {
  ColourElements[7].wcolor = static_cast<int32_t>(kGreen);
  RecordingSurface s(30, 30, 0);
  DrawElementFrame(s, 2, 2, 22, 12, 7);
  EXPECT_EQ(s.PixelAt(2, 5), kGreen);
  EXPECT_EQ(s.PixelAt(21, 5), kGreen);
  EXPECT_EQ(s.PixelAt(10, 2), kGreen);
  EXPECT_EQ(s.PixelAt(10, 3), 0u);  // the top fill is one row: rows run to bottom - 2
  EXPECT_EQ(s.PixelAt(10, 11), kGreen);
  EXPECT_EQ(s.PixelAt(10, 6), 0u);
}

// On a normal surface key-coloured pixels let element 11's fill show, and the drawing is bracketed
// by one Begin. On a tool tip the bitmap is copied as it is, key colour included.
TEST_F(DrawingTest, KeyedBitmapsAreComposedOverTheElementAndPlainIntoTheToolTip) {
  ColourElements[11].wcolor = static_cast<int32_t>(kGreen);
  Image picture(4, 4, KeyColour);
  picture.At(1, 1) = Rgb(1, 1, 1);
  SchemeBitmap b;
  b.handle = CreateDeviceBitmap(picture);
  b.width = b.height = 4;
  b.hasKey = true;
  RecordingSurface s(10, 10, 0);
  DrawTrackIcon(s, b, 2, 2);
  EXPECT_EQ(s.PixelAt(2, 2), kGreen);
  EXPECT_EQ(s.PixelAt(3, 3), Rgb(1, 1, 1));
  EXPECT_EQ(s.OpsOf(DrawOp::Begin).size(), 1u);
  RecordingSurface tip(10, 10, 0);
  tip.toolTip = true;
  DrawBitmapAt(tip, b, 2, 2, 11);
  EXPECT_EQ(tip.PixelAt(2, 2), KeyColour);
  EXPECT_TRUE(tip.OpsOf(DrawOp::Begin).empty());
  FreeDeviceBitmap(b.handle);
}

// The song window's panels with a grid at 200, header at 40, 10 bars of 20, rows of 16, 5 shown.
void LayOutSongWindow() {
  SongPanels = SongPanelGeometry{200, 40, 20, 10, 16, 5, 0};
}

// Elements 11, 12 and 14 look alike here, so no panel needs cutting out and one fill is enough.
// The element number -3 selects the song window.
TEST_F(DrawingTest, SongWindowWithOneLookPaintsOnePlainArea) {
  LayOutSongWindow();
  for (int e : {11, 12, 14}) ColourElements[e].wcolor = static_cast<int32_t>(kGreen);
  RecordingSurface s(500, 300, 0);
  PaintWindowBackground(s, 0, 0, 499, 299, -3);
  EXPECT_EQ(s.OpsOf(DrawOp::Fill).size(), 1u);
  EXPECT_TRUE(s.OpsOf(DrawOp::Exclude).empty());
  EXPECT_EQ(s.PixelAt(499, 299), kGreen);
}

// Elements 11 and 14 share one bitmap, so the bar panel of element 12 is the one that differs. Its
// edges are 195, 77, 426 and 189 for this layout, and the recorded rectangle lies one pixel inside
// them.
TEST_F(DrawingTest, SongWindowPaintsTheBarPanelFirstAndNeverTilesTheMainBitmapOverIt) {
  LayOutSongWindow();
  ColourElements[11].wcolor = static_cast<int32_t>(Rgb(1, 1, 1));
  ColourElements[14].wcolor = static_cast<int32_t>(Rgb(1, 1, 1));
  ElementBackgrounds[12] = SolidBitmap(16, 16, Rgb(200, 0, 0));
  ElementBackgrounds[14] = SolidBitmap(16, 16, Rgb(0, 0, 200));
  ElementBackgrounds[11] = ElementBackgrounds[14];
  RecordingSurface s(500, 300, 0);
  PaintWindowBackground(s, 0, 0, 499, 299, -3);
  // The bar panel: left L - 5, top T + 37, right L + V x W + 26, bottom T + 69 + R x N.
  EXPECT_TRUE(PanelRects[0] == (UiRect{196, 78, 425, 188}));
  ASSERT_FALSE(s.ops.empty());
  EXPECT_EQ(s.OpsOf(DrawOp::Copy)[0].bitmap, ElementBackgrounds[12].handle);
  EXPECT_EQ(s.PixelAt(300, 100), Rgb(200, 0, 0));
  EXPECT_EQ(s.PixelAt(450, 100), Rgb(0, 0, 200));
  EXPECT_EQ(s.PixelAt(10, 10), Rgb(0, 0, 200));
  for (const DrawOp& op : s.OpsOf(DrawOp::Copy)) {
    if (op.bitmap != ElementBackgrounds[14].handle) continue;
    // Blocks of the main bitmap may cross the panel's edge, so only those lying wholly inside it
    // count as a failure.
    bool inside = op.rect.left >= 197 && op.rect.right <= 424 && op.rect.top >= 79 && op.rect.bottom <= 187;
    EXPECT_FALSE(inside);
  }
  EXPECT_EQ(BackgroundPaintHold.load(), 0);
  FreeDeviceBitmap(ElementBackgrounds[12].handle);
  // Element 11 holds the same handle, so this one call covers both entries.
  FreeDeviceBitmap(ElementBackgrounds[14].handle);
  for (SchemeBitmap& b : ElementBackgrounds) b = SchemeBitmap{};
  SongPanels = SongPanelGeometry{};
}

// The track-list panel, painted with its own element when it looks unlike the main window: it
// ends 8 pixels left of the grid and 25 above the grid's foot (22 with a pane open below), and
// a smaller rectangle to paint cuts it two pixels outside its own edges.
TEST_F(DrawingTest, SongWindowPaintsTheTrackListPanelToItsEdges) {
  const ColourValue list = Rgb(200, 0, 0), main = Rgb(0, 0, 200);
  ColourElements[11].wcolor = static_cast<int32_t>(list);
  ColourElements[12].wcolor = static_cast<int32_t>(main);
  ColourElements[14].wcolor = static_cast<int32_t>(main);
  struct Case {
    const char* name;
    int paneOpen;
    UiRect paint;  // left, top, right, bottom
    UiRect panel;  // its edges; what is painted and recorded lies one pixel inside them
  } cases[] = {
      {"the whole window", 0, {0, 0, 499, 299}, {2, 39, 192, 164}},
      {"a pane open below", 1, {0, 0, 499, 299}, {2, 39, 192, 167}},
      {"a part of the list", 0, {50, 60, 150, 100}, {48, 58, 152, 102}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayOutSongWindow();
    SongPanels.paneOpen = c.paneOpen;
    RecordingSurface s(500, 300, 0);
    PaintWindowBackground(s, c.paint.left, c.paint.top, c.paint.right, c.paint.bottom, -3);
    const UiRect& p = PanelRects[1];
    EXPECT_EQ(p.left, c.panel.left + 1);
    EXPECT_EQ(p.top, c.panel.top + 1);
    EXPECT_EQ(p.right, c.panel.right - 1);
    EXPECT_EQ(p.bottom, c.panel.bottom - 1);
    EXPECT_TRUE(PanelRects[0] == UiRect{}) << "the bar panel looks like the main window";
    EXPECT_EQ(s.PixelAt(100, 90), list);
    // The partial paint does not reach these points, so they are checked for the whole-window
    // cases.
    if (c.paint.left == 0) {
      EXPECT_EQ(s.PixelAt(100, 20), main) << "above the list";
      EXPECT_EQ(s.PixelAt(195, 90), main) << "between the list and the grid";
      EXPECT_EQ(s.PixelAt(100, c.panel.bottom + 2), main) << "below the list";
    }
  }
  SongPanels = SongPanelGeometry{};
}

// Element 12 has a look of its own, so a paint would leave operations behind; with an all-zero
// geometry there must be none.
TEST_F(DrawingTest, SongWindowIsNotPaintedBeforeItsLayout) {
  SongPanels = SongPanelGeometry{};
  ColourElements[12].wcolor = static_cast<int32_t>(kGreen);
  RecordingSurface s(50, 50, 0);
  PaintWindowBackground(s, 0, 0, 49, 49, -3);
  EXPECT_TRUE(s.ops.empty());
}

}  // namespace
