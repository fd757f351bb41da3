// The navigators natively: the entries of each mode for a table of songs, the jumps an entry
// makes, opening and closing with their kept places.
#include <gtest/gtest.h>

#include <cstring>

#include "base/preferences.h"
#include "songview/grid_cells.h"
#include "songview/navigators.h"
#include "songview/song_overview.h"
#include "tests/songview/painting_fixture.h"
#include "ui/option_bar.h"

namespace corvina_test {
namespace {

class NavigatorTest : public PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    for (WindowPosition& p : NavigatorPositions) p = {-1, -1};
  }
  void TearDown() override {
    CloseNavigators(-1);
    PaintingFixture::TearDown();
  }
  static std::vector<std::string> TextsOf(int mode) {
    std::vector<std::string> out;
    for (const NavigatorEntry& e : NavigatorEntries(mode)) out.push_back(e.text);
    return out;
  }
};

TEST_F(NavigatorTest, SectionEntriesNameOrNumberTheirTracks) {
  MakeTrack(0, 4);
  std::strcpy(Track(0).FileName, "Intro");
  MakeTrack(1, 1, "a.wav");
  MakeTrack(4, 4);
  MakeTrack(12, 4);
  MakeTrack(13, 1, "b.wav");
  MakeTrack(20, 4);  // the highest used track is not listed
  SongHead.HighestUsedTrack = 20;
  const std::vector<NavigatorEntry> e = NavigatorEntries(NavigatorSections);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "Intro");
  EXPECT_EQ(e[0].target, 0);
  EXPECT_EQ(e[1].text, "Tracks 5 to 12");
  EXPECT_EQ(e[1].target, 4);
  EXPECT_EQ(e[2].text, "Tracks 13 to 20");
  EXPECT_STREQ(NavigatorCaption(NavigatorSections), "Section Browser");
}

TEST_F(NavigatorTest, BookmarkAndTempoEntries) {
  SetBarBookmark(3, "Chorus");
  SetBarBookmark(9, "abcdefghijklmnopqrstuvwxyz012345");  // all 32 cells
  SetGridCell(0, GridTempoCell, 12000);
  SetGridCell(7, GridTempoCell, 9950);
  const std::vector<std::string> marks = TextsOf(NavigatorBookmarks);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], "Bar 4 - Chorus");
  EXPECT_EQ(marks[1], "Bar 10 - abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_EQ(NavigatorEntries(NavigatorBookmarks)[1].target, 9);
  const std::vector<std::string> tempo = TextsOf(NavigatorTempo);
  ASSERT_EQ(tempo.size(), 2u);
  EXPECT_EQ(tempo[0], "Bar 1 - 120.00bpm");
  EXPECT_EQ(tempo[1], "Bar 8 - 99.50bpm");
  EXPECT_STREQ(NavigatorCaption(NavigatorBookmarks), "Bookmarks");
  EXPECT_STREQ(NavigatorCaption(NavigatorTempo), "Tempo Map");
}

TEST_F(NavigatorTest, PickingAnEntryMovesTheView) {
  ResizeBarGrid(200, false);
  MakeTrack(30, 4);
  JumpToNavigatorTarget(NavigatorSections, 30);
  EXPECT_EQ(FirstVisibleTrack, 30);
  // A bar outside the view: half a view before it; one within half a view of the start: itself.
  JumpToNavigatorTarget(NavigatorBookmarks, 150);
  EXPECT_EQ(FirstVisibleBar, 150 - VisibleBars / 2);
  JumpToNavigatorTarget(NavigatorTempo, 2);
  EXPECT_EQ(FirstVisibleBar, 2);
  // A bar already in view leaves the view where it is.
  JumpToNavigatorTarget(NavigatorTempo, 3);
  EXPECT_EQ(FirstVisibleBar, 2);
  // With a four-bar selection the selection moves, four bars long, without scrolling.
  SelectionFirstBar = 4;
  SelectionLastBar = 7;
  ASSERT_GT(VisibleBars, 12);
  JumpToNavigatorTarget(NavigatorBookmarks, 6);
  EXPECT_EQ(SelectionFirstBar, 6);
  EXPECT_EQ(SelectionLastBar, 9);
  EXPECT_EQ(FirstVisibleBar, 2);
}

TEST_F(NavigatorTest, OpeningTogglesAndPlacesAreKept) {
  int x = 0, y = 0;
  for (int m = 1; m <= 3; ++m) {
    DefaultNavigatorPosition(m, 1280, 1024, &x, &y);
    EXPECT_EQ(x, 640 + 32 * m);
    EXPECT_EQ(y, 512 + 32 * m);
  }
  OpenNavigator(NavigatorBookmarks);
  ASSERT_NE(NavigatorWindows[NavigatorBookmarks], nullptr);
  EXPECT_TRUE(OptionBar.bookmarksNavigator);
  OpenNavigator(NavigatorBookmarks);  // open: it closes
  EXPECT_EQ(NavigatorWindows[NavigatorBookmarks], nullptr);
  EXPECT_FALSE(OptionBar.bookmarksNavigator);
  EXPECT_EQ(NavigatorPositions[NavigatorBookmarks].x, 640 + 64);
  EXPECT_EQ(NavigatorPositions[NavigatorBookmarks].y, 512 + 64);
  NavigatorPositions[NavigatorTempo] = {100, 90};
  OpenNavigator(NavigatorTempo);
  OpenNavigator(NavigatorSections);
  CloseNavigators(-1);
  EXPECT_EQ(NavigatorWindows[NavigatorTempo], nullptr);
  EXPECT_EQ(NavigatorWindows[NavigatorSections], nullptr);
  EXPECT_EQ(NavigatorPositions[NavigatorTempo].x, 100);
  EXPECT_EQ(NavigatorPositions[NavigatorTempo].y, 90);
}

TEST_F(NavigatorTest, ModeZeroStepsTheZoom) {
  const int16_t saved = ZoomScale;
  ZoomScale = 3;
  OpenNavigator(0);
  EXPECT_EQ(ZoomScale, 0);
  OpenNavigator(0);
  EXPECT_EQ(ZoomScale, 1);
  EXPECT_EQ(OptionBar.overviewZoom, 1);
  ZoomScale = saved;
}

}  // namespace
}  // namespace corvina_test
