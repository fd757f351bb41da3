// The Notes Toolbox's fill of the note window's selection as tables: the rhythm grid and its fine
// offsets, the positions each rhythm keeps, the keys each spread plays in order, the old notes
// each fill replaces or keeps, and the marks that follow the note selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <set>
#include <tuple>
#include <vector>

#include "sequencer/note_generation.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/notes_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

using GenNote = std::tuple<int, int>;  // position, key

// Every test drives the same global state: marked keys, toolbox settings, note view and track 0.
// The usual order is Mark, then Select, then FillSelectionFromNotesToolbox, then a read of the
// resulting notes. SetUp gives each test full chords on all four quarters of a bar, and a test
// changes only the settings it is about.
class NoteGenerationTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    // A fixed seed makes whatever draws on rand() repeat from run to run. The tests of random
    // spreads and rhythms still check only counts and sets of keys, so they don't depend on which
    // keys or positions come up.
    std::srand(7);
    LayNoteView(0, 0, false);  // notes, 32 columns a bar
    NoteView.lowestKey = 0;
    NoteView.keysShown = 73;
    // The marks are a global array that outlives a test, so they are cleared before each one.
    std::memset(MarkedKeys, 0, sizeof MarkedKeys);
    NotesToolbox.active = 1;
    NotesToolbox.notesMode = SpreadFullChords;
    NotesToolbox.rhythm = RhythmAllOn;
    // With 32 columns a bar, four positions fall on columns 0, 8, 16 and 24.
    NotesToolbox.lengthIndex = 3;  // 1/4
  }
  void TearDown() override {
    LeaveNotesToolbox();
    NoteViewFixture::TearDown();
  }
  // Mark only adds. A test that wants a second set of marks has to clear MarkedKeys first.
  static void Mark(std::initializer_list<int> rows) {
    for (int r : rows) MarkedKeys[r] = 1;
  }
  // Both ends are inclusive: Select(0, 31) covers a whole bar of 32 columns and Select(0, 15) its
  // first half. The row range, keyLow to keyHigh, is left as it was.
  static void Select(int first, int last) {
    NoteView.selFirst = first;
    NoteView.selLast = last;
  }
  // The notes by position, then key (a chord's notes stand in the order they were inserted).
  static std::vector<GenNote> Now() {
    std::vector<GenNote> out;
    for (int i = 0; i < Track(0).NoteCount; ++i) out.emplace_back(Notes(0)[i].time, Notes(0)[i].key);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<int> Marked() {
    std::vector<int> marked;
    for (int r = 0; r < NotesToolboxRows; ++r)
      if (MarkedKeys[r]) marked.push_back(r);
    return marked;
  }
  // Keeps the order in which the track stores the notes, unlike Now(), because an arpeggio is
  // judged by the sequence of its keys.
  static std::vector<int> KeysInOrder() {
    std::vector<int> out;
    for (int i = 0; i < Track(0).NoteCount; ++i) out.push_back(Notes(0)[i].key);
    return out;
  }
};

// The fine offset is in 1/128 of a step. Three positions in 32 steps lie at 10.67 and 21.33 after
// the first: the nearest steps are 11 and 21, a third of a step off, which gives -42 and 42.
// Sixteen positions in 24 steps are 1.5 apart, and a half goes to the later step, so 1.5 becomes
// step 2 with -64.
TEST(NotesRhythmGridTest, PositionsFallOnTheNearestStepWithTheirFineOffset) {
  struct Case {
    int steps, positions;
    std::vector<std::pair<int, int>> want;  // step, fine
  };
  const Case cases[] = {
      {32, 4, {{0, 0}, {8, 0}, {16, 0}, {24, 0}}},
      {32, 3, {{0, 0}, {11, -42}, {21, 42}}},
      {24, 16, {{0, 0}, {2, -64}, {3, 0}, {5, -64}}},  // the first four of sixteen
      {24, 1, {{0, 0}}},
  };
  for (const Case& c : cases) {
    // Neither array is initialised, so NotesRhythmGrid has to write every grid entry below
    // c.steps, the unused ones included.
    uint8_t grid[32];
    int16_t fine[32];
    NotesRhythmGrid(c.steps, c.positions, grid, fine);
    std::vector<std::pair<int, int>> got;
    for (int j = 0; j < c.steps; ++j)
      if (grid[j]) got.emplace_back(j, fine[j]);
    // A longer result is cut so that a case can list just its first positions; a shorter one still
    // fails the comparison.
    if (c.want.size() < got.size()) got.resize(c.want.size());
    EXPECT_EQ(got, c.want) << c.steps << " steps, " << c.positions << " positions";
  }
}

TEST(NotesRhythmGridTest, LengthChoicesGiveThePositionsOfABar) {
  const int want[NoteLengthChoiceCount] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 32};
  for (int i = 0; i < NoteLengthChoiceCount; ++i) EXPECT_EQ(NotesPositionsPerBar(i, 32), want[i]) << i;
  // The last choice asks for 32 positions, but a bar of 24 steps holds no more than 24.
  EXPECT_EQ(NotesPositionsPerBar(10, 24), 24);
}

TEST_F(NoteGenerationTest, EachRhythmKeepsItsPositionsOfTheBar) {
  struct Case {
    int rhythm;
    std::vector<GenNote> want;
  };
  const Case cases[] = {
      {RhythmAllOn, {{0, 36}, {8, 36}, {16, 36}, {24, 36}}},
      {RhythmOnBeat, {{0, 36}, {16, 36}}},
      {RhythmOffBeat, {{8, 36}, {24, 36}}},
  };
  Mark({36});
  for (const Case& c : cases) {
    // A count of zero empties the track, so no case sees the notes of the one before.
    Track(0).NoteCount = 0;
    Select(0, 31);
    NotesToolbox.rhythm = static_cast<int16_t>(c.rhythm);
    FillSelectionFromNotesToolbox(1, 1);
    EXPECT_EQ(Now(), c.want) << "rhythm " << c.rhythm;
  }
}

TEST_F(NoteGenerationTest, ThirdsOfABarCarryTheirFineOffsets) {
  Mark({40});
  Select(0, 31);
  NotesToolbox.lengthIndex = 2;  // 1/3
  FillSelectionFromNotesToolbox(1, 0);
  ASSERT_EQ(Now(), (std::vector<GenNote>{{0, 40}, {11, 40}, {21, 40}}));
  ASSERT_EQ(Notes(0)[1].time, 11);
  EXPECT_EQ(Notes(0)[0].fine, 0);
  EXPECT_EQ(Notes(0)[1].fine, -42);
  EXPECT_EQ(Notes(0)[2].fine, 42);
}

TEST_F(NoteGenerationTest, ArpeggiosWalkTheMarkedKeysInTheirOrder) {
  struct Case {
    int spread;
    std::vector<int> keys;
  };
  // Up-down over three keys repeats every four notes: 30, 34, 37, 34, then 30 again. The top and
  // bottom keys are not played twice in a row.
  const Case cases[] = {
      {SpreadArpeggioUpDown, {30, 34, 37, 34, 30, 34}},
      {SpreadArpeggioUp, {30, 34, 37, 30, 34, 37}},
      {SpreadArpeggioDown, {37, 34, 30, 37, 34, 30}},
  };
  Mark({30, 34, 37});
  NotesToolbox.lengthIndex = 7;  // 1/8: a position every 4 steps
  for (const Case& c : cases) {
    Track(0).NoteCount = 0;
    Select(0, 23);  // six positions
    NotesToolbox.notesMode = static_cast<int16_t>(c.spread);
    FillSelectionFromNotesToolbox(1, 1);
    EXPECT_EQ(KeysInOrder(), c.keys) << "spread " << c.spread;
  }
}

TEST_F(NoteGenerationTest, ChordsTakeDistinctMarkedKeysAtEachPosition) {
  Mark({30, 34, 37, 41});
  // Sixteen positions in 32 columns are two apart, which is why the size checks below go through
  // the even columns.
  NotesToolbox.lengthIndex = 9;  // sixteen positions
  for (int spread : {Spread2NoteChords, Spread3NoteChords, SpreadRandomChords, SpreadSingleNotes}) {
    Track(0).NoteCount = 0;
    Select(0, 31);
    NotesToolbox.notesMode = static_cast<int16_t>(spread);
    FillSelectionFromNotesToolbox(1, 1);
    std::vector<std::set<int>> perPosition(32);
    for (auto [time, key] : Now()) {
      ASSERT_TRUE(key == 30 || key == 34 || key == 37 || key == 41) << key;
      // The insertion fails if the key is already in the set, which exposes a chord that holds one
      // key twice.
      EXPECT_TRUE(perPosition[time].insert(key).second) << "a key twice at " << time;
    }
    for (int t = 0; t < 32; t += 2) {
      const size_t size = perPosition[t].size();
      if (spread == Spread2NoteChords) EXPECT_EQ(size, 2u) << t;
      if (spread == Spread3NoteChords) EXPECT_EQ(size, 3u) << t;
      // A random chord has no fixed size. Two is the lower bound, and the four distinct marked
      // keys are the upper one.
      if (spread == SpreadRandomChords) EXPECT_GE(size, 2u) << t;
      if (spread == SpreadSingleNotes) EXPECT_EQ(size, 1u) << t;
    }
  }
  // More keys asked for than are marked: the chord has them all.
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  Mark({30, 34});
  Track(0).NoteCount = 0;
  NotesToolbox.notesMode = Spread3NoteChords;
  NotesToolbox.lengthIndex = 0;
  // The selection is still 0 to 31 from the loop, and length choice 0 gives one position a bar, so
  // the only chord stands at 0.
  FillSelectionFromNotesToolbox(1, 1);
  EXPECT_EQ(Now(), (std::vector<GenNote>{{0, 30}, {0, 34}}));
}

TEST_F(NoteGenerationTest, RandomRhythmsKeepTheirShareOfThePositions) {
  Mark({36});
  NotesToolbox.lengthIndex = 9;  // sixteen positions
  // The shares are exact counts of the sixteen positions (12, 8 and 4), not a chance taken
  // separately at each one, so equality can be tested whatever the seed.
  const std::pair<int, size_t> cases[] = {{RhythmRandom75, 12}, {RhythmRandom50, 8}, {RhythmRandom25, 4}};
  for (auto [rhythm, want] : cases) {
    Track(0).NoteCount = 0;
    Select(0, 31);
    NotesToolbox.rhythm = static_cast<int16_t>(rhythm);
    FillSelectionFromNotesToolbox(1, 1);
    EXPECT_EQ(Now().size(), want) << "rhythm " << rhythm;
  }
}

TEST_F(NoteGenerationTest, CurrentRhythmReplacesOnlyThePositionsThatHeldNotes) {
  SetNotes(0, {{3, 50}, {10, 50}, {10, 52}});
  Mark({30, 34});
  Select(0, 31);
  // The positions come from the old notes instead of the length choice: 3 and 10, neither of which
  // is a quarter. The two notes at 10 count as one position, and each position gets the full chord
  // of marked keys.
  NotesToolbox.rhythm = RhythmCurrent;
  FillSelectionFromNotesToolbox(1, 0);
  EXPECT_EQ(Now(), (std::vector<GenNote>{{3, 30}, {3, 34}, {10, 30}, {10, 34}}));
}

TEST_F(NoteGenerationTest, MergeKeepsTheNotesOfUnmarkedRowsAndUpdateReplacesThem) {
  SetNotes(0, {{0, 50}, {8, 36}, {9, 50}});
  Mark({36});
  Select(0, 15);
  // A second argument of 1 merges and 0 updates. The merge adds 36 at 0, does not double the 36
  // already at 8, and leaves both notes of key 50.
  FillSelectionFromNotesToolbox(1, 1);
  EXPECT_EQ(Now(), (std::vector<GenNote>{{0, 36}, {0, 50}, {8, 36}, {9, 50}}));
  FillSelectionFromNotesToolbox(1, 0);
  // Update clears the rows of the whole range, between the rhythm's steps too.
  EXPECT_EQ(Now(), (std::vector<GenNote>{{0, 36}, {8, 36}}));
}

TEST_F(NoteGenerationTest, OnlyTheMarkedKeysOfSelectedRowsAreUsedAndTheOtherRowsStay) {
  SetNotes(0, {{0, 60}, {8, 20}});
  Mark({20, 30, 60});
  // The rows 25 to 40 limit both sides of the fill. Keys 20 and 60 are marked but lie outside, so
  // they give no new notes, and their old notes survive even an update.
  NoteView.keyLow = 25;
  NoteView.keyHigh = 40;
  Select(0, 15);
  FillSelectionFromNotesToolbox(1, 0);
  EXPECT_EQ(Now(), (std::vector<GenNote>{{0, 30}, {0, 60}, {8, 20}, {8, 30}}));
}

TEST_F(NoteGenerationTest, WithoutMarkedKeysTheFillOnlyClears) {
  SetNotes(0, {{0, 60}, {3, 60}, {16, 60}});
  // The note at 16 is one column past the inclusive end of the selection, so it stays.
  Select(0, 15);
  FillSelectionFromNotesToolbox(1, 0);
  EXPECT_EQ(Now(), (std::vector<GenNote>{{16, 60}}));
}

TEST_F(NoteGenerationTest, TheFillIsOneUndoStep) {
  SetNotes(0, {{5, 60}});
  Mark({36});
  Select(0, 31);
  // The fill removes one note and adds four. The test opens no undo step itself, so a single
  // ApplyUndoStep can only restore the old note if the fill recorded the whole change.
  FillSelectionFromNotesToolbox(1, 0);
  ASSERT_EQ(Now().size(), 4u);
  ApplyUndoStep(0);
  EXPECT_EQ(Now(), (std::vector<GenNote>{{5, 60}}));
}

TEST_F(NoteGenerationTest, SimpleTriggerNotesGetTheLengthOfTheirPosition) {
  Track(0).Steps = 1;
  Track(0).NoteLengthInSteps = 16;
  Track(0).OnePitch = 0;
  Mark({36});
  Select(0, 31);
  NotesToolbox.lengthIndex = 2;  // 1/3: 640 of 1920
  FillSelectionFromNotesToolbox(1, 0);
  ASSERT_EQ(Now().size(), 3u);
  // The length is the spacing of the positions, a third of the 1920 ticks of a bar. The trigger
  // length is a separate value and does not follow that spacing.
  EXPECT_EQ(Notes(0)[0].length, 640);
  EXPECT_EQ(Notes(0)[0].triggerLength, 960);
}

TEST_F(NoteGenerationTest, MarksFollowTheSelectedNotesAndComeBackWithoutAny) {
  SetNotes(0, {{2, 40}, {4, 43}, {20, 50}});
  Mark({10, 60});
  Select(0, 7);
  // The marks at 10 and 60 give way to the keys of the notes at 2 and 4. The note at 20 is outside
  // the selection, so key 50 is not marked.
  MarkSelectionKeys();
  EXPECT_EQ(Marked(), (std::vector<int>{40, 43}));
  EXPECT_EQ(AnyMarkedKeyInRows(), 1);
  // A selection without notes brings back the marks before it, inside the row range only.
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  Mark({10, 45, 60});
  NoteView.keyLow = 30;
  NoteView.keyHigh = 50;
  Select(8, 15);
  MarkSelectionKeys();
  EXPECT_EQ(Marked(), (std::vector<int>{45}));
  NoteView.keyLow = 0;
  NoteView.keyHigh = 20;
  // Key 45 is still marked, but the answer covers only the rows 0 to 20.
  EXPECT_EQ(AnyMarkedKeyInRows(), 0);
}

}  // namespace
