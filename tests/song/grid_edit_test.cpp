/*
 * Runs the bar grid commands on small songs built in memory and checks the cells, tracks,
 * questions and undo steps they leave. A test builds its song through the fixture, sets a
 * selection, queues replies in Shown().answers, calls the command and reads the questions it asked
 * from Shown().texts. The commands work on global state, so selection, clipboard and replies must
 * be in place before the call. Where a command takes a bars-or-tracks argument, 1 stands for bars
 * and 0 for tracks. Whole songs are compared through their saved image, single effects through
 * cells and track records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "song/grid_edit.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "samples/sample_sets.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "tests/song/grid_edit_fixture.h"

namespace {

using grid_test::GridFixture;
using grid_test::Shown;

class GridEditTest : public GridFixture {};

// One row of the undo test. What prepare does happens before the "before" image and the step count
// are taken, so only the work of run has to be undone.
struct CommandCase {
  const char* name;
  std::function<void()> prepare;  // selection, clipboard, answers
  std::function<void()> run;
};

// Every grid command, undone and redone, gives back the saved song byte for byte.
TEST_F(GridEditTest, EveryCommandUndoneAndRedoneReturnsTheSavedSong) {
  // The first argument of CutOrDeleteSelection tells a cut (1) from a delete (0). An ASSERT inside
  // one of these lambdas leaves only the lambda, so the loop below still goes on with the case
  // after such a failure.
  const std::vector<CommandCase> cases = {
      {"Clear bars", [] { SelectBarRange(2, 3); }, [] { ClearSelection(1); }},
      {"Clear a bar holding a run's start", [] { SelectBarRange(5, 5); },
       [] { ClearSelection(1); }},
      {"Clear tracks, removed",
       [] {
         SelectTracks({1, 2});
         Shown().answers = {AnswerYes};
       },
       [] { ClearSelection(0); }},
      {"Clear tracks, bars and notes",
       [] {
         // Replies are used in the order of the questions: No to removing the track, then Yes to
         // clearing its bars and Yes to clearing its notes. A Yes to the first question would test
         // removal again, as the case above does.
         SelectTracks({1});
         Shown().answers = {AnswerNo, AnswerYes, AnswerYes};
       },
       [] { ClearSelection(0); }},
      {"Insert bars", [] { SelectBarRange(3, 4); }, [] { InsertAtSelection(1); }},
      {"Insert bars inside a run", [] { SelectBarRange(2, 2); }, [] { InsertAtSelection(1); }},
      {"Insert tracks", [] { SelectTracks({1, 2}); }, [] { InsertAtSelection(0); }},
      {"Delete bars", [] { SelectBarRange(2, 3); }, [] { CutOrDeleteSelection(0, 1); }},
      {"Cut bars", [] { SelectBarRange(6, 7); }, [] { CutOrDeleteSelection(1, 1); }},
      {"Delete tracks", [] { SelectTracks({1}); }, [] { CutOrDeleteSelection(0, 0); }},
      {"Cut tracks", [] { SelectTracks({0, 4}); }, [] { CutOrDeleteSelection(1, 0); }},
      {"Paste bars",
       [] {
         // Copying belongs to the preparation: bars 1 to 3 go to the clipboard, then bar 7 is
         // selected as the place to paste. The command under test is the paste alone.
         SelectBarRange(1, 3);
         ASSERT_EQ(CopySelectionToClipboard(1), 1);
         SelectBarRange(7, 7);
       },
       [] { PasteClipboard(1); }},
      {"Paste tracks",
       [] {
         SelectTracks({1, 2});
         ASSERT_EQ(CopySelectionToClipboard(0), 1);
         SelectTracks({3});
       },
       [] { PasteClipboard(0); }},
      {"Tidy Up",
       [] {
         Track(5).Enabled = 0;
         Shown().answers = {AnswerYes, AnswerYes, AnswerYes};
       },
       [] { TidyUp(); }},
      {"Tidy Up without spacing",
       [] {
         Track(1).Enabled = 0;
         Shown().answers = {AnswerYes, AnswerNo};
       },
       [] { TidyUp(); }},
      {"Split by key", [] {}, [] { ASSERT_EQ(SplitTrackByKey(1, 0, 73), 2); }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already called SetUp for the test, so TearDown comes first to keep the calls
    // paired. The last case is closed by gtest's own TearDown.
    TearDown();
    SetUp();
    MakeSong();
    c.prepare();
    std::string before = song_file_test::SongImage();
    // Read after prepare and compared as a difference, so the check does not depend on how many
    // steps the ring held before the command.
    int stepsBefore = UndoRing.count;
    c.run();
    std::string after = song_file_test::SongImage();
    // EXPECT_TRUE on the comparison reports just the message; EXPECT_NE would print both song
    // images.
    EXPECT_TRUE(after != before) << "the command changed nothing";
    // Exactly one step matters for what follows: ApplyUndoStep(0) is called once, and with two
    // steps recorded it would take back only part of the command.
    ASSERT_EQ(UndoRing.count, stepsBefore + 1) << "one undo step";
    ApplyUndoStep(0);
    EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), before), "same") << "undo";
    ApplyUndoStep(1);
    EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), after), "same") << "redo";
    // The second undo shows that the redo left behind what is needed to go back again, which a
    // single undo and redo would not reveal.
    ApplyUndoStep(0);
    EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), before), "same") << "undo again";
  }
}

TEST_F(GridEditTest, InsertOfTwoBarsInATenBarSong) {
  ASSERT_TRUE(ResizeBarGrid(10, false));
  MakeTrack(0, 1, "piano.mdf");
  // The cells set below hold the bar number within the run: bar 1 starts it with 1 and bar 4 ends
  // it with 4. Bars 3 and 4 are selected, so the insertion falls in the middle of this run.
  MakeTrack(1, 0, "loop.wav").Steps = 36;  // four bars
  // Alternating 0 and 1 makes a shift by one bar visible; a column of equal cells would look the
  // same after a wrong move.
  for (int b = 0; b < 10; ++b) GridRow(b)[0] = static_cast<int16_t>(b % 2);
  Cells(1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  GridRow(3)[GridTempoCell] = 9000;
  GridRow(6)[GridTempoCell] = 11000;
  // Taken before the insertion. Two new bars at bar 3 push old bars 3 to 9 to bars 5 to 11, where
  // the same seven values are expected.
  std::vector<int> moved = Column(0, 3, 9);
  SelectBarRange(3, 4);
  InsertAtSelection(1);
  EXPECT_EQ(SongHead.BarCount, 13);
  EXPECT_EQ(Column(0, 5, 11), moved);
  EXPECT_EQ(GridRow(3)[0], 0);
  EXPECT_EQ(GridRow(4)[0], 0);
  // The run through bar 3 carries on through the new bars and no further.
  EXPECT_EQ(Column(1, 1, 7), (std::vector<int>{1, 2, 3, 4, 0, 0, 0}));
  // The tempo at the insertion point stays on bar 3, now a new bar, while the one on bar 6 moves
  // by two to bar 8. Bar 6 now holds old bar 4, which had no tempo cell.
  EXPECT_EQ(GridRow(3)[GridTempoCell], 9000);
  EXPECT_EQ(GridRow(8)[GridTempoCell], 11000);
  EXPECT_EQ(GridRow(6)[GridTempoCell], 0);
  // The marker names the inserted bars.
  const UndoEntry& newest = UndoRing.slots[(UndoRing.next + UndoSlotCount - 1) % UndoSlotCount];
  EXPECT_EQ(newest.kind, UndoBarMarker);
  EXPECT_EQ(newest.row, 3);
  EXPECT_EQ(newest.count, 2);
}

TEST_F(GridEditTest, TidyUpRemovesRedundantEffectCells) {
  // A cell that repeats the value already in force goes, even across an empty cell: in 50, 50, 0,
  // 50, 70 the second and third 50 are removed. A leading 127 goes too, as if 127 were in force
  // from the start, but a return to 127 after 50 stays. In the third row the leading 129 stays and
  // only the repeated 130 goes.
  struct Case {
    std::vector<int> cells;
    std::vector<int> tidied;
  } cases[] = {
      {{50, 50, 0, 50, 70}, {50, 0, 0, 0, 70}},
      {{127, 50, 50, 127, 127}, {0, 50, 0, 127, 0}},
      {{129, 130, 130, 129}, {129, 130, 0, 129}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    ASSERT_TRUE(ResizeBarGrid(8, false));
    MakeTrack(0, 1, "piano.mdf");
    // The piano track needs an entry on the grid, otherwise Tidy Up would ask about tracks without
    // entries and the check for no questions would fail.
    GridRow(0)[0] = 1;
    MakeTrack(1, 3, "").SubKind = 20;
    for (size_t b = 0; b < c.cells.size(); ++b) GridRow(static_cast<int>(b))[1] = c.cells[b];
    TidyUp();
    EXPECT_EQ(Column(1, 0, static_cast<int>(c.cells.size()) - 1), c.tidied);
    EXPECT_TRUE(Shown().texts.empty()) << "nothing to ask";
  }
}

TEST_F(GridEditTest, TidyUpWithNothingToDoStillRecordsItsStep) {
  ASSERT_TRUE(ResizeBarGrid(4, false));
  MakeTrack(0, 1, "piano.mdf");
  GridRow(1)[0] = 1;
  std::string before = song_file_test::SongImage();
  TidyUp();
  EXPECT_TRUE(Shown().texts.empty());
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), before), "same");
  // Starts empty, so if no description is written the comparison fails cleanly instead of reading
  // an uninitialised buffer.
  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Effect Level Tidy");
}

TEST_F(GridEditTest, TidyUpAsksAndRemovesWithSpacing) {
  ASSERT_TRUE(ResizeBarGrid(4, false));
  for (int t : {0, 1, 2, 3, 4, 7}) {
    MakeTrack(t, 1, "piano.mdf");
    // Each of these tracks gets an entry, and so does track 5 below, which keeps the question
    // about tracks without entries out of this test. Track 6 is left unused to make a gap.
    GridRow(1)[t] = 1;
  }
  MakeTrack(5, 1, "off.mdf").Enabled = 0;
  GridRow(2)[5] = 1;
  // The remaining tracks share one file name, so the volume of 77 is what identifies track 7 after
  // it has moved.
  Track(7).Volume = 77;
  Shown().answers = {AnswerYes, AnswerYes};
  TidyUp();
  ASSERT_EQ(Shown().texts.size(), 2u);
  EXPECT_EQ(Shown().texts[0], "Remove Tracks which are switched off?");
  EXPECT_EQ(Shown().texts[1], "Adjust Track spacing?");
  // Track 5 goes, and with the empty track 6 after it, track 7 moves to 5.
  EXPECT_EQ(Track(5).Volume, 77);
  EXPECT_STREQ(Track(5).FileName, "piano.mdf");
  EXPECT_FALSE(IsTrackUsed(7));
}

TEST_F(GridEditTest, TidyUpAsksAboutEmptyTracks) {
  ASSERT_TRUE(ResizeBarGrid(4, false));
  MakeTrack(0, 1, "piano.mdf");
  GridRow(1)[0] = 1;
  // Enabled but without a cell on the grid, which is what the question is about. Track 0 has one
  // and must survive the Yes.
  MakeTrack(1, 1, "empty.mdf");
  Shown().answers = {AnswerYes, AnswerNo};
  TidyUp();
  ASSERT_EQ(Shown().texts.size(), 2u);
  EXPECT_EQ(Shown().texts[0], "Remove Tracks with no entries on the bar grid?");
  EXPECT_FALSE(IsTrackUsed(1));
  EXPECT_TRUE(IsTrackUsed(0));
}

TEST_F(GridEditTest, SplitOfAPlainTrackByItsKeys) {
  ASSERT_TRUE(ResizeBarGrid(4, false));
  TrackRecord& src = MakeTrack(0, 2, "synth.dll");
  src.Pitch = 0;
  // Key 36 has the notes at 0 and 8, key 40 those at 4, 12 and 16. The split therefore returns 2,
  // with the lower key on the first new track.
  SetNotes(0, {{0, 36}, {4, 40}, {8, 36}, {12, 40}, {16, 40}});
  GridRow(0)[0] = 1;
  MakeTrack(1, 1, "after.mdf");
  ASSERT_EQ(SplitTrackByKey(0, 0, 73), 2);
  // The new tracks stand right below the source; the track after it moved down.
  EXPECT_STREQ(Track(3).FileName, "after.mdf");
  const TrackRecord& k36 = Track(1);
  const TrackRecord& k40 = Track(2);
  EXPECT_EQ(k36.Kind, 2);
  EXPECT_EQ(k40.Kind, 2);
  EXPECT_EQ(k36.PluginNoteTrack, 1);
  EXPECT_EQ(k36.FileName[0], 0);
  EXPECT_EQ(k36.Pitch, 0);
  // The key moves from the notes to the track: all exported notes are rewritten to key 36, and
  // Pitch carries the original key 40. The track for key 36 keeps Pitch at 0.
  EXPECT_EQ(k40.Pitch, 40);
  ASSERT_EQ(k36.NoteCount, 2);
  ASSERT_EQ(k40.NoteCount, 3);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Notes(1)[i].key, 36);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Notes(2)[i].key, 36);
  // The notes of key 40 stand at 4, 12 and 16, so the second one at 12 shows that times are kept
  // while keys are rewritten.
  EXPECT_EQ(Notes(2)[1].time, 12);
  // The exported notes left the source; the grid column came along.
  EXPECT_EQ(Track(0).NoteCount, 0);
  EXPECT_EQ(GridRow(0)[1], 1);
  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Set Export");
}

// Each new track of a plain split plays its key as drum hits: the coarsest step grid of two or
// more steps that holds all its notes (three steps first on a triplet track), with the drum and
// step flags set and no note lost.
TEST_F(GridEditTest, SplitGivesEachKeyTheCoarsestStepGridThatHoldsItsNotes) {
  // The expected steps follow from a bar of 32 time units, or 24 on a triplet track. In
  // "straight", key 36 at 0 and 8 fits a spacing of 8, so 32 / 8 = 4 steps; key 40 at 4, 12 and 16
  // needs a spacing of 4, so 8 steps. In "triplet" the same spacings give 24 / 8 = 3 and 24 / 4 =
  // 6. In "half bars only" key 36 falls on bar starts, yet two steps is the minimum.
  struct Case {
    const char* name;
    int triplet;
    std::vector<std::pair<int, int>> notes;  // time in steps of the bar's grid, key
    int steps36, steps40;
  } cases[] = {
      {"straight", 0, {{0, 36}, {4, 40}, {8, 36}, {12, 40}, {16, 40}}, 4, 8},
      {"half bars only", 0, {{0, 36}, {16, 40}, {32, 36}, {48, 40}}, 2, 2},
      {"off every grid", 0, {{0, 36}, {3, 36}, {2, 40}}, 32, 16},
      {"triplet", 1, {{0, 36}, {8, 36}, {4, 40}, {12, 40}}, 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(ResizeBarGrid(4, false));
    TrackRecord& src = MakeTrack(0, 2, "synth.dll");
    src.Triplet = static_cast<uint8_t>(c.triplet);
    // The source gets a step count and flags that differ from every expected result, so values
    // merely copied from it would fail the checks below.
    src.Steps = 33;
    src.OnePitch = 0;
    src.StepCut = 0;
    // Room must be reserved before the entries are written through Notes(0). They are filled
    // directly here, so NoteCount has to be set by hand afterwards.
    ASSERT_TRUE(ReserveTrackNotes(0, static_cast<int>(c.notes.size())));
    for (size_t i = 0; i < c.notes.size(); ++i) {
      NoteEvent& n = Notes(0)[i];
      n = NoteEvent{};
      n.time = static_cast<uint16_t>(c.notes[i].first);
      n.key = static_cast<int16_t>(c.notes[i].second);
    }
    Track(0).NoteCount = static_cast<int16_t>(c.notes.size());
    ASSERT_EQ(SplitTrackByKey(0, 0, 73), 2);
    int count36 = 0, count40 = 0;
    // The conditional yields the counter itself, so the increment goes to the one matching the
    // key. For "straight" this gives 2 and 3.
    for (const auto& n : c.notes) (n.second == 36 ? count36 : count40)++;
    const int expected[2][2] = {{c.steps36, count36}, {c.steps40, count40}};
    for (int t = 1; t <= 2; ++t) {
      const TrackRecord& r = Track(t);
      EXPECT_EQ(r.Steps, expected[t - 1][0]) << "track " << t;
      EXPECT_EQ(r.OnePitch, 1);
      EXPECT_EQ(r.StepCut, 1);
      EXPECT_EQ(r.Triplet, c.triplet);
      ASSERT_EQ(r.NoteCount, expected[t - 1][1]) << "no note lost";
      for (int i = 0; i < r.NoteCount; ++i) EXPECT_EQ(Notes(t)[i].key, 36);
    }
  }
}

// On a multisample track the keys a sample is spread over are one range: its used keys go to one
// new track, at the pitches the set plays them, and no note is exported twice.
TEST_F(GridEditTest, SplitOfAMultisampleTrackGivesEachKeyRangeOneTrack) {
  ASSERT_TRUE(ResizeBarGrid(4, false));
  TrackRecord& src = MakeTrack(0, 0, "strings.mss");
  src.MultisampleSet = 1;
  // The key map is global, so it is emptied before the two samples are entered and again at the
  // end of the test. SpreadKeyMap has to come after the entries, as it works from their
  // PitchSpread.
  ResetKeyMap();
  std::strcpy(CurrentKeyMap[40].SampleFile, "low.wav");
  CurrentKeyMap[40].PitchSpread = 4;  // root note 40, spread over the keys above
  std::strcpy(CurrentKeyMap[60].SampleFile, "high.wav");
  CurrentKeyMap[60].PitchSpread = -1;  // a key of its own
  SpreadKeyMap();
  // Keys 40, 41 and 43 all lie in the range of low.wav and key 60 is on its own, so four used keys
  // make two tracks. Unlike in a plain split, the notes keep their different pitches.
  SetNotes(0, {{0, 40}, {4, 41}, {8, 43}, {12, 60}});
  EXPECT_EQ(SplitTrackByKey(0, 0, 73), 2);
  const TrackRecord& low = Track(1);
  const TrackRecord& high = Track(2);
  EXPECT_STREQ(low.FileName, "low.wav");
  EXPECT_STREQ(high.FileName, "high.wav");
  ASSERT_EQ(low.NoteCount, 3);
  EXPECT_EQ(Notes(1)[0].key, 40);
  EXPECT_EQ(Notes(1)[1].key, 41);
  EXPECT_EQ(Notes(1)[2].key, 43);
  ASSERT_EQ(high.NoteCount, 1);
  EXPECT_EQ(Notes(2)[0].key, GetKeyRootNote(60));
  // Every note was exported once: the two tracks hold the source's four notes.
  int exported = 0;
  // Starts at 1 to leave out the source. The sum is 3 + 1 = 4; exporting the low range once for
  // each of its three used keys would give 3 * 3 + 1 = 10.
  for (int t = 1; t < SongHead.TrackCount; ++t) exported += IsTrackUsed(t) ? Track(t).NoteCount : 0;
  EXPECT_EQ(exported, 4);
  EXPECT_EQ(Track(0).NoteCount, 0);
  ResetKeyMap();
}

TEST_F(GridEditTest, SplitWithNothingToExportSaysSo) {
  ASSERT_TRUE(ResizeBarGrid(4, false));
  MakeTrack(0, 2, "synth.dll");
  // The note on key 50 lies outside the bounds 36 and 41 passed to the split, so no track is made,
  // and no undo step may be recorded either.
  SetNotes(0, {{0, 50}});
  EXPECT_EQ(SplitTrackByKey(0, 36, 41), 0);
  ASSERT_EQ(Shown().texts.size(), 1u);
  EXPECT_EQ(Shown().texts[0], "Nothing to Export.");
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(GridEditTest, ClearOfARunStartRemovesTheRunAndAStopBecomesEmpty) {
  ASSERT_TRUE(ResizeBarGrid(10, false));
  MakeTrack(0, 0, "loop.wav").Steps = 35;  // three bars
  Cells(0, {{1, 1}, {2, 2}, {3, 3}, {5, -2}});
  // Only the first bar of the run is selected, but the cells with 2 and 3 would have no start
  // without it and must go as well. The -2 on bar 5 is outside the selection and stays until it is
  // cleared itself.
  SelectBarRange(1, 1);
  ClearSelection(1);
  EXPECT_EQ(Column(0, 0, 5), (std::vector<int>{0, 0, 0, 0, 0, -2}));
  SelectBarRange(5, 5);
  ClearSelection(1);
  EXPECT_EQ(GridRow(5)[0], 0);
}

TEST_F(GridEditTest, ClearOfTracksAnsweredNoEverywhereChangesNothing) {
  MakeSong();
  SelectTracks({1});
  std::string before = song_file_test::SongImage();
  Shown().answers = {AnswerNo, AnswerNo, AnswerNo};
  ClearSelection(0);
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"Remove Track?", "Clear Bars?",
                                                     "Clear Notes/Effects data?"}));
  EXPECT_EQ(song_file_test::WhereTheyDiffer(song_file_test::SongImage(), before), "same");
  EXPECT_FALSE(UndoStepExists());
  SelectTracks({1, 2});
  // Drops the questions and replies of the first command, so texts[0] below is the first question
  // of the second one. With two tracks selected its wording turns plural.
  Shown() = grid_test::Messages{};
  Shown().answers = {AnswerNo, AnswerNo, AnswerNo};
  ClearSelection(0);
  EXPECT_EQ(Shown().texts[0], "Remove Tracks?");
}

TEST_F(GridEditTest, SelectionQueries) {
  struct Case {
    std::vector<int> selected;
    int contiguous;
    int first;
  } cases[] = {
      {{2, 3, 4}, 1, 2}, {{2, 4}, 0, 2}, {{}, 1, -1}, {{0}, 1, 0}, {{1, 2, 5, 6}, 0, 1},
  };
  GrowTrackTable(9, false);
  for (const Case& c : cases) {
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    for (int t : c.selected) TrackSelectFlags[t] = 1;
    EXPECT_EQ(IsContiguousTrackSelection(), c.contiguous);
    EXPECT_EQ(FirstSelectedTrack(), c.first);
    EXPECT_EQ(FirstSelectedShownTrack(), c.first);
  }
}

TEST_F(GridEditTest, StepTrackSelection) {
  GrowTrackTable(997, false);
  SelectTracks({5});
  // An argument of 1 steps down the list and 0 steps up. At track 998 and at track 0 the selection
  // stays where it is instead of wrapping round.
  StepTrackSelection(1);
  EXPECT_EQ(FirstSelectedTrack(), 6);
  StepTrackSelection(0);
  StepTrackSelection(0);
  EXPECT_EQ(FirstSelectedTrack(), 4);
  SelectTracks({998});
  StepTrackSelection(1);
  EXPECT_EQ(FirstSelectedTrack(), 998);
  SelectTracks({0});
  StepTrackSelection(0);
  EXPECT_EQ(FirstSelectedTrack(), 0);
  // Two selected tracks: the list scrolls, the selection stays.
  SelectTracks({3, 4});
  StepTrackSelection(1);
  EXPECT_EQ(FirstSelectedTrack(), 3);
  EXPECT_EQ(TrackSelectFlags[4], 1);
}

// Stepping down past the last track grows the table; when it cannot, the selection stays.
size_t g_refused_step_bytes = 0;
// Returning true makes the allocation fail. Matching the exact size lets other allocations
// through.
bool RefuseTheSteppedTable(int, size_t bytes) { return bytes == g_refused_step_bytes; }

TEST_F(GridEditTest, StepTrackSelectionStaysWhenTheTableCannotGrow) {
  const int last = SongHead.TrackCount - 1;
  SelectTracks({last});
  // The size of the table the step asks for: last + 4 records, so 12 for a last track of 8. If the
  // growth of the table changes, this sum must change with it, or the hook never fires and the
  // checks below fail.
  g_refused_step_bytes = sizeof(TrackRecord) * static_cast<size_t>(last + 1 + 2 + 1);
  SetHeapFailureHook(RefuseTheSteppedTable);
  StepTrackSelection(1);
  // Removed right after the step, so that no later allocation of the same size is refused.
  SetHeapFailureHook(nullptr);
  EXPECT_EQ(SongHead.TrackCount, last + 1);
  EXPECT_EQ(FirstSelectedTrack(), last);
  EXPECT_EQ(TrackSelectFlags[last + 1], 0) << "a track outside the table was selected";
}

TEST_F(GridEditTest, SelectAllOfBarsAndTracks) {
  MakeSong();
  SetSelectAll(1, 1);
  EXPECT_EQ(SelectionFirstBar, 0);
  EXPECT_EQ(SelectionLastBar, LastUsedBar(true) - 1);
  // A stray flag beyond the highest used track: Select All must clear it, not just set the flags
  // of the used tracks.
  TrackSelectFlags[20] = 1;
  SetSelectAll(0, 1);
  for (int t = 0; t <= SongHead.HighestUsedTrack; ++t) EXPECT_EQ(TrackSelectFlags[t], 1) << t;
  EXPECT_EQ(TrackSelectFlags[20], 0);
  SetSelectAll(0, 0);
  EXPECT_EQ(FirstSelectedTrack(), -1);
}

// In the solo and mute modes of the toolbar a selection changes what is heard, not the song:
// Select All and Deselect All of tracks leave the song unmodified.
TEST_F(GridEditTest, SelectAllOfTracksInTheSoloAndMuteModesLeavesTheSongUnmodified) {
  MakeSong();
  OpenSong song[1] = {};
  std::strcpy(song[0].songPath, "mix.trk");
  // The table points at a local array, so the three globals must be put back before the test
  // returns; otherwise they would refer to a dead stack frame.
  OpenSongTable = song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  for (int16_t* mode : {&SoloSelectedMode, &MuteSelectedMode}) {
    SCOPED_TRACE(mode == &SoloSelectedMode ? "solo" : "mute");
    *mode = 1;
    SetSelectAll(0, 1);
    EXPECT_EQ(TrackSelectFlags[0], 1);
    SetSelectAll(0, 0);
    EXPECT_EQ(FirstSelectedTrack(), -1);
    *mode = 0;
    EXPECT_EQ(song[0].modified, 0);
  }
  // An edit does mark it, through the same song.
  MarkSongModified();
  // Gives the zeros above their meaning: the flag they read is the one an edit sets in this table.
  EXPECT_EQ(song[0].modified, 1);
  OpenSongTable = nullptr;
  OpenSongCount = 0;
  CurrentSongIndex = -1;
}

}  // namespace
