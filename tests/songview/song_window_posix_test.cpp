// The song window's commands natively, where the main window is a recording surface: showing and
// hiding the details, dragging the pane split, and the icons drawn through a context.
#include <gtest/gtest.h>

#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/recording_surface.h"

// Runs the layout, the pane split, the icons and the bar scrolling without a real window. The
// fixture feeds fixed window sizes into NativeLayoutMetrics and points NativeMainSurface at a
// RecordingSurface, so each test can call a command and check the layout globals or the recorded
// drawing operations. Both must be in place before LayoutMainWindow runs.
extern LayoutMetrics NativeLayoutMetrics;

namespace {

class SongWindowNative : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    NativeLayoutMetrics = LayoutMetrics{};
    NativeLayoutMetrics.desktopWidth = 1280;
    NativeLayoutMetrics.windowWidth = 1280;
    NativeLayoutMetrics.clientWidth = 1272;
    NativeLayoutMetrics.clientHeight = 900;
    // The global holds a bare pointer to a member of the fixture, so TearDown has to clear it
    // before the fixture object goes away.
    NativeMainSurface = &surface_;
    LayoutMainWindow(0);
  }
  void TearDown() override {
    NativeMainSurface = nullptr;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    SongFixture::TearDown();
  }
  RecordingSurface surface_;
};

// Hiding the details moves the grid left by 279 pixels, from 627 to 348, and the space gained goes
// to more bars. The second toggle must restore both values exactly.
TEST_F(SongWindowNative, ToggleTrackDetailsMovesTheGrid) {
  EXPECT_EQ(GridLeft, 627);
  const int bars = VisibleBars;
  ToggleTrackDetails();
  EXPECT_EQ(TrackDetailsHidden, 1);
  EXPECT_EQ(GridLeft, 348);
  EXPECT_GT(VisibleBars, bars);
  ToggleTrackDetails();
  EXPECT_EQ(TrackDetailsHidden, 0);
  EXPECT_EQ(GridLeft, 627);
  EXPECT_EQ(VisibleBars, bars);
}

TEST_F(SongWindowNative, DraggingThePaneSplitStoresItAndLaysOut) {
  OpenLowerPane = PaneOverview;
  LayoutMainWindow(0);
  const int rows = RowsAbovePanes;
  // Without a stored split the pane takes about a third of the rows. If 33 rows fitted, the song
  // would show 2 * 33 / 3 - 2 = 20.
  ASSERT_EQ(ShownRows, 2 * rows / 3 - 2);
  const int rh = SongSettings.RowHeight;
  // The point lies 3 pixels into row 10, so the split falls to the row boundary above it and ten
  // rows stay visible.
  DragPaneSplit(GridTop + 10 * rh + 3);
  // What is stored is the number of rows given to the pane, not the number left to the song.
  EXPECT_EQ(LowerPaneSplit[1][PaneOverview], rows - 10);
  EXPECT_EQ(ShownRows, 10);
  // Beyond the limits nothing moves.
  DragPaneSplit(GridTop + (rows - 2) * rh);
  // A drag that would leave the pane only two rows is ignored as a whole; the split is not moved
  // to the nearest permitted row.
  EXPECT_EQ(ShownRows, 10);
  DragPaneSplit(GridTop - 5);
  EXPECT_EQ(ShownRows, 10);
}

TEST_F(SongWindowNative, TheIconsDrawnThroughAContext) {
  RecordingSurface s;
  DrawTickIcon(&s, 10, 20, 1);
  ASSERT_EQ(s.OpsOf(DrawOp::Poly).size(), 1u);
  EXPECT_EQ(s.OpsOf(DrawOp::Poly)[0].brush, EffectGreen);
  EXPECT_EQ(s.OpsOf(DrawOp::LineOp).size(), 4u);
  RecordingSurface cross;
  DrawCrossIcon(&cross, 10, 20, 1);
  ASSERT_EQ(cross.OpsOf(DrawOp::Poly).size(), 1u);
  EXPECT_EQ(cross.OpsOf(DrawOp::Poly)[0].brush, StopRed);
  // Without a context nothing is drawn, not even on the window.
  DrawTickIcon(nullptr, 10, 20, 1);
  EXPECT_TRUE(surface_.OpsOf(DrawOp::Poly).empty());
}

TEST_F(SongWindowNative, ScrollingDrawsOnTheWindow) {
  MakeTrack(0, 1);
  for (int b = 0; b < 40; ++b) SetGridCell(b, 0, static_cast<int16_t>(b % 3 == 0 ? 1 : 0));
  SongHead.HighestUsedTrack = 0;
  SetViewOrigin(0, 0);
  // Clearing the recording and the counter here means that only the drawing done by the scroll
  // itself is counted.
  surface_.ops.clear();
  GridCellsPainted = 0;
  ScrollBarsRight();
  EXPECT_EQ(FirstVisibleBar, 1);
  EXPECT_GT(GridCellsPainted, 0);
  EXPECT_FALSE(surface_.ops.empty());
  ScrollBarsLeft();
  ScrollBarsLeft();  // at bar 0 nothing moves
  EXPECT_EQ(FirstVisibleBar, 0);
  // Twelve visible bars with the view at bar 5 make a full page back end at bar -7, so the view
  // has to stop at 0.
  FirstVisibleBar = 5;
  VisibleBars = 12;
  ScrollBarsPageLeft();
  EXPECT_EQ(FirstVisibleBar, 0);
}

}  // namespace
