// The note window's edit commands as tables over a fixture sequence: the notes each command leaves
// (positions, keys, lengths and their order), the step entries of the pattern-step mode, the
// messages of a paste that cannot be made, the 16-bit positions and lengths kept whole, and the
// sequence length bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/message_dialog.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "sequencer/note_recording.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

std::vector<std::string> g_editMessages;

int RecordEditMessage(const char* text, const char*, unsigned) {
  g_editMessages.emplace_back(text);
  return AnswerOk;
}

using EditNote = std::tuple<int, int, int>;  // position, key, length

class NoteEditsTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    g_editMessages.clear();
    SetMessageAnswerHook(RecordEditMessage);
    NoteClipboard = {0, 0, 0, 0, -1, -1};
    Track(0).OnePitch = 0;
    LayNoteView(0, 0, false);  // notes, 32 columns a bar
  }
  void TearDown() override {
    ResizeNoteClipboard(0);
    NoteClipboard = {0, 0, 0, 0, -1, -1};
    SetMessageAnswerHook(nullptr);
    NoteViewFixture::TearDown();
  }
  // Notes with lengths, straight into the track.
  static void Put(std::initializer_list<EditNote> notes) {
    ASSERT_TRUE(ReserveTrackNotes(0, static_cast<int>(notes.size())));
    int i = 0;
    for (auto [time, key, length] : notes) {
      NoteEvent& n = Notes(0)[i++];
      n = NoteEvent{};
      n.time = static_cast<uint16_t>(time);
      n.key = static_cast<int16_t>(key);
      n.length = static_cast<int16_t>(length);
      n.velocity = static_cast<int16_t>(i);  // tells the notes apart
    }
    Track(0).NoteCount = static_cast<int16_t>(i);
    UpdateSequenceLength(0);
  }
  static std::vector<EditNote> Now() {
    std::vector<EditNote> out;
    for (int i = 0; i < Track(0).NoteCount; ++i) out.emplace_back(Notes(0)[i].time, Notes(0)[i].key, Notes(0)[i].length);
    return out;
  }
  static void Columns(int first, int last) {
    NoteView.selFirst = first;
    NoteView.selLast = last;
    NoteView.selByColumns = 1;
  }
  static void Rows(int low, int high) {
    NoteView.keyLow = static_cast<int16_t>(low);
    NoteView.keyHigh = static_cast<int16_t>(high);
  }
  static void NoSelection() {
    NoteView.selFirst = NoteView.selLast = -1;
    NoteView.keyLow = NoteView.keyHigh = -1;
  }
};

TEST_F(NoteEditsTest, CopyAndPasteMoveTheLaterNotesAndKeepTheOrder) {
  Put({{0, 36, 10}, {2, 38, 0}, {2, 36, 0}, {4, 36, 0}, {8, 40, 0}});
  Columns(0, 3);
  CopyNotes();
  EXPECT_EQ(NoteClipboard.kind, 1);
  EXPECT_EQ(NoteClipboard.count, 3);
  EXPECT_EQ(NoteClipboard.span, 4);
  EXPECT_EQ(NoteClipboard.stepsPerBar, 32);
  Columns(4, 4);
  PasteNotes();
  EXPECT_TRUE(g_editMessages.empty());
  const std::vector<EditNote> want = {{0, 36, 10}, {2, 38, 0}, {2, 36, 0}, {4, 36, 10}, {6, 38, 0},
                                      {6, 36, 0},  {8, 36, 0},  {12, 40, 0}};
  EXPECT_EQ(Now(), want);
  // The notes of step 6 came in the order they were copied.
  EXPECT_EQ(Notes(0)[4].velocity, 2);
  EXPECT_EQ(Notes(0)[5].velocity, 3);
}

TEST_F(NoteEditsTest, PasteWithRowsAloneReplacesAndWithoutASelectionInserts) {
  Put({{0, 36, 0}, {1, 38, 0}});
  Columns(0, 1);
  Rows(36, 38);
  CopyNotes();
  // Rows alone: the notes of those rows from the first shown column are replaced (the copy's
  // row 38 lies outside the one row selected).
  Put({{0, 36, 0}, {5, 36, 0}, {6, 40, 0}});
  NoSelection();
  Rows(36, 36);
  PasteNotes();
  std::vector<EditNote> want = {{0, 36, 0}, {6, 40, 0}};
  EXPECT_EQ(Now(), want);
  // No selection: the notes from the first shown column on move later by the copy's span.
  Put({{0, 40, 0}, {5, 36, 0}});
  NoSelection();
  PasteNotes();
  want = {{0, 36, 0}, {1, 38, 0}, {2, 40, 0}, {7, 36, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, PasteIntoSelectedRowsMovesTheRowsAndDropsWhatDoesNotFit) {
  Put({{0, 30, 0}, {1, 31, 0}, {2, 32, 0}});
  Columns(0, 3);
  Rows(30, 31);
  CopyNotes();
  EXPECT_EQ(NoteClipboard.count, 2);
  EXPECT_EQ(NoteClipboard.rowOrigin, 30);
  // Into one selected row at 50: only the notes of the copy's first row fit.
  Columns(8, 11);
  Rows(50, 50);
  PasteNotes();
  const std::vector<EditNote> want = {{0, 30, 0}, {1, 31, 0}, {2, 32, 0}, {8, 50, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, APasteThatCannotBeMadeSaysWhyAndChangesNothing) {
  Put({{0, 36, 0}});
  Columns(0, 0);
  PasteNotes();
  ASSERT_EQ(g_editMessages.size(), 1u);
  EXPECT_EQ(g_editMessages[0], "Nothing to paste.");
  CopyNotes();
  // Another step grid (a triplet track's 24 steps) or another mode refuses the copy.
  Track(0).Triplet = 1;
  LayNoteView(0, 0, false);
  Columns(4, 4);
  PasteNotes();
  LayNoteView(0, 3, false);
  Columns(4, 4);
  PasteNotes();
  ASSERT_EQ(g_editMessages.size(), 3u);
  EXPECT_EQ(g_editMessages[1], "Wrong type of data to paste.");
  EXPECT_EQ(g_editMessages[2], "Wrong type of data to paste.");
  const std::vector<EditNote> want = {{0, 36, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, CutAndDeleteCloseTheGapOnlyForAColumnRange) {
  struct Case {
    const char* what;
    int first, last, low, high, cut;
    std::vector<EditNote> want;
  };
  const std::vector<Case> cases = {
      {"cut columns", 2, 3, -1, -1, 1, {{0, 36, 0}, {2, 36, 0}, {4, 40, 0}}},
      {"delete columns and a row", 2, 5, 36, 36, 0, {{0, 36, 0}, {3, 40, 0}, {6, 40, 0}}},
      {"cut rows alone", -1, -1, 40, 40, 1, {{0, 36, 0}, {2, 36, 0}, {4, 36, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoSelection();
    Put({{0, 36, 0}, {2, 36, 0}, {3, 40, 0}, {4, 36, 0}, {6, 40, 0}});
    if (c.first >= 0) Columns(c.first, c.last);
    if (c.low >= 0) Rows(c.low, c.high);
    CutOrDeleteNotes(c.cut);
    EXPECT_EQ(Now(), c.want);
    if (c.cut && c.first >= 0) EXPECT_EQ(NoteView.selFirst, -1);
  }
  // The closed gap brings the row-36 note of step 8 before the row-40 note of step 6: the list
  // stays in order.
  NoSelection();
  Put({{0, 36, 0}, {6, 40, 0}, {8, 36, 0}});
  Columns(1, 5);
  Rows(36, 36);
  CutOrDeleteNotes(0);
  const std::vector<EditNote> want = {{0, 36, 0}, {3, 36, 0}, {6, 40, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, ACutIsOneUndoableStep) {
  Put({{0, 36, 0}, {2, 36, 0}});
  const std::vector<EditNote> before = Now();
  Columns(0, 0);
  CutOrDeleteNotes(1);
  ASSERT_NE(Now(), before);
  ApplyUndoStep(0);
  EXPECT_EQ(Now(), before);
}

TEST_F(NoteEditsTest, InsertMovesTheLaterNotesOfTheRowsAndRefusesToPassTheLastPosition) {
  Put({{0, 36, 0}, {4, 36, 0}, {4, 40, 0}});
  Columns(2, 3);
  Rows(36, 36);
  InsertNoteSpace();
  std::vector<EditNote> want = {{0, 36, 0}, {4, 40, 0}, {6, 36, 0}};
  EXPECT_EQ(Now(), want);
  // A note at 65,534 cannot move two steps later: the whole insert is refused.
  Put({{0, 36, 0}, {65534, 36, 0}});
  NoSelection();
  Columns(0, 1);
  InsertNoteSpace();
  ASSERT_EQ(g_editMessages.size(), 1u);
  want = {{0, 36, 0}, {65534, 36, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, PastedNotesPastTheLastPositionAreLeftOut) {
  Put({{0, 36, 0}, {10, 36, 0}});
  Columns(0, 10);
  CopyNotes();
  // Page 127 starts at step 65,024; column 506 is step 65,530.
  NoteView.page = 127;
  Columns(506, 506);
  PasteNotes();
  const std::vector<EditNote> want = {{0, 36, 0}, {10, 36, 0}, {65530, 36, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, DoubleSpeedPlaysTheRangeTwiceAtHalfLength) {
  Put({{0, 36, 100}, {1, 36, 100}, {2, 36, 1}, {3, 40, 60}});
  Columns(0, 7);
  DoubleNoteSpeed();
  // Step 1 had a note of its row at 0: gone. Step 3 had none at 2: moved there.
  const std::vector<EditNote> want = {{0, 36, 50}, {1, 36, 1}, {1, 40, 30}, {4, 36, 50}, {5, 36, 1}, {5, 40, 30}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, HalfSpeedStretchesTheFirstHalfOfTheSelectedRows) {
  Put({{0, 36, 100}, {1, 40, 0}, {2, 36, 20000}, {5, 36, 0}, {6, 40, 0}});
  Columns(0, 7);
  Rows(36, 36);
  HalveNoteSpeed();
  // Row 40 stays where it was in both halves; the doubled 20,000 is held at the 16-bit limit.
  const std::vector<EditNote> want = {{0, 36, 200}, {1, 40, 0}, {4, 36, 32767}, {6, 40, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, ReversePlaysTheRowsBackwardsAndKeepsTheTimes) {
  Put({{0, 36, 10}, {0, 38, 10}, {4, 40, 20}, {8, 45, 30}});
  NoSelection();
  ReverseNotes();
  const std::vector<EditNote> want = {{0, 45, 10}, {4, 40, 20}, {8, 36, 30}, {8, 38, 30}};
  EXPECT_EQ(Now(), want);
  // One note: nothing happens and no undo step is taken.
  ClearUndoHistory();
  Put({{3, 36, 0}});
  ReverseNotes();
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(NoteEditsTest, ClearAndSelectAll) {
  Put({{0, 36, 0}, {3, 40, 0}, {40, 36, 0}});
  EXPECT_EQ(Track(0).LengthInBars, 2);
  SelectAllNotes();
  EXPECT_EQ(NoteView.selFirst, 0);
  EXPECT_EQ(NoteView.selLast, 63);
  EXPECT_EQ(NoteView.selByBars, 1);
  NoSelection();
  Columns(0, 3);
  Rows(40, 40);
  ClearNotes(1);
  const std::vector<EditNote> want = {{0, 36, 0}, {40, 36, 0}};
  EXPECT_EQ(Now(), want);
}

TEST_F(NoteEditsTest, TheClearButtonEmptiesTheSequenceAsOneStep) {
  Put({{0, 36, 0}, {4, 38, 0}, {40, 40, 0}});
  const std::vector<EditNote> before = Now();
  NoteView.page = 1;
  NoteView.firstColumn = 8;
  NoteView.heldKeys[36] = 1;
  Columns(2, 5);
  NoteView.pressedControl = 6;  // the clear button, let go
  NoteWindowRelease();
  EXPECT_EQ(Track(0).NoteCount, 0);
  EXPECT_EQ(Track(0).LengthInBars, 1);
  EXPECT_EQ(NoteView.page, 0);
  EXPECT_EQ(NoteView.firstColumn, 0);
  EXPECT_EQ(NoteView.selFirst, -1);
  EXPECT_EQ(NoteView.heldKeys[36], 0);
  ApplyUndoStep(0);
  EXPECT_EQ(Now(), before);
}

TEST_F(NoteEditsTest, TheScrollRangeFollowsTheModeAndATripletTrackKeepsItsChoicesInItsLists) {
  struct Case {
    int openKind, stepsPerBar, bars, wantColumns, wantRange;
  };
  const Case cases[] = {
      {0, 32, 8, 32, 512},  // notes on a straight grid: 16 bars of 32 steps
      {0, 24, 8, 24, 384},  // on a triplet grid
      {3, 32, 8, 32, 64},   // bar levels: at least 64 bars
      {3, 32, 200, 32, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openKind * 1000 + c.stepsPerBar * 10 + c.bars);
    Track(0).Triplet = static_cast<uint8_t>(c.stepsPerBar == 24);
    SongHead.BarCount = static_cast<int16_t>(c.bars);
    RecordingChoice[1] = 5;
    Track(0).SliceLevel = 6;
    LayNoteView(0, c.openKind, false);
    EXPECT_EQ(NoteView.columns, c.wantColumns);
    EXPECT_EQ(NoteView.scrollRange, c.wantRange);
    EXPECT_EQ(RecordingChoice[1], c.stepsPerBar == 24 ? 4 : 5);
    EXPECT_EQ(Track(0).SliceLevel, c.stepsPerBar == 24 ? 5 : 6);
  }
  RecordingChoice[1] = 0;
  Track(0).SliceLevel = 0;
  Track(0).Triplet = 0;
}

// The step entries of an effect track in the pattern-step mode.
class StepEditsTest : public NoteEditsTest {
 protected:
  void SetUp() override {
    NoteEditsTest::SetUp();
    TrackRecord& r = MakeTrack(1, 3);
    r.SubKind = 1;
    r.PatternSource = 2;
    r.PatternResolution = 32;
    SongHead.HighestUsedTrack = 1;
    LayNoteView(1, 2, false);
  }
  static void PutSteps(std::initializer_list<int> positions) {
    ClearTrackControlEvents(1);
    for (int p : positions) SetStepEntry(1, p, p % 128, 0);
    UpdateSequenceLength(1);
  }
  static std::vector<int> Steps() {
    std::vector<int> out;
    for (int i = 0; i < Track(1).ControlCount; ++i) out.push_back(BlocksOfTrack(1).Controls[i].position);
    return out;
  }
};

TEST_F(StepEditsTest, CommandsWorkInColumnsOfTheResolution) {
  PutSteps({0, 5, 12, 30, 40});
  Columns(1, 1);  // ticks 12 .. 23
  CopyNotes();
  EXPECT_EQ(NoteClipboard.kind, 2);
  EXPECT_EQ(NoteClipboard.span, 12);
  Columns(3, 3);  // ticks 36 ..
  PasteNotes();
  EXPECT_EQ(Steps(), (std::vector<int>{0, 5, 12, 30, 36, 52}));
  Columns(0, 0);
  CutOrDeleteNotes(0);
  EXPECT_EQ(Steps(), (std::vector<int>{0, 18, 24, 40}));
  Columns(1, 1);
  InsertNoteSpace();
  EXPECT_EQ(Steps(), (std::vector<int>{0, 30, 36, 52}));
  ApplyTrackQuantise();  // the range is one column: 30 is off the grid but outside it
  EXPECT_EQ(Steps(), (std::vector<int>{0, 30, 36, 52}));
  NoSelection();
  ApplyTrackQuantise();
  EXPECT_EQ(Steps(), (std::vector<int>{0, 36}));
}

TEST_F(StepEditsTest, TrackQuantiseAtTheFinestResolutionDoesNothing) {
  Track(1).PatternResolution = 384;
  PutSteps({0, 5});
  ClearUndoHistory();
  NoSelection();
  ApplyTrackQuantise();
  EXPECT_EQ(Steps(), (std::vector<int>{0, 5}));
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(StepEditsTest, SequenceLengthCountsBarsOfTheLastEntryOrNote) {
  PutSteps({767});
  EXPECT_EQ(Track(1).LengthInBars, 2);
  PutSteps({});
  EXPECT_EQ(Track(1).LengthInBars, 1);
  ClearTrackNotes(0);
  UpdateSequenceLength(0);
  EXPECT_EQ(Track(0).LengthInBars, 1);
  // A one-step track of four bars a step lasts four bars from its last note's bar.
  Put({{64, 36, 0}});
  Track(0).Steps = 1;
  Track(0).NoteLengthInSteps = 4;
  UpdateSequenceLength(0);
  EXPECT_EQ(Track(0).LengthInBars, 6);
}

}  // namespace
