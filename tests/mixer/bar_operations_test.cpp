/*
 * Tests inserting and deleting bars at the selection, and filling or clearing a track over the
 * bars the Song Mixer box covers. A test writes a track's column of the bar grid, sets the global
 * selection, calls the edit and compares the column afterwards. In a sound column 0 is an empty
 * bar, 1 starts a sound, 2 and up continue it and -2 stops it; in an effect column 0 leaves the
 * earlier value in force. Selection, solo mode and track flags are globals shared with the code
 * under test, so TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/transport.h"
#include "base/message_dialog.h"
#include "mixer/bar_operations.h"
#include "mixer/song_mixer.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

const char* g_barMessage = nullptr;
int NoteBarMessage(const char* text, const char*, unsigned) {
  // Keeps the pointer, not a copy, so the text must still exist when the test compares it. Null
  // means that no message came.
  g_barMessage = text;
  return AnswerOk;
}

using Cells = std::vector<int16_t>;

// A sound track's column before and after a bar edit of a selection.
struct RunCase {
  const char* what;
  int soundBars;
  Cells before;
  // Both ends are inclusive: 1 and 2 select two bars.
  int first, last;
  // Its length also decides how many bars are compared.
  Cells after;
};

class BarOperationsTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    // Most tests rely on these 16 bars, so a failed resize ends the test before it touches a row.
    ASSERT_TRUE(ResizeBarGrid(16, false));
  }
  void TearDown() override {
    SelectionFirstBar = SelectionLastBar = -1;
    SoloSelectedMode = 0;
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  // A sample track whose sound lasts `bars` bars.
  static void SoundTrack(int t, int bars) {
    MakeTrack(t, 0, "C:\\Loops\\loop.wav");
    // The length in bars is stored on top of 32, so a four-bar sound has Steps 36.
    Track(t).Steps = static_cast<uint16_t>(32 + bars);
  }
  static void SetColumn(int t, std::vector<int16_t> cells) {
    // Writes just the given cells; later bars keep what they held.
    for (size_t b = 0; b < cells.size(); ++b) GridRow(static_cast<int>(b))[t] = cells[b];
  }
  static std::vector<int16_t> Column(int t, int bars) {
    std::vector<int16_t> out;
    for (int b = 0; b < bars; ++b) out.push_back(GridRow(b)[t]);
    return out;
  }
  static void Select(int first, int last) {
    SelectionFirstBar = static_cast<int16_t>(first);
    SelectionLastBar = static_cast<int16_t>(last);
  }
  // Runs one table row on track 0. The edit is passed as a function, so insertion and deletion
  // share the same setup and comparison.
  static void Run(const RunCase& c, void (*edit)()) {
    SCOPED_TRACE(c.what);
    SoundTrack(0, c.soundBars);
    // Cleared over the current bar count, not over 16, since earlier insertions in the same table
    // have lengthened the grid.
    for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[0] = 0;
    SetColumn(0, c.before);
    Select(c.first, c.last);
    edit();
    EXPECT_EQ(Column(0, static_cast<int>(c.after.size())), c.after);
  }
};

TEST_F(BarOperationsTest, InsertCopyKeepsSoundRunsWhole) {
  // In the first case a plain copy of bars 1 and 2 would give 1, 2, 3, 2, 3, 4. Instead the copy
  // begins with a new 1 at bar 3, and the bars after it are numbered on to 4, so the sound plays
  // whole.
  const RunCase cases[] = {
      {"a copy inside a four-bar run starts afresh and the run is renumbered", 4,
       {1, 2, 3, 4, 0, 0, 0, 0}, 1, 2, {1, 2, 3, 1, 2, 3, 4, 0}},
      {"a one-bar sound is copied after itself", 1, {0, 1, 0, 1, 0, 0}, 1, 1, {0, 1, 1, 0, 1, 0}},
      {"a run that goes on past the selection keeps its length", 8,
       {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0}, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0}},
      {"a stop marker is copied with its bar", 4, {1, 2, -2, 0, 0, 0}, 2, 2, {1, 2, -2, -2, 0, 0}},
      {"a run that starts in the selection is copied whole", 2, {0, 1, 2, 0, 0, 0}, 1, 2,
       {0, 1, 2, 1, 2, 0}},
  };
  for (const RunCase& c : cases) {
    // Read anew for each case, because the grid keeps growing through the loop.
    const int bars = SongHead.BarCount;
    Run(c, InsertBarsAtSelection);
    EXPECT_EQ(SongHead.BarCount, bars + (c.last - c.first + 1));
  }
}

TEST_F(BarOperationsTest, InsertCopyGivesTheCopyTheEffectValueInForceAndMovesTheSongCells) {
  MakeTrack(0, 3).SubKind = 7;  // a volume effect
  SetColumn(0, {50, 0, 0, 60, 80, 0});
  GridRow(4)[GridTempoCell] = 9000;
  std::memcpy(&GridRow(4)[GridBookmarkCell], "Ch", 2);
  // The copy lands on bars 4 and 5, so whatever stood at bar 4, tempo and bookmark included, moves
  // to bar 6.
  Select(2, 3);
  InsertBarsAtSelection();
  // Bars 4 and 5 are the copy of 2 and 3: they start with the 50 in force at bar 2; the 80 moved.
  EXPECT_EQ(Column(0, 8), (Cells{50, 0, 0, 60, 50, 60, 80, 0}));
  EXPECT_EQ(GridRow(6)[GridTempoCell], 9000);
  EXPECT_EQ(std::memcmp(&GridRow(6)[GridBookmarkCell], "Ch", 2), 0);
  EXPECT_EQ(GridRow(4)[GridTempoCell], 9000);  // the rows between keep theirs
  // The selection stays on the original bars, not on the copy.
  EXPECT_EQ(SelectionFirstBar, 2);
}

TEST_F(BarOperationsTest, InsertCopyWhileTheSongMixerRecordsLeavesTheCopyOfEffectsEmpty) {
  MakeTrack(0, 3).SubKind = 7;
  SetColumn(0, {0, 60, 70, 0});
  Select(1, 2);
  // Set just around the call, since TearDown of this class does not reset it.
  SongMixerRecording = 1;
  InsertBarsAtSelection();
  SongMixerRecording = 0;
  EXPECT_EQ(Column(0, 6), (Cells{0, 60, 70, 0, 0, 0}));
}

TEST_F(BarOperationsTest, OneUndoStepTakesTheInsertCopyBack) {
  SoundTrack(0, 4);
  SetColumn(0, {1, 2, 3, 4, 0, 1});
  // Two inserted bars push this tempo from row 5 to row 7; the undo must bring it back and leave
  // row 7 empty again.
  GridRow(5)[GridTempoCell] = 9000;
  Select(1, 2);
  InsertBarsAtSelection();
  ASSERT_TRUE(UndoStepExists());
  ApplyUndoStep(0);
  EXPECT_EQ(Column(0, 8), (Cells{1, 2, 3, 4, 0, 1, 0, 0}));
  EXPECT_EQ(GridRow(5)[GridTempoCell], 9000);
  EXPECT_EQ(GridRow(7)[GridTempoCell], 0);
}

// The grid never grows past the bars that play: a copy that would push used bars beyond them is
// refused and leaves the song as it was.
TEST_F(BarOperationsTest, InsertCopyStopsAtTheLastPlayableBar) {
  ASSERT_TRUE(ResizeBarGrid(MaxPlayedBars, false));
  SoundTrack(0, 1);
  // A used bar this close to the end cannot move down by the four bars selected below.
  GridRow(MaxPlayedBars - 2)[0] = 1;
  Select(10, 13);
  g_barMessage = nullptr;
  SetMessageAnswerHook(NoteBarMessage);
  InsertBarsAtSelection();
  SetMessageAnswerHook(nullptr);
  // Stops here when no message came, so the string comparison never gets a null pointer.
  ASSERT_NE(g_barMessage, nullptr);
  EXPECT_STREQ(g_barMessage, "Not enough memory to insert bars !");
  // (whole-song snapshots keep an even number of rows)
  EXPECT_LE(SongHead.BarCount, MaxPlayedBars + 1);
  EXPECT_EQ(GridRow(MaxPlayedBars - 2)[0], 1);
  EXPECT_FALSE(UndoStepExists());
  // With room left, the bars beyond the used ones make way.
  GridRow(MaxPlayedBars - 2)[0] = 0;
  // Bar 20 lies after the selection, which ends at 13, so four inserted bars move it to 24.
  GridRow(20)[0] = 1;
  InsertBarsAtSelection();
  EXPECT_LE(SongHead.BarCount, MaxPlayedBars + 1);
  EXPECT_EQ(GridRow(24)[0], 1);
}

TEST_F(BarOperationsTest, DeleteRepairsTheRunsItCuts) {
  // A start that moves left is also continued for the length of its sound. In the second case the
  // 1 at bar 6 lands on bar 5 and is followed by 2 and 3, although the bars after it were empty.
  const RunCase cases[] = {
      {"a run whose start is deleted loses its continuations, a later one moves whole", 4, {0, 0, 1, 2, 3, 4, 0, 1},
       0, 2, {0, 0, 0, 0, 1, 2, 3, 4}},
      {"a run sounding at the first deleted bar goes on, the rest moves left", 4,
       {1, 2, 3, 4, 0, 0, 1, 0}, 1, 1, {1, 2, 3, 4, 0, 1, 2, 3}},
      {"a continuation after a stop marker is cleared", 4, {1, 2, 0, -2, 3, 0, 0}, 2, 2,
       {1, 2, -2, 0, 0, 0, 0}},
      {"a later run moves whole", 2, {0, 0, 0, 1, 2, 0, 0}, 0, 1, {0, 1, 2, 0, 0, 0, 0}},
  };
  for (const RunCase& c : cases) Run(c, DeleteSelectedBars);
}

// A track that repeats its cells as they are keeps the run it sounds at the first deleted bar;
// after the run the cells move left.
TEST_F(BarOperationsTest, DeleteLetsALoopingTrackSoundOnThroughTheDeletedBars) {
  SoundTrack(0, 1);
  Track(0).SingleBarEdit = 1;
  // The run at bars 0 to 3 stays although bar 1 is deleted. The cells from bar 5 on move left by
  // one as they are: 1, 2 is not extended or renumbered to fit the one-bar sound.
  SetColumn(0, {1, 2, 3, 4, 0, 0, 1, 2});
  Select(1, 1);
  DeleteSelectedBars();
  EXPECT_EQ(Column(0, 8), (Cells{1, 2, 3, 4, 0, 1, 2, 0}));
}

TEST_F(BarOperationsTest, DeleteKeepsTheEffectValueInForceAfterTheSelection) {
  MakeTrack(0, 3).SubKind = 7;
  // Bar 4 played under the 90 set at bar 2. Deleting bars 2 and 3 would lose that value, so it is
  // written at bar 2, where the old bar 4 now stands, and the 70 moves from 6 to 4.
  SetColumn(0, {50, 0, 90, 0, 0, 0, 70});
  Select(2, 3);
  DeleteSelectedBars();
  EXPECT_EQ(Column(0, 6), (Cells{50, 0, 90, 0, 70, 0}));
}

TEST_F(BarOperationsTest, DeleteMovesTempoAndBookmarkCellsWithTheirBars) {
  SoundTrack(0, 1);
  GridRow(6)[GridTempoCell] = 15000;
  std::memcpy(&GridRow(6)[GridBookmarkCell], "Chorus", 6);
  // This is the last row of the 16-bar grid: its tempo moves to row 12, but no row behind it can
  // supply a new one.
  GridRow(15)[GridTempoCell] = 8000;
  Select(2, 4);
  DeleteSelectedBars();
  EXPECT_EQ(GridRow(3)[GridTempoCell], 15000);
  EXPECT_EQ(std::memcmp(&GridRow(3)[GridBookmarkCell], "Chorus", 6), 0);
  EXPECT_EQ(GridRow(6)[GridTempoCell], 0);
  EXPECT_EQ(GridRow(12)[GridTempoCell], 8000);
  EXPECT_EQ(GridRow(15)[GridTempoCell], 8000);  // its source lies beyond the song: kept
}

TEST_F(BarOperationsTest, DeleteActsOnTheTracksThatPassTheSoloSelectionAndUndoes) {
  SoundTrack(0, 1);
  SoundTrack(1, 1);
  SetColumn(0, {0, 0, 1});
  SetColumn(1, {0, 0, 1});
  SoloSelectedMode = 1;
  // Just track 1 is selected while solo mode is on, so track 0 must keep its cells.
  TrackSelectFlags[1] = 1;
  Select(0, 0);
  DeleteSelectedBars();
  EXPECT_EQ(Column(0, 3), (Cells{0, 0, 1}));
  EXPECT_EQ(Column(1, 3), (Cells{0, 1, 0}));
  ApplyUndoStep(0);
  EXPECT_EQ(Column(1, 3), (Cells{0, 0, 1}));
}

TEST_F(BarOperationsTest, TheSongMixerBoxWorksOnTheEightBarBlockOfTheCurrentBar) {
  SoundTrack(0, 1);
  // Without a selection the range comes from the current bar: 11 lies in the block of eight that
  // starts at 8.
  Select(-1, -1);
  CurrentBar = 11;
  int first = 0, count = 0;
  ShownBarRange(&first, &count);
  EXPECT_EQ(first, 8);
  EXPECT_EQ(count, 8);
  // No model block: every bar of the block gets the sound.
  FillTrackInShownBars(0);
  // Looking at 17 bars also covers bars 7 and 16, the neighbours on both sides that must stay
  // empty.
  EXPECT_EQ(Column(0, 17), (Cells{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
  ClearTrackInShownBars(0);
  // The round brackets make 17 zeros; braces would make two cells, 17 and 0.
  EXPECT_EQ(Column(0, 17), Cells(17, 0));
  CurrentBar = 0;
}

TEST_F(BarOperationsTest, FillFollowsTheNearestModelBlockAndClearStopsARunThatGoesOn) {
  SoundTrack(0, 1);
  SetColumn(0, {1, 0, 0, 1});
  // The selection replaces the eight-bar block as the range, and the four bars before it serve as
  // the model: 1, 0, 0, 1 is repeated in bars 4 to 7.
  Select(4, 7);
  FillTrackInShownBars(0);
  EXPECT_EQ(Column(0, 9), (Cells{1, 0, 0, 1, 1, 0, 0, 1, 0}));
  SoundTrack(1, 4);
  // The sound covers bars 2 to 5, so clearing from bar 4 cuts it. The -2 at bar 4 ends it there,
  // which a bare 0 would not record.
  SetColumn(1, {0, 0, 1, 2, 3, 4});
  ClearTrackInShownBars(1);
  EXPECT_EQ(Column(1, 9), (Cells{0, 0, 1, 2, -2, 0, 0, 0, 0}));
}

TEST_F(BarOperationsTest, TheBoxOfASectionActsOnItsMembersThatPassTheSoloSelection) {
  MakeTrack(0, 4, "Verse");
  SoundTrack(1, 1);
  SoundTrack(2, 1);
  SoundTrack(3, 1);
  MakeTrack(4, 4, "Chorus");
  SoundTrack(5, 1);
  SoloSelectedMode = 1;
  // Track 5 is selected too, so only the section starting at track 4 can keep it out of the fill.
  TrackSelectFlags[1] = TrackSelectFlags[2] = TrackSelectFlags[5] = 1;
  Select(2, 3);
  FillTrackInShownBars(0);
  EXPECT_EQ(Column(1, 5), (Cells{0, 0, 1, 1, 0}));
  EXPECT_EQ(Column(2, 5), (Cells{0, 0, 1, 1, 0}));
  EXPECT_EQ(Column(3, 5), Cells(5, 0));  // not selected while only selected tracks play
  EXPECT_EQ(Column(5, 5), Cells(5, 0));  // the next section's
}

}  // namespace
