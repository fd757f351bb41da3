// The track colour chooser natively (the dialog answered through its hook): the defaults by kind,
// the title, what a pick, a pick of the default and a cancel do, and the colour reaching the track
// list, the grid, the section band and the overview in pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "base/message_dialog.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "songview/song_overview.h"
#include "songview/track_colour_chooser.h"
#include "songview/track_rows.h"
#include "tests/songview/painting_fixture.h"
#include "ui/palette.h"

namespace corvina_test {
namespace {

ColourValue g_answerColour = 0;
int g_answerPicked = 0;
int g_questions = 0;
int g_questionAnswer = AnswerNo;
char g_questionTitle[64];

int AnswerTrackColour(int, ColourValue* colour) {
  if (g_answerPicked) *colour = g_answerColour;
  return g_answerPicked;
}
int AnswerQuestion(const char* text, const char* title, unsigned) {
  ++g_questions;
  EXPECT_STREQ(text, "Restore default colour?");
  std::snprintf(g_questionTitle, sizeof g_questionTitle, "%s", title);
  return g_questionAnswer;
}

class TrackColourTest : public PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    SetTrackColourAnswerHook(AnswerTrackColour);
    SetMessageAnswerHook(AnswerQuestion);
    g_questions = 0;
    g_questionAnswer = AnswerNo;
  }
  void TearDown() override {
    SetTrackColourAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    CloseSongOverview();
    NativeOverviewSurface = nullptr;
    NativeOverviewWidth = NativeOverviewHeight = 0;
    PaintingFixture::TearDown();
  }
  static void Pick(int t, bool picked, ColourValue c) {
    g_answerPicked = picked ? 1 : 0;
    g_answerColour = c;
    ChooseTrackColour(t);
  }
  static bool HasPixel(const RecordingSurface& s, const UiRect& r, ColourValue c) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (s.PixelAt(x, y) == c) return true;
    return false;
  }
};

TEST_F(TrackColourTest, DefaultsAndTitlesByKind) {
  MakeTrack(0, 1, "a.wav");
  SetNotes(0, {{0, 24}});
  MakeTrack(1, 4);
  MakeTrack(2, 3);
  MakeTrack(3, 6, "g.wav");
  MakeTrack(4, 4);
  struct Case {
    int track;
    ColourValue colour;
  } cases[] = {{2, Rgb(0, 172, 0)}, {3, Rgb(255, 0, 0)}, {1, SystemColour(SysColourGreyText)}};
  for (const Case& c : cases) EXPECT_EQ(TrackDefaultColour(c.track), c.colour) << c.track;
  char title[48];
  TrackColourTitle(4, title, sizeof title);
  EXPECT_STREQ(title, "Track 5 Section Colour");
  TrackColourTitle(2, title, sizeof title);
  EXPECT_STREQ(title, "Track 3 Colour");
}

TEST_F(TrackColourTest, PickResetAndCancel) {
  MakeTrack(2, 3);
  const int16_t steps = UndoRing.count;
  // Cancelling a track without its own colour changes nothing and takes no undo step.
  Pick(2, false, 0);
  EXPECT_EQ(Track(2).OwnColour, 0);
  EXPECT_EQ(g_questions, 0);
  EXPECT_EQ(UndoRing.count, steps);
  Pick(2, true, Rgb(20, 40, 60));
  EXPECT_EQ(Track(2).OwnColour, 1);
  EXPECT_EQ(static_cast<ColourValue>(Track(2).Colour), Rgb(20, 40, 60));
  EXPECT_EQ(UndoRing.count, steps + 1);
  EXPECT_EQ(TrackCustomColours[0], Rgb(0, 172, 0));
  // Cancel with an own colour asks; no keeps it, yes restores the default.
  Pick(2, false, 0);
  EXPECT_EQ(g_questions, 1);
  EXPECT_STREQ(g_questionTitle, "Track 3 Colour");
  EXPECT_EQ(Track(2).OwnColour, 1);
  g_questionAnswer = AnswerYes;
  Pick(2, false, 0);
  EXPECT_EQ(Track(2).OwnColour, 0);
  // Picking exactly the default clears the own colour without asking.
  Pick(2, true, Rgb(9, 9, 9));
  g_questions = 0;
  Pick(2, true, Rgb(0, 172, 0));
  EXPECT_EQ(Track(2).OwnColour, 0);
  EXPECT_EQ(g_questions, 0);
}

TEST_F(TrackColourTest, ColourReachesListGridBandAndOverview) {
  const ColourValue own = Rgb(30, 200, 90), band = Rgb(200, 40, 150);
  MakeTrack(0, 4);
  MakeTrack(1, 0, "a.wav").Volume = 100;
  SetGridCell(0, 1, 1);
  SetGridCell(1, 1, 2);
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  RowsAbovePanes = static_cast<int16_t>(ShownRows);
  Pick(1, true, own);
  Pick(0, true, band);
  RecordingSurface window(1280, 900, Rgb(1, 1, 1));
  PaintMainWindow(window, UiRect{0, 0, 1280, 900});
  const int rh = SongSettings.RowHeight;
  const int row1 = TrackRowTop(1), row0 = TrackRowTop(0);
  EXPECT_TRUE(HasPixel(window, UiRect{0, row1, GridLeft, row1 + rh}, own)) << "track list";
  // The grid cells of the track are filled with the shade of its colour.
  bool gridShade = false;
  for (const DrawOp& op : window.OpsOf(DrawOp::Rect))
    gridShade = gridShade || (op.rect.top >= row1 && op.rect.top < row1 + rh && op.rect.left >= GridLeft &&
                              op.rect.left < GridLeft + SongSettings.BarWidth && op.brush == TrackShadeColour(32, true, own));
  EXPECT_TRUE(gridShade) << "grid";
  EXPECT_TRUE(HasPixel(window, UiRect{GridLeft, row0, GridLeft + 4 * SongSettings.BarWidth, row0 + rh}, band))
      << "section band";
  RecordingSurface overview(420, 220, Rgb(1, 1, 1));
  NativeOverviewSurface = &overview;
  NativeOverviewWidth = 420;
  NativeOverviewHeight = 220;
  ToggleSongOverview();
  Lay(1);
  OverviewFirstTrack = 0;
  OverviewFirstBar = 0;
  PaintOverviewCells(overview, true);
  EXPECT_EQ(overview.PixelAt(4, 8 + 4), own) << "overview sound cell";
  EXPECT_EQ(overview.PixelAt(8 + 4, 4), band) << "overview section band";
}

}  // namespace
}  // namespace corvina_test
