// The arrangement view's geometry: the layout pass at desktop sizes with the details shown and
// hidden, the rows that folded groups leave, the clamps at the end of the track table, the lower
// pane's split and the row under a y.
#include <gtest/gtest.h>

#include <vector>

#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"

namespace {

class Layout : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    GridTypeSetting = 2;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    FirstVisibleTrack = 0;
    FirstVisibleBar = 0;
    for (auto& pane : LowerPaneSplit) for (int32_t& s : pane) s = 0;
    RowsAbovePanes = 0;
    VisibleBars = 0;
    ShownRows = 0;
    RecomputeShownTracks();
  }
  void TearDown() override {
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    SongFixture::TearDown();
  }
  // A window of the given client size on a desktop of a width (the frame adds 8 and 30).
  static LayoutOutcome Lay(int desktop, int width, int height, int kind = 0) {
    LayoutMetrics m;
    m.desktopWidth = desktop;
    m.windowWidth = width + 8;
    m.windowHeight = height + 30;
    m.clientWidth = width;
    m.clientHeight = height;
    m.meterWidth = 50;
    m.outputDevices = 1;
    return ComputeLayout(m, kind);
  }
};

TEST_F(Layout, DesktopSizesAndDetails) {
  struct Case {
    int desktop, width, height, hidden;
    int large, gridLeft, bars, rows, toolbarSpread, headerSpread, browserExtra;
  } cases[] = {
      // 1280 wide (class 3): large cells 17/22; 1280 - 627 - 11 = 642 / 17 = 37 bars - 1.
      {1280, 1272, 900, 0, 1, 627, 36, (900 + 4 - 97 + 13) / 22 - 2, 8, 4, 156},
      {1280, 1272, 900, 1, 1, 348, (1272 - 348 - 11) / 17 - 1, (900 + 4 - 97 + 13) / 22 - 2, 8, 4, 156},
      // 1024 wide (class 2): still large cells.
      {1024, 1000, 700, 0, 1, 627, (1000 - 627 - 11) / 17 - 1, (700 + 4 - 97 + 13) / 22 - 2, (1008 - 74 - 512) / 70, 4, 156},
      // 800 wide (class 1): small cells 15/20.
      {800, 790, 560, 0, 0, 627, (790 - 627 - 11) / 15 - 1, (560 - 97 + 13) / 20 - 2, (798 - 74 - 512) / 70, (798 - 660) / 28, 104},
      {800, 790, 560, 1, 0, 348, (790 - 348 - 11) / 15 - 1, (560 - 97 + 13) / 20 - 2, (798 - 74 - 512) / 70, (798 - 660) / 28, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.desktop << " wide, details " << (c.hidden ? "hidden" : "shown"));
    TrackDetailsHidden = static_cast<int16_t>(c.hidden);
    const LayoutOutcome o = Lay(c.desktop, c.width, c.height);
    ASSERT_TRUE(o.ran);
    EXPECT_FALSE(o.resize);
    EXPECT_EQ(LargeGrid, c.large);
    EXPECT_EQ(SongSettings.BarWidth, 15 + 2 * c.large);
    EXPECT_EQ(SongSettings.BarHeaderHeight, 15 + 2 * c.large);
    EXPECT_EQ(SongSettings.RowHeight, 20 + 2 * c.large);
    EXPECT_EQ(GridLeft, c.gridLeft);
    EXPECT_EQ(GridTop, 97);
    EXPECT_EQ(HeaderTop, 55);
    EXPECT_EQ(VisibleBars, c.bars);
    EXPECT_EQ(ShownRows, c.rows);
    EXPECT_EQ(RowsAbovePanes, c.rows);
    EXPECT_EQ(ToolbarSpread, c.toolbarSpread);
    EXPECT_EQ(HeaderSpread, c.headerSpread);
    EXPECT_EQ(BrowserExtraWidth, c.browserExtra);
    // The scroll bars sit under and beside the grid.
    EXPECT_EQ(o.hx, GridLeft);
    EXPECT_EQ(o.hy, GridTop + ShownRows * SongSettings.RowHeight + 2);
    EXPECT_EQ(o.hw, VisibleBars * SongSettings.BarWidth);
    EXPECT_EQ(o.hPage, VisibleBars);
    EXPECT_EQ(o.hMax, SongHead.BarCount + VisibleBars / 2);
    EXPECT_EQ(o.vx, GridLeft + VisibleBars * SongSettings.BarWidth + 4);
    EXPECT_EQ(o.vh, ShownRows * SongSettings.RowHeight - 2);
  }
}

TEST_F(Layout, GridTypeSettingOverridesTheScreenClass) {
  GridTypeSetting = 0;
  Lay(1920, 1800, 900);
  EXPECT_EQ(LargeGrid, 0);
  GridTypeSetting = 1;
  Lay(640, 630, 460);
  EXPECT_EQ(LargeGrid, 1);
}

TEST_F(Layout, ScreenClasses) {
  const int widths[][2] = {{640, 0}, {780, 0}, {781, 1}, {1000, 1}, {1001, 2}, {1100, 2}, {1101, 3}};
  for (const auto& w : widths) EXPECT_EQ(ScreenSizeClassOf(w[0]), w[1]) << w[0];
}

TEST_F(Layout, ATooSmallWindowGrowsBackToTheMinimum) {
  // Details hidden need 12 bars; large cells 9 rows.
  TrackDetailsHidden = 1;
  const LayoutOutcome o = Lay(1280, 500, 200);
  EXPECT_TRUE(o.resize);
  EXPECT_EQ(ShownRows, 9);
  EXPECT_EQ(VisibleBars, 12);
  EXPECT_EQ(o.newHeight, (9 + 2) * 22 + 97 + 42);
  EXPECT_EQ(o.newWidth, 5 * 17 + 607 + 28);
  // Small cells need 10 rows; with the details shown one bar is enough.
  TrackDetailsHidden = 0;
  const LayoutOutcome small = Lay(800, 660, 250);
  EXPECT_TRUE(small.resize);
  EXPECT_EQ(ShownRows, 10);
  EXPECT_EQ(VisibleBars, 1);
}

TEST_F(Layout, TheLastRowStaysAtTrack998) {
  GrowTrackTable(998, false);
  FirstVisibleTrack = 990;
  const LayoutOutcome o = Lay(1280, 1272, 900);
  EXPECT_TRUE(o.invalidateAll);
  EXPECT_EQ(FirstVisibleTrack, 999 - ShownRows);
  EXPECT_EQ(TrackAtShownRow(ShownRows - 1, FirstVisibleTrack), 998);
  EXPECT_EQ(o.vPos, FirstVisibleTrack);
}

TEST_F(Layout, TheDefaultSplitOfALowerPane) {
  Lay(1280, 1272, 900);
  const int rows = RowsAbovePanes;
  ASSERT_GT(rows, 10);
  OpenLowerPane = PaneBrowser;
  Lay(1280, 1272, 900);
  EXPECT_EQ(RowsAbovePanes, rows);
  EXPECT_EQ(ShownRows, 2 * rows / 3 - 2);
  // The split was never set, so it stays unset.
  EXPECT_EQ(LowerPaneSplit[1][PaneBrowser], 0);
  // A stored split leaves that many rows to the pane, within the limits.
  LowerPaneSplit[1][PaneOverview] = 6;
  EXPECT_EQ(LowerPaneHeight(PaneOverview), rows - 6);
  LowerPaneSplit[1][PaneOverview] = 2;  // the pane keeps at least 5
  EXPECT_EQ(LowerPaneHeight(PaneOverview), rows - 5);
  EXPECT_EQ(LowerPaneSplit[1][PaneOverview], 5);
  LowerPaneSplit[1][PaneOverview] = rows + 3;  // at least one row above
  EXPECT_EQ(LowerPaneHeight(PaneOverview), 1);
}

TEST_F(Layout, ALayoutInvalidatesOnlyTheBandsThatChanged) {
  // Large cells (17 wide, rows of 22) on a 1280 desktop: 900 high gives 35 rows, 1272 wide 36 bars.
  using Band = LayoutOutcome::Band;
  auto bands = [](const LayoutOutcome& o) { return std::vector<Band>(o.invalidate, o.invalidate + o.invalidateCount); };
  auto same = [](const std::vector<Band>& a, const std::vector<Band>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].left != b[i].left || a[i].top != b[i].top || a[i].right != b[i].right || a[i].bottom != b[i].bottom)
        return false;
    return true;
  };
  Lay(1280, 1272, 900);
  ASSERT_EQ(ShownRows, 35);
  ASSERT_EQ(VisibleBars, 36);
  // Two rows fewer: the band from the new last row down past the old one; the horizontal bar,
  // whose place depends on the rows, is hidden until it is placed again.
  LayoutOutcome o = Lay(1280, 1272, 856);
  ASSERT_EQ(ShownRows, 33);
  EXPECT_FALSE(o.invalidateAll);
  EXPECT_TRUE(same(bands(o), {{0, 33 * 22 + 55 + 39, -1, 35 * 22 + 55 + 140}}));
  EXPECT_TRUE(o.hideHScroll);
  EXPECT_FALSE(o.hideVScroll);
  // Two bars fewer: the band from 8 px before the new last bar, right of it and down the grid.
  o = Lay(1280, 1238, 856);
  ASSERT_EQ(VisibleBars, 34);
  EXPECT_FALSE(o.invalidateAll);
  EXPECT_TRUE(same(bands(o), {{627 + 34 * 17 - 8, 55 - 4, -1, 33 * 22 + 55 + 140}}));
  EXPECT_FALSE(o.hideHScroll);
  EXPECT_TRUE(o.hideVScroll);
  // Both at once: everything.
  o = Lay(1280, 1272, 900);
  EXPECT_TRUE(o.invalidateAll);
  // The details toggled (kind 2): the track list and grid from x 134.
  o = Lay(1280, 1272, 900, 2);
  EXPECT_FALSE(o.invalidateAll);
  EXPECT_TRUE(same(bands(o), {{134, 55 - 2, -1, 35 * 22 + 55 + 69}}));
  // The split moved (kind 3) as a pane opens: the rows between the new and the old last row.
  OpenLowerPane = PaneBrowser;
  o = Lay(1280, 1272, 900, 3);
  ASSERT_EQ(ShownRows, 2 * 35 / 3 - 2);
  EXPECT_TRUE(same(bands(o), {{0, 21 * 22 + 55 + 39, -1, 35 * 22 + 55 + 69}}));
  EXPECT_TRUE(o.hideHScroll);
  // Nothing changed: nothing is invalidated, nothing hidden.
  o = Lay(1280, 1272, 900, 3);
  EXPECT_FALSE(o.invalidateAll);
  EXPECT_EQ(o.invalidateCount, 0);
  EXPECT_FALSE(o.hideHScroll);
  EXPECT_FALSE(o.hideVScroll);
}

TEST_F(Layout, MinimisedOrFrozenWindowsAreLeftAlone) {
  LayoutMetrics m;
  m.minimised = 1;
  EXPECT_FALSE(ComputeLayout(m, 0).ran);
  LayoutFrozen = 1;
  EXPECT_FALSE(Lay(1280, 1272, 900).ran);
  LayoutFrozen = 0;
}

// ---- Shown rows ---------------------------------------------------------------------------------

class ShownRowsTest : public Layout {
 protected:
  void SetUp() override {
    Layout::SetUp();
    Lay(1280, 1272, 900);
  }
  // Builds the tracks from kinds (-1 unused; 30 + e an effect track of code e).
  void Build(std::initializer_list<int> kinds) {
    int t = 0;
    for (int k : kinds) {
      if (k >= 0) {
        TrackRecord& r = MakeTrack(t, k >= 30 ? 3 : k, k == 0 ? "a.wav" : "");
        if (k >= 30) r.SubKind = static_cast<uint8_t>(k - 30);
        if (k == 4) std::snprintf(r.FileName, sizeof r.FileName, "Section");
      }
      ++t;
    }
    SongHead.HighestUsedTrack = static_cast<int16_t>(t - 1);
  }
  static std::string Flags(int n) {
    std::string s;
    for (int t = 0; t < n; ++t) s += TrackShownFlags[t] ? '1' : '0';
    return s;
  }
};

TEST_F(ShownRowsTest, AFoldedSectionHidesItsGroupUpToTheNextSection) {
  Build({4, 0, 1, 32, 4, 0});
  Track(0).Collapsed = 1;
  RecomputeShownTracks();
  EXPECT_EQ(Flags(6), "100011");
  // Tracks after the highest used one are shown.
  EXPECT_TRUE(TrackShownFlags[500]);
  EXPECT_EQ(CountShownTracks(6, 0), 3);
  EXPECT_EQ(TrackAtShownRow(1, 0), 4);
  EXPECT_EQ(TrackAtShownRow(2, 0), 5);
  // The hidden tracks take the section's selection.
  TrackSelectFlags[0] = 1;
  EXPECT_TRUE(IsTrackSelected(2));
  EXPECT_FALSE(IsTrackSelected(5));
  TrackSelectFlags[0] = 0;
}

TEST_F(ShownRowsTest, AnEffectUnderAFoldedSoundTrackDisappearsWithIt) {
  Build({0, 32, 35, 1, 32});
  Track(0).Collapsed = 1;
  Track(1).Collapsed = 1;  // a folded flag on a hidden track is cleared
  RecomputeShownTracks();
  EXPECT_EQ(Flags(5), "10011");
  EXPECT_EQ(Track(1).Collapsed, 0);
  // Unfolded, everything is shown again.
  Track(0).Collapsed = 0;
  RecomputeShownTracks();
  EXPECT_EQ(Flags(5), "11111");
}

TEST_F(ShownRowsTest, AutomationOfKindsTwoAndThreeStaysShown) {
  // Tracks 1..3 are automation links (effect code 98) with automation items 2, 3 and 0.
  Build({2, 128, 128, 128});
  Track(0).PluginIndex = 0;
  for (int t = 1; t <= 3; ++t) {
    Track(t).SubKind = 98;
    Track(t).AutomationTarget = 2;
  }
  Track(1).PluginItem = 2;
  Track(2).PluginItem = 3;
  Track(3).PluginItem = 0;
  Track(0).Collapsed = 1;
  RecomputeShownTracks();
  EXPECT_TRUE(TrackShownFlags[0]);
  EXPECT_TRUE(TrackShownFlags[1]) << "program automation (kind 2)";
  EXPECT_TRUE(TrackShownFlags[2]) << "kind 3";
  EXPECT_FALSE(TrackShownFlags[3]) << "parameter automation folds away";
}

TEST_F(ShownRowsTest, RowsPastTheLastTrackCountOneByOne) {
  EXPECT_EQ(TrackAtShownRow(5, 996), 1001);
  EXPECT_EQ(TrackAtShownRow(-3, 10), 7);
  EXPECT_FALSE(IsTrackShown(999));
  EXPECT_TRUE(IsTrackShown(-1));
  EXPECT_TRUE(IsTrackShown(SongHead.TrackCount + 3));
}

TEST_F(ShownRowsTest, VisibleRowsAndTheirPlaces) {
  Build({4, 0, 1, 0});
  Track(0).Collapsed = 1;
  RecomputeShownTracks();
  FirstVisibleTrack = 0;
  EXPECT_TRUE(IsTrackRowVisible(0));
  EXPECT_FALSE(IsTrackRowVisible(1)) << "hidden in the folded section";
  EXPECT_TRUE(IsTrackRowVisible(ShownRows + 2));
  EXPECT_FALSE(IsTrackRowVisible(ShownRows + 3));
  EXPECT_EQ(TrackRowTop(4), GridTop + SongSettings.RowHeight);
  FirstVisibleTrack = 4;
  EXPECT_FALSE(IsTrackRowVisible(0)) << "above the first row";
  EXPECT_EQ(TrackRowTop(4), GridTop);
}

TEST_F(ShownRowsTest, TrackAtYAnswersMinusOneBelowTheTable) {
  const int rh = SongSettings.RowHeight, hh = SongSettings.BarHeaderHeight;
  FirstVisibleTrack = 0;
  EXPECT_EQ(TrackAtY(GridTop + 1, 1), 0);
  EXPECT_EQ(TrackAtY(GridTop + 2 * rh + 3, 1), 2);
  EXPECT_EQ(TrackAtY(GridTop + rh + hh + 2, 1), -1) << "the gap under a cell";
  EXPECT_EQ(TrackAtY(GridTop + rh + hh + 2, 0), 1);
  EXPECT_EQ(TrackAtY(GridTop, 1), -1);
  EXPECT_EQ(TrackAtY(GridTop + ShownRows * rh, 1), -1);
  EXPECT_EQ(TrackAtY(HeaderStripTop + 2, 1), -5);
  EXPECT_EQ(TrackAtY(200, 1, 195), -6);
  // Rows past track 998 hold no track: -1, never 0xFFFF.
  FirstVisibleTrack = 998;
  EXPECT_EQ(TrackAtY(GridTop + 1, 1), 998);
  EXPECT_EQ(TrackAtY(GridTop + rh + 1, 1), -1);
  EXPECT_EQ(TrackAtY(GridTop + 5 * rh + 1, 0), -1);
}

TEST_F(ShownRowsTest, ClampFirstVisibleTrack) {
  Build({4, 0, 0, 0});
  Track(0).Collapsed = 1;
  RecomputeShownTracks();
  FirstVisibleTrack = 2;  // hidden: steps on to the first shown track
  ClampFirstVisibleTrack(1);
  EXPECT_EQ(FirstVisibleTrack, 4);
  FirstVisibleTrack = 2;
  ClampFirstVisibleTrack(-1);
  EXPECT_EQ(FirstVisibleTrack, 0);
  FirstVisibleTrack = 995;  // the last row must stay below 999
  ClampFirstVisibleTrack(1);
  EXPECT_EQ(TrackAtShownRow(ShownRows - 1, FirstVisibleTrack), 998);
}

TEST_F(ShownRowsTest, TheTrackTableRefusesIndexesOf999AndMore) {
  const int before = SongHead.TrackCount;
  EXPECT_FALSE(GrowTrackTable(999, false));
  EXPECT_FALSE(GrowTrackTable(0xFFFF, false));
  EXPECT_EQ(SongHead.TrackCount, before);
  EXPECT_TRUE(GrowTrackTable(998, false));
  EXPECT_EQ(SongHead.TrackCount, 999);
}

// ---- The view and grid growth stay inside the playable bars --------------------------------------

TEST_F(ShownRowsTest, ScrollingRightStopsAtTheLastPlayableBar) {
  FirstVisibleBar = MaxViewBar - 1;
  ScrollBarsRight();
  EXPECT_EQ(FirstVisibleBar, MaxViewBar);
  for (int i = 0; i < 40000; ++i) ScrollBarsRight();  // a 16-bit index would wrap negative
  EXPECT_EQ(FirstVisibleBar, MaxViewBar);
  ScrollToBar(40000);
  EXPECT_EQ(FirstVisibleBar, MaxViewBar);
  ScrollToBar(-5);
  EXPECT_EQ(FirstVisibleBar, 0);
  SetViewOrigin(3, 30000);
  EXPECT_EQ(FirstVisibleBar, MaxViewBar);
}

TEST_F(ShownRowsTest, GridGrowthStopsAtTheLimit) {
  SetGridCell(MaxGridBars - 3, 1, 1);
  EXPECT_EQ(GetGridCell(MaxGridBars - 3, 1), 1);
  EXPECT_LE(SongHead.BarCount, MaxGridBars);
  const int bars = SongHead.BarCount;
  SetGridCell(MaxGridBars, 1, 1);
  SetGridCell(30000, 1, 1);
  EXPECT_EQ(SongHead.BarCount, bars);
  EXPECT_EQ(GetGridCell(30000, 1), 0);
}

TEST_F(ShownRowsTest, SetGridCellOnTheLastBarGrowsByOne) {
  const int bars = SongHead.BarCount;
  SetGridCell(bars - 1, 2, 1);
  EXPECT_EQ(SongHead.BarCount, bars + 1);
  EXPECT_EQ(GetGridCell(bars - 1, 2), 1);
}

}  // namespace
