// The note window's view without its window: layout, pages and positions, the rows chosen for a
// track, scrolling, hit-testing, the cell looks and their cache, and the mouse edits of notes and
// levels, as tables over a song in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_platform.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "tests/sequencer/note_view_fixture.h"
#include "tests/support/song_fixture.h"
#include "songview/grid_paint.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"

namespace {

class NoteViewTest : public corvina_test::NoteViewFixture {
 protected:
  static void Open(int16_t track, int kind) { LayNoteView(track, kind, false); }
  // The middle of the cell of a page column (in view) and a key.
  static int CellX(int column) {
    return NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + NoteColumnWidth() / 2;
  }
  static int KeyY(int key) {
    int row = NoteView.lowestKey + NoteView.keysShown - 1 - key;
    return NoteView.gridTop + row * NoteView.rowHeight + NoteView.rowHeight / 2;
  }
  static void Click(int x, int y) {
    BeginUndoableChange(NoteWindowTrack, static_cast<int16_t>(102 + NoteView.mode));
    NoteWindowSelect(x, y, 1);
    NoteWindowMouseEdit(x, y, 0, 0);
    NoteWindowRelease();
  }
  static std::vector<std::pair<int, int>> NoteList(int t) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < Track(t).NoteCount; ++i) out.emplace_back(Notes(t)[i].time, Notes(t)[i].key);
    return out;
  }
  static uint8_t LookAt(int column, int key) {
    static uint8_t looks[73][NoteViewMaxColumns];
    ComputeNoteCellLooks(looks);
    return looks[NoteView.lowestKey + NoteView.keysShown - 1 - key][column - NoteView.firstColumn];
  }
};

TEST_F(NoteViewTest, EachModeLaysItsGridAndWindowSize) {
  struct Case {
    int kind, triplet, mode, keyStrip, gridLeft, columns, scrollRange, width, height;
  };
  const Case cases[] = {
      {1, 0, 0, 32, 57, 32, 512, 664, 381},
      {0, 1, 0, 32, 57, 24, 384, 664, 381},
      {2, 0, 1, 0, 25, 32, 512, 632, 427},
      {3, 0, 2, 0, 25, 32, 64, 632, 362},
  };
  for (const Case& c : cases) {
    Track(0).Triplet = static_cast<uint8_t>(c.triplet);
    if (c.kind >= 2) {
      Track(0).Kind = 3;
      Track(0).PatternSource = 2;
      Track(0).PatternResolution = 32;
    }
    Open(0, c.kind);
    int w = 0, h = 0;
    NoteWindowOuterSize(&w, &h);
    EXPECT_EQ(NoteView.mode, c.mode) << c.kind;
    EXPECT_EQ(NoteView.keyStripWidth, c.keyStrip) << c.kind;
    EXPECT_EQ(NoteView.gridLeft, c.gridLeft) << c.kind;
    EXPECT_EQ(NoteView.columns, c.columns) << c.kind;
    EXPECT_EQ(NoteView.scrollRange, c.scrollRange) << c.kind;
    EXPECT_EQ(w, c.width) << c.kind;
    EXPECT_EQ(h, c.height) << c.kind;
  }
}

TEST_F(NoteViewTest, PagesStartWhereTheirModeAndResolutionSay) {
  struct Case {
    int kind, resolution, page, start;
  };
  const Case cases[] = {{1, 0, 0, 0},     {1, 0, 2, 1024},   {2, 32, 1, 6144}, {2, 24, 2, 12288},
                        {2, 96, 2, 3072}, {2, 384, 3, 1152}, {3, 32, 5, 0}};
  for (const Case& c : cases) {
    if (c.kind >= 2) {
      Track(0).Kind = 3;
      Track(0).PatternSource = 2;
      Track(0).PatternResolution = static_cast<int16_t>(c.resolution);
    }
    Open(0, c.kind);
    NoteView.page = static_cast<int16_t>(c.page);
    EXPECT_EQ(NoteViewPageStart(), c.start) << c.kind << " " << c.resolution << " " << c.page;
  }
}

TEST_F(NoteViewTest, TheRowsShownFitTheTracksNotes) {
  struct Case {
    int low, high, keys, lowest, rowHeight;
  };
  const Case cases[] = {{36, 45, 13, 36, 17}, {26, 40, 25, 24, 9}, {30, 50, 73, 0, 3}, {-1, -1, 25, 24, 9}};
  for (const Case& c : cases) {
    if (c.low >= 0) SetNotes(0, {{0, c.low}, {4, c.high}});
    else Track(0).NoteCount = 0;
    Open(0, 1);
    EXPECT_EQ(NoteView.keysShown, c.keys) << c.low;
    EXPECT_EQ(NoteView.lowestKey, c.lowest) << c.low;
    EXPECT_EQ(NoteView.rowHeight, c.rowHeight) << c.low;
  }
}

TEST_F(NoteViewTest, ScrollingStopsAtTheKeyRangeAndTheScrollRange) {
  SetNotes(0, {{0, 2}});
  Open(0, 1);
  ASSERT_EQ(NoteView.lowestKey, 0);
  NoteViewRepaints = 0;
  EXPECT_FALSE(ScrollNoteView(0, -12));
  EXPECT_EQ(NoteView.lowestKey, 0);
  EXPECT_EQ(NoteViewRepaints, 0);
  EXPECT_TRUE(ScrollNoteView(600, 0));
  EXPECT_EQ(NoteView.firstColumn, 512 - 32);
  EXPECT_TRUE(ScrollNoteView(0, 100));
  EXPECT_EQ(NoteView.lowestKey, 73 - NoteView.keysShown);
}

TEST_F(NoteViewTest, PagesTurnWithinTheReachOfNotePositions) {
  Open(0, 1);
  EXPECT_FALSE(TurnNotePage(-1));
  EXPECT_EQ(NoteView.page, 0);
  NoteView.page = static_cast<int16_t>(LastNotePage());
  EXPECT_EQ(LastNotePage(), 65535 / 512);
  EXPECT_FALSE(TurnNotePage(1));
  NoteView.page = 3;
  NoteView.firstColumn = 40;
  EXPECT_TRUE(TurnNotePage(1));
  EXPECT_EQ(NoteView.page, 4);
  EXPECT_EQ(NoteView.firstColumn, 0);
}

TEST_F(NoteViewTest, SongBarsComeIntoViewOnTheirSequenceBar) {
  ResizeBarGrid(32, false);
  SetGridCell(5, 0, 3);  // song bar 5 plays the sequence's third bar
  SetGridCell(20, 0, 1);
  Open(0, 1);
  EXPECT_EQ(SequenceBarAtSongBar(0, 5), 2);
  EXPECT_EQ(SequenceBarAtSongBar(0, 22), 2);  // two bars on from a sequence start
  ShowBarInNoteWindow(5, 1);
  EXPECT_EQ(NoteView.page, 0);
  EXPECT_EQ(NoteView.firstColumn, 2 * 32);
  // A sequence bar past the reach of note positions: the last bar that 16-bit positions reach.
  SetGridCell(6, 0, 3001);
  ShowBarInNoteWindow(6, 1);
  EXPECT_EQ(NoteView.page, LastNotePage());
  EXPECT_EQ(NoteView.firstColumn, 32 * (65535 / 32 % 16));

  Track(0).Kind = 3;
  Track(0).PatternSource = 2;
  Track(0).PatternResolution = 96;
  Open(0, 2);
  ShowBarInNoteWindow(9, 1);
  EXPECT_EQ(NoteView.page, 2);
  EXPECT_EQ(NoteView.firstColumn, 96);
}

TEST_F(NoteViewTest, PointsMapToCellsKeysAndPanelControls) {
  SetNotes(0, {{0, 36}, {4, 45}});
  Open(0, 1);  // 13 rows of 17 pixels from key 36, columns of 18 pixels from x 57
  int column = -1, key = -1;
  EXPECT_TRUE(NoteCellAtPoint(57, 28, &column, &key));
  EXPECT_EQ(column, 0);
  EXPECT_EQ(key, 48);
  EXPECT_TRUE(NoteCellAtPoint(57 + 18 * 5 + 3, 28 + 17 * 12 + 16, &column, &key));
  EXPECT_EQ(column, 5);
  EXPECT_EQ(key, 36);
  EXPECT_FALSE(NoteCellAtPoint(56, 40, &column, &key));
  EXPECT_FALSE(NoteCellAtPoint(57 + 576, 40, &column, &key));
  EXPECT_FALSE(NoteCellAtPoint(60, 28 + 13 * 17, &column, &key));
  // The piano strip: key 37 (black) on the left half of its row, its white neighbours right.
  const int row37 = 28 + (48 - 37) * 17;
  EXPECT_EQ(KeyAtPoint(26, row37 + 8), 37);
  EXPECT_EQ(KeyAtPoint(50, row37 + 2), 38);
  EXPECT_EQ(KeyAtPoint(50, row37 + 14), 36);
  EXPECT_EQ(KeyAtPoint(20, row37 + 8), -1);
  // Panel controls by D = x + 31 - grid left, on the row at the grid height.
  struct Case {
    int d, code;
  };
  for (Case c : {Case{0, 6}, Case{30, 6}, Case{40, 9}, Case{18 + 73, 15}, Case{18 + 109, 16}, Case{18 + 145, 21},
                 Case{36 + 181, 12}, Case{36 + 253, 14}, Case{54 + 289, 4}, Case{54 + 397, 20}, Case{72 + 433, 2},
                 Case{72 + 505, 0}, Case{33, -1}}) {
    Track(0).Kind = 0;  // a sample track offers button 15
    EXPECT_EQ(NoteWindowControlAtPoint(c.d - 31 + 57, 280 + 4), c.code) << c.d;
  }
  EXPECT_EQ(NoteWindowControlAtPoint(57, 280 - 4), -1);
  EXPECT_EQ(NoteWindowControlAtPoint(57 + 576 + 10, 280 + 60), 18);
  EXPECT_EQ(NoteWindowControlAtPoint(10, 280 + 60), -1);  // page left only past page 0
  NoteView.page = 1;
  EXPECT_EQ(NoteWindowControlAtPoint(10, 280 + 60), 17);
}

TEST_F(NoteViewTest, WhileRecordingThePanelNamesTheRecordingChoice) {
  LayNoteView(0, 1, false);
  const int16_t active = NoteRecordingActive, mode = NoteRecordingMode;
  auto named = [](const char* text) {
    RecordingSurface s;
    DrawNoteWindowPanel(s);
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp))
      if (op.text == text) return true;
    return false;
  };
  EXPECT_FALSE(named("Quantise"));
  EXPECT_FALSE(named("Step Size"));
  const struct {
    int mode;
    const char* shown;
  } cases[] = {{0, "Quantise"}, {1, "Quantise"}, {2, "Step Size"}, {15, nullptr}};
  for (const auto& c : cases) {
    NoteRecordingActive = 1;
    NoteRecordingMode = static_cast<int16_t>(c.mode);
    EXPECT_EQ(named("Quantise"), c.shown && !std::strcmp(c.shown, "Quantise")) << "mode " << c.mode;
    EXPECT_EQ(named("Step Size"), c.shown && !std::strcmp(c.shown, "Step Size")) << "mode " << c.mode;
  }
  NoteRecordingActive = active;
  NoteRecordingMode = mode;
}

TEST_F(NoteViewTest, CellLooksShowStartsBodiesEndMarksAndTheBackground) {
  // A default note (2 steps), a note shortened to 1 step of a 4-step default, a note on page 1.
  Track(0).Steps = 8;  // 4 steps
  SetNotes(0, {{0, 36}, {8, 38}, {512 + 3, 40}});
  Notes(0)[1].length = 120;  // 2 steps: the end mark on its last step
  Open(0, 1);
  ASSERT_EQ(NoteView.keysShown, 13);
  struct Case {
    int column, key;
    uint8_t look;
  };
  const Case page0[] = {{0, 36, NoteLookStart},   {1, 36, NoteLookBody},    {3, 36, NoteLookBody},
                        {4, 36, NoteLookBeatDot}, {8, 38, NoteLookStart},   {9, 38, NoteLookEndMark},
                        {10, 38, NoteLookEmpty},  {1, 37, NoteLookShaded},  {3, 40, NoteLookEmpty}};
  for (const Case& c : page0) EXPECT_EQ(LookAt(c.column, c.key), c.look) << c.column << " " << c.key;
  NoteView.page = 1;
  EXPECT_EQ(LookAt(3, 40), NoteLookStart);
  EXPECT_EQ(LookAt(0, 36), NoteLookBeatDot);
  // 73 keys in the small layout: starts only.
  NoteView.page = 0;
  SetNoteKeysShown(73, 13);
  EXPECT_EQ(LookAt(0, 36), NoteLookStart);
  EXPECT_EQ(LookAt(1, 36), NoteLookEmpty);
  EXPECT_EQ(LookAt(9, 38), NoteLookEmpty);
}

TEST_F(NoteViewTest, AfterOneNoteChangesOnlyItsCellsArePainted) {
  SetNotes(0, {{0, 36}, {16, 40}});
  Open(0, 1);
  RecordingSurface s(700, 400, Rgb(1, 2, 3));
  NoteCellsPainted = 0;
  DrawNoteGrid(s, 1);
  EXPECT_EQ(NoteCellsPainted, 13 * 32);
  const int full = NoteCellsPainted;
  NoteCellsPainted = 0;
  DrawNoteGrid(s, 0);
  EXPECT_EQ(NoteCellsPainted, 0);
  const size_t before = s.ops.size();
  ASSERT_EQ(InsertNoteEvent(0, 8, 38, 1), 1);
  DrawNoteGrid(s, 0);
  EXPECT_EQ(NoteCellsPainted, 2);  // its start and its body step
  // The note's start is drawn in the track's shade over its cell, the bar's overview cell anew.
  const UiRect startCell{57 + 8 * 18, 28 + (48 - 38) * 17, 57 + 9 * 18 + 1, 28 + (49 - 38) * 17 + 1};
  bool startDrawn = false, overviewDrawn = false;
  for (size_t i = before; i < s.ops.size(); ++i) {
    const DrawOp& op = s.ops[i];
    if (op.kind == DrawOp::Rect && op.rect == startCell && op.brush == TrackShadeColour(64, false, SequenceBlue))
      startDrawn = true;
    if (op.kind == DrawOp::Rect && op.rect.top == 28 + 280 + 16 && op.rect.left == 0) overviewDrawn = true;
  }
  EXPECT_TRUE(startDrawn);
  EXPECT_TRUE(overviewDrawn);
  EXPECT_GT(full, 0);
}

TEST_F(NoteViewTest, ScrollingByOneColumnRepaintsOnlyCellsWhoseLookChanged) {
  SetNotes(0, {{4, 36}});
  Open(0, 1);
  RecordingSurface s(700, 400);
  DrawNoteGrid(s, 1);
  NoteCellsPainted = 0;
  NoteView.firstColumn = 1;
  DrawNoteGrid(s, 0);
  // The note moved one column left (start, body, the cells they left), and the beat dots and
  // the black-key shading stay: 13 keys x 32 columns would be 416.
  EXPECT_GT(NoteCellsPainted, 0);
  EXPECT_LT(NoteCellsPainted, 40);
}

TEST_F(NoteViewTest, AClickAddsANoteAndASecondRemovesIt) {
  SetNotes(0, {{0, 36}, {4, 45}});
  Open(0, 1);
  NoteViewRepaints = 0;
  Click(CellX(8), KeyY(40));
  EXPECT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{0, 36}, {4, 45}, {8, 40}}));
  EXPECT_GT(NoteViewRepaints, 0);
  Click(CellX(8), KeyY(40));
  EXPECT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{0, 36}, {4, 45}}));
  // Undo brings the note back, a second undo takes it away again.
  ApplyUndoStep(0);
  EXPECT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{0, 36}, {4, 45}, {8, 40}}));
  ApplyUndoStep(0);
  EXPECT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{0, 36}, {4, 45}}));
}

TEST_F(NoteViewTest, ADragAfterARemovalRemovesFurtherNotesButCreatesNone) {
  SetNotes(0, {{0, 36}, {2, 36}, {6, 36}});
  Open(0, 1);
  BeginUndoableChange(0, 102);
  NoteWindowMouseEdit(CellX(0), KeyY(36), 0, 0);
  for (int c = 1; c <= 7; ++c) NoteWindowMouseEdit(CellX(c), KeyY(36), 1, 0);
  NoteWindowRelease();
  EXPECT_TRUE(NoteList(0).empty());
  // A drag after a note was created creates none either.
  BeginUndoableChange(0, 102);
  NoteWindowMouseEdit(CellX(0), KeyY(36), 0, 0);
  for (int c = 1; c <= 7; ++c) NoteWindowMouseEdit(CellX(c), KeyY(36), 1, 0);
  NoteWindowRelease();
  EXPECT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{0, 36}}));
}

TEST_F(NoteViewTest, ANoteMovedToAnotherKeyOfItsStepKeepsItsSettings) {
  SetNotes(0, {{4, 36}, {12, 40}});
  Notes(0)[0].velocity = -20;
  Notes(0)[0].detune = 7;
  Open(0, 1);
  Click(CellX(4), KeyY(36));
  Click(CellX(4), KeyY(38));
  ASSERT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{4, 38}, {12, 40}}));
  EXPECT_EQ(Notes(0)[0].velocity, -20);
  EXPECT_EQ(Notes(0)[0].detune, 7);
  // Placed on another step it starts from zeros.
  Click(CellX(20), KeyY(38));
  EXPECT_EQ(Notes(0)[2].time, 20);
  EXPECT_EQ(Notes(0)[2].velocity, 0);
}

TEST_F(NoteViewTest, TheTailOfANoteChangesItsLength) {
  Track(0).Steps = 8;  // 4 steps
  SetNotes(0, {{0, 36}, {8, 38}});
  Notes(0)[1].length = 120;  // 2 steps, the end mark at step 9
  Open(0, 1);
  // The end mark restores the default length.
  Click(CellX(9), KeyY(38));
  EXPECT_EQ(Notes(0)[1].length, 0);
  EXPECT_EQ(Track(0).NoteCount, 2);
  // A right click on the third step of a 4-step note makes it 2 steps long.
  NoteWindowRightClick(CellX(2), KeyY(36));
  EXPECT_EQ(Notes(0)[0].length, 120);
  bool shortened = false;
  EXPECT_EQ(NoteSoundingSteps(0, 32, Notes(0)[0].length, 0, &shortened), 2);
  EXPECT_TRUE(shortened);
  // On empty grid a right click does nothing.
  NoteWindowRightClick(CellX(20), KeyY(36));
  EXPECT_EQ(Track(0).NoteCount, 2);
  // Undo gives the length back.
  ApplyUndoStep(0);
  EXPECT_EQ(Notes(0)[0].length, 0);
}

TEST_F(NoteViewTest, NotesGoToThePageShown) {
  Open(0, 1);
  NoteView.page = 2;
  NoteView.firstColumn = 64;
  Click(CellX(70), KeyY(30));
  EXPECT_EQ(NoteList(0), (std::vector<std::pair<int, int>>{{2 * 512 + 70, 30}}));
}

TEST_F(NoteViewTest, ZoomingInFromAllKeysPicksTheOctaveClicked) {
  SetNotes(0, {{0, 30}, {4, 50}});
  Open(0, 1);
  ASSERT_EQ(NoteView.keysShown, 73);
  Click(CellX(3), KeyY(40));
  EXPECT_EQ(NoteView.keysShown, 13);
  EXPECT_EQ(NoteView.lowestKey, 36);
  EXPECT_EQ(Track(0).NoteCount, 2);
  SetNoteKeysShown(73, 13);
  Click(CellX(3), KeyY(48));
  EXPECT_EQ(NoteView.keysShown, 25);
  EXPECT_EQ(NoteView.lowestKey, 36);
}

class NoteLevelsTest : public NoteViewTest {
 protected:
  void SetUp() override {
    NoteViewTest::SetUp();
    TrackRecord& r = MakeTrack(1, 3);
    r.PatternSource = 2;
    r.PatternResolution = 32;
    r.SubKind = 1;
    ResizeBarGrid(70, false);
  }
  static int LevelY(int level) { return NoteView.gridTop + 256 - 2 * (level + 1); }
};

TEST_F(NoteLevelsTest, AFastDragWritesEveryColumnAlongTheLine) {
  Open(1, 2);
  const int cw = NoteColumnWidth();
  BeginUndoableChange(1, 103);
  NoteWindowMouseEdit(CellX(2), LevelY(100), 0, 0);
  NoteWindowMouseEdit(CellX(9), LevelY(30), 1, 0);
  NoteWindowRelease();
  std::vector<int> levels;
  for (int c = 2; c <= 9; ++c) levels.push_back(GetStepEntryValue(1, c * 12));
  ASSERT_EQ(levels.size(), 8u);
  EXPECT_EQ(levels.front(), 100);
  EXPECT_EQ(levels.back(), 30);
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_LT(levels[i], levels[i - 1]) << i;
  EXPECT_EQ(GetStepEntryValue(1, 1 * 12), -1);
  EXPECT_EQ(GetStepEntryValue(1, 10 * 12), -1);
  EXPECT_GT(cw, 0);
  // Drawn to the bottom the steps are erased.
  BeginUndoableChange(1, 103);
  NoteWindowMouseEdit(CellX(4), NoteView.gridTop + 255, 0, 0);
  NoteWindowRelease();
  EXPECT_EQ(GetStepEntryValue(1, 4 * 12), -1);
  // Undo restores the erased step.
  ApplyUndoStep(0);
  EXPECT_NE(GetStepEntryValue(1, 4 * 12), -1);
}

TEST_F(NoteLevelsTest, ARightClickOnPageTwoMarksThatPagesStep) {
  Open(1, 2);
  NoteView.page = 2;
  NoteWindowRightClick(CellX(5), LevelY(50));
  EXPECT_EQ(GetStepEntryValue(1, 2 * 6144 + 5 * 12), -2);
  EXPECT_EQ(GetStepEntryValue(1, 5 * 12), -1);
  NoteWindowRightClick(CellX(5), LevelY(50));
  EXPECT_EQ(GetStepEntryValue(1, 2 * 6144 + 5 * 12), -1);
}

TEST_F(NoteLevelsTest, BarLevelsAreDrawnBarByBarAndMarkedOff) {
  Open(1, 3);
  BeginUndoableChange(1, 104);
  NoteWindowMouseEdit(CellX(3), LevelY(90), 0, 0);
  NoteWindowMouseEdit(CellX(4), LevelY(40), 1, 0);
  NoteWindowRelease();
  EXPECT_EQ(GetGridCell(3, 1), EffectCellValueBase + 90);
  EXPECT_EQ(GetGridCell(4, 1), EffectCellValueBase + 40);
  NoteWindowRightClick(CellX(6), LevelY(40));
  EXPECT_EQ(GetGridCell(6, 1), EffectCellValueBase - 2);  // the off mark
  NoteWindowRightClick(CellX(6), LevelY(40));
  EXPECT_EQ(GetGridCell(6, 1), 0);
  // The level columns paint the drawn levels: a hatch from the level down.
  RecordingSurface s(700, 400);
  DrawNoteGrid(s, 1);
  bool hatched = false;
  for (const DrawOp& op : s.OpsOf(DrawOp::Hatch))
    if (op.rect.left == NoteView.gridLeft + 3 * NoteColumnWidth() + 1 && op.rect.top == NoteView.gridTop + (128 - 90) * 2)
      hatched = true;
  EXPECT_TRUE(hatched);
}

TEST_F(NoteViewTest, KeyNamesFollowTheKeyTypeAndBaseNote) {
  char name[16];
  SongSettings.KeyType = 2;
  FormatNoteName(36, name, sizeof name, 1);
  EXPECT_STREQ(name, "60 ");
  SongSettings.KeyType = 0;
  FormatNoteName(1, name, sizeof name, 0);
  EXPECT_STREQ(name, " Db");
  SongSettings.KeyType = 1;
  FormatNoteName(1, name, sizeof name, 0);
  EXPECT_STREQ(name, " C#");
  FormatNoteName(24, name, sizeof name, 1);
  EXPECT_STREQ(name, " C2");
  FormatNoteName(25, name, sizeof name, 2);
  EXPECT_STREQ(name, " C#2");
}

TEST_F(NoteViewTest, TheRulerSelectsColumnsAndTheBarStripWholeBars) {
  Open(0, 1);
  const int rulerY = NoteView.gridTop - 5;
  NoteWindowSelect(CellX(3), rulerY, 1);
  NoteWindowSelect(CellX(6), rulerY, 0);
  EXPECT_EQ(NoteView.selFirst, 3);
  EXPECT_EQ(NoteView.selLast, 6);
  EXPECT_EQ(GetNoteEditTarget(), 1);
  NoteWindowRelease();
  // The bar strip: bar 2 of the page, brought into view.
  const int stripY = NoteView.gridTop + NoteView.gridHeight + 10;
  const int cell = (576 + 32) / 16;
  NoteWindowSelect(2 * cell + 5, stripY, 1);
  EXPECT_EQ(NoteView.selFirst, 64);
  EXPECT_EQ(NoteView.selLast, 95);
  EXPECT_EQ(NoteView.selByBars, 1);
  EXPECT_EQ(NoteView.firstColumn, 64);
  NoteWindowRelease();
  // The overview: bar 5 comes first in the view.
  NoteWindowSelect(5 * cell + 5, NoteView.gridTop + NoteView.gridHeight + 30, 1);
  EXPECT_EQ(NoteView.firstColumn, 160);
}

}  // namespace

namespace {

// Levels drawn only on the owner track's note steps follow the page shown: on page 1 the owner's
// notes of bars 16 to 31 decide, never those of the first page.
TEST_F(NoteLevelsTest, NoteStepsOnlyFollowsThePageShown) {
  SetNotes(0, {{16 * 32, 36}, {16 * 32 + 8, 36}, {2, 40}});  // page 1 steps 0 and 8; page 0 step 2
  Open(1, 2);
  ASSERT_EQ(NoteViewTicksPerColumn(), 12);
  // The toggle on the panel row.
  NoteWindowMouseEdit(60, 320, 0, 0);
  NoteWindowRelease();
  ASSERT_EQ(NoteView.noteStepsOnly, 1);
  NoteView.page = 1;
  EXPECT_TRUE(IsOwnerNoteStep(0));
  EXPECT_TRUE(IsOwnerNoteStep(8));
  EXPECT_FALSE(IsOwnerNoteStep(2));
  BeginUndoableChange(1, 103);
  NoteWindowMouseEdit(CellX(0), LevelY(80), 0, 0);
  NoteWindowMouseEdit(CellX(9), LevelY(80), 1, 0);
  NoteWindowRelease();
  std::vector<int> written;
  for (int c = 0; c < 32; ++c)
    if (GetStepEntryValue(1, 6144 + c * 12) >= 0) written.push_back(c);
  EXPECT_EQ(written, (std::vector<int>{0, 8}));
  for (int c = 0; c < 32; ++c) EXPECT_EQ(GetStepEntryValue(1, c * 12), -1) << c;
}

}  // namespace

namespace {

TEST_F(NoteViewTest, ThePianoStripSoundsAKeyAndWritesNoNote) {
  SetNotes(0, {{0, 36}, {4, 45}});
  Open(0, 1);
  const int x = NoteView.gridLeft - 4;  // the white part of the strip
  BeginUndoableChange(0, 102);
  NoteWindowSelect(x, KeyY(40), 1);
  NoteWindowMouseEdit(x, KeyY(40), 0, 0);
  EXPECT_EQ(NoteView.heldKeys[40], 1);
  EXPECT_EQ(NoteView.soundingKey, 41);
  NoteWindowRelease();
  EXPECT_EQ(NoteView.heldKeys[40], 0);
  EXPECT_EQ(NoteView.soundingKey, 0);
  EXPECT_EQ(Track(0).NoteCount, 2);
}

TEST_F(NoteLevelsTest, ClearEmptiesTheLevelsAsOneUndoStep) {
  Open(1, 2);
  BeginUndoableChange(1, 103);
  NoteWindowMouseEdit(CellX(2), LevelY(60), 0, 0);
  NoteWindowRelease();
  NoteView.page = 1;
  ASSERT_EQ(Track(1).ControlCount, 1);
  NoteWindowMouseEdit(30, 320, 0, 0);  // the Clear button
  NoteWindowRelease();
  EXPECT_EQ(Track(1).ControlCount, 0);
  EXPECT_EQ(NoteView.page, 0);
  ApplyUndoStep(0);
  EXPECT_EQ(GetStepEntryValue(1, 2 * 12), 60);
}

}  // namespace
