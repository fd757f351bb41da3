#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "song/song_model.h"
#include "song/track_events.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "tests/support/song_fixture.h"

namespace {

class TrackEventsTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    MakeTrack(0, 1);
  }
  std::vector<int> Times(int t) {
    std::vector<int> out;
    for (int i = 0; i < Track(t).NoteCount; ++i) out.push_back(Notes(t)[i].time);
    return out;
  }
};

TEST_F(TrackEventsTest, RangeOfMissingOrEmptyArrayIsEmpty) {
  int first = -1, stop = -1;
  FindNoteRange(0, 0, 100, &first, &stop);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(stop, 0);
  ASSERT_TRUE(ReserveTrackNotes(0, 1));
  FindNoteRange(0, 0, 100, &first, &stop);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(stop, 0);
  int32_t cf = -1, cs = -1;
  FindControlEventRange(0, 0, 100, &cf, &cs);
  EXPECT_EQ(cf, 0);
  EXPECT_EQ(cs, 0);
}

TEST_F(TrackEventsTest, RangeFindsInclusiveSpan) {
  SetNotes(0, {{0, 1}, {4, 1}, {4, 2}, {8, 1}, {12, 1}, {40000, 1}});
  struct Case {
    int start, end, first, stop;
  };
  const Case cases[] = {{4, 8, 1, 4},  {5, 7, 3, 3},     {0, 0, 0, 1},
                        {13, 30000, 5, 5}, {12, 65535, 4, 6}, {70000, 80000, 6, 6}};
  for (const Case& c : cases) {
    int first = -1, stop = -1;
    FindNoteRange(0, c.start, c.end, &first, &stop);
    EXPECT_EQ(first, c.first) << c.start << ".." << c.end;
    EXPECT_EQ(stop, c.stop) << c.start << ".." << c.end;
  }
}

TEST_F(TrackEventsTest, TimesSortAsUnsigned) {
  SetNotes(0, {{40000, 1}, {30000, 1}, {5, 1}});
  SortTrackEvents(0);
  EXPECT_EQ(Times(0), (std::vector<int>{5, 30000, 40000}));
  EXPECT_GE(InsertNoteEvent(0, 35000, 2, 1), 0);
  EXPECT_EQ(Times(0), (std::vector<int>{5, 30000, 35000, 40000}));
}

TEST_F(TrackEventsTest, InsertKeepsOrderAndReturnsExisting) {
  EXPECT_EQ(InsertNoteEvent(0, 8, 40, 1), 0);
  EXPECT_EQ(InsertNoteEvent(0, 2, 40, 1), 0);
  EXPECT_EQ(InsertNoteEvent(0, 8, 41, 1), 1);  // before the other note of time 8
  EXPECT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(InsertNoteEvent(0, 8, 40, 1), 2);  // already there: index, nothing added
  EXPECT_EQ(Track(0).NoteCount, 3);
  const NoteEvent& n = Notes(0)[0];
  EXPECT_EQ(n.playMark, -1);
  EXPECT_EQ(n.playMark2, -1);
  EXPECT_EQ(n.playFlag, 0);
  // Deleting by key and time.
  EXPECT_EQ(InsertNoteEvent(0, 8, 41, 0), 1);
  EXPECT_EQ(InsertNoteEvent(0, 8, 41, 0), -1);
  EXPECT_EQ(Track(0).NoteCount, 2);
}

TEST_F(TrackEventsTest, TimesPastSixteenBitsAreRefused) {
  EXPECT_EQ(InsertNoteEvent(0, 65536, 1, 1), -1);
  EXPECT_EQ(InsertNoteEvent(0, -1, 1, 1), -1);
  EXPECT_EQ(Track(0).NoteCount, 0);
  EXPECT_EQ(InsertNoteEvent(0, 65535, 1, 1), 0);
}

TEST_F(TrackEventsTest, TheThirtyTwoThousandthNoteFails) {
  ASSERT_TRUE(ReserveTrackNotes(0, MaxTrackNotes));
  NoteEvent* list = Notes(0);
  for (int i = 0; i < MaxTrackNotes; ++i) {
    std::memset(&list[i], 0, sizeof list[i]);
    list[i].time = static_cast<uint16_t>(i * 2);
  }
  Track(0).NoteCount = MaxTrackNotes;
  std::vector<NoteEvent> before(list, list + MaxTrackNotes);
  EXPECT_EQ(InsertNoteEvent(0, 1, 5, 1), -1);
  EXPECT_EQ(Track(0).NoteCount, MaxTrackNotes);
  EXPECT_EQ(std::memcmp(before.data(), Notes(0), sizeof(NoteEvent) * MaxTrackNotes), 0);
}

TEST_F(TrackEventsTest, HeldNoteKeepsSettingsOnlyAtItsTime) {
  ASSERT_EQ(InsertNoteEvent(0, 8, 40, 1), 0);
  Notes(0)[0].velocity = 12;
  Notes(0)[0].detune = -3;
  ASSERT_EQ(InsertNoteEvent(0, 9, 20, 1), 1);
  Notes(0)[1].velocity = 33;
  ASSERT_EQ(PickUpNoteEvent(0, 8, 40), 0);
  ASSERT_EQ(InsertNoteEvent(0, 8, 40, 0), 0);  // the note leaves its key
  int at = InsertNoteEvent(0, 8, 43, 1);
  ASSERT_GE(at, 0);
  EXPECT_EQ(Notes(0)[at].velocity, 12);
  EXPECT_EQ(Notes(0)[at].detune, -3);
  EXPECT_EQ(Notes(0)[at].key, 43);

  // At another time the held note is dropped; the neighbour of that time is the template.
  at = InsertNoteEvent(0, 9, 22, 1);
  ASSERT_GE(at, 0);
  EXPECT_EQ(HeldNote.valid, 0);
  EXPECT_EQ(Notes(0)[at].velocity, 33);
  EXPECT_EQ(Notes(0)[at].detune, 0);
  // With no neighbour the note starts from zeros.
  at = InsertNoteEvent(0, 30, 22, 1);
  EXPECT_EQ(Notes(0)[at].velocity, 0);
}

// Observes the note count at the moment the Mixer hold is taken and released.
std::vector<int>* g_counts = nullptr;
void RecordLock(int16_t t) { g_counts->push_back(Track(t).NoteCount); }
void RecordUnlock(int16_t t) { g_counts->push_back(-Track(t).NoteCount); }

TEST_F(TrackEventsTest, DeletingMovesNotesUnderTheTrackHold) {
  SetNotes(0, {{0, 1}, {1, 1}, {2, 1}});
  std::vector<int> counts;
  g_counts = &counts;
  ModelLocks.lockMixer = RecordLock;
  ModelLocks.unlockMixer = RecordUnlock;
  DeleteNoteEvent(0, 3);  // index equal to the count: nothing
  EXPECT_TRUE(counts.empty());
  DeleteNoteEvent(0, 0);
  EXPECT_EQ(counts, (std::vector<int>{3, -2}));
  EXPECT_EQ(Times(0), (std::vector<int>{1, 2}));
  ASSERT_TRUE(ReserveTrackStepEntries(0, 2));
  counts.clear();
  BlocksOfTrack(0).Controls[0].position = 0;
  BlocksOfTrack(0).Controls[1].position = 384;
  Track(0).ControlCount = 2;
  DeleteControlEvent(0, 0);
  EXPECT_EQ(Track(0).ControlCount, 1);
  EXPECT_EQ(BlocksOfTrack(0).Controls[0].position, 384);
  EXPECT_EQ(counts.size(), 2u);
  ResetModelLocks();
}

// A note inserted on a trigger track has its trigger length before the Mixer hold ends, so the
// engine never reads the old value of the entry.
std::vector<int>* g_trigger_lengths = nullptr;
void NothingLocked(int16_t) {}
void RecordTriggerLengthAtUnlock(int16_t t) {
  const NoteEvent* notes = BlocksOfTrack(t).Notes;
  for (int i = 0; i < Track(t).NoteCount; ++i)
    if (notes[i].key == 30) g_trigger_lengths->push_back(notes[i].triggerLength);
}

TEST_F(TrackEventsTest, TriggerLengthIsWrittenInsideTheHold) {
  TrackRecord& r = Track(0);
  r.Steps = 1;
  r.OnePitch = 0;
  r.NoteLengthInSteps = 16;
  ASSERT_TRUE(IsSimpleTriggerTrack(0));
  SetNotes(0, {{0, 30}});
  Notes(0)[0].triggerLength = 77;  // a neighbour with its own length is the template
  const int16_t savedLength = NoteWindowTriggerLength;
  NoteWindowTriggerLength = 480;
  std::vector<int> seen;
  g_trigger_lengths = &seen;
  ModelLocks.lockMixer = NothingLocked;
  ModelLocks.unlockMixer = RecordTriggerLengthAtUnlock;
  int at = InsertNoteEvent(0, 4, 30, 1);
  ResetModelLocks();
  NoteWindowTriggerLength = savedLength;
  ASSERT_EQ(at, 1);
  EXPECT_EQ(seen, (std::vector<int>{77, 480}));
  EXPECT_EQ(Notes(0)[1].triggerLength, 480);
  EXPECT_EQ(Notes(0)[1].length, 480);
}

TEST_F(TrackEventsTest, LookupsByKeyAndWindow) {
  Track(0).Steps = 16;  // windows of 2 steps on a 32-step bar
  SetNotes(0, {{3, 10}, {3, 12}, {8, 10}});
  EXPECT_EQ(FindNoteAfter(0, 3, 12), 2);
  EXPECT_EQ(FindNoteAfter(0, 4, 12), 0);
  EXPECT_EQ(FindNoteInWindow(0, 4, 10), 1);  // [3, 4]
  EXPECT_EQ(FindNoteInWindow(0, 5, 10), 0);
  NoteEvent copy;
  EXPECT_EQ(CopyNoteAt(0, 12, 3, &copy), 1);
  EXPECT_EQ(copy.key, 12);
  EXPECT_EQ(CopyNoteAt(0, 11, 3, &copy), -1);
}

TEST_F(TrackEventsTest, NotesInBar) {
  Track(0).Steps = 16;
  SetNotes(0, {{33, 10}});  // bar 2 (1-based)
  EXPECT_TRUE(TrackHasNotesInBar(0, 0));
  EXPECT_FALSE(TrackHasNotesInBar(0, 1));
  EXPECT_TRUE(TrackHasNotesInBar(0, 2));
  EXPECT_FALSE(TrackHasNotesInBar(0, 3));
  Track(0).Steps = 33;  // no step grid
  EXPECT_TRUE(TrackHasNotesInBar(0, 3));
  // One-step grid with notes lasting 2 bars: bar 3 still sounds the note of bar 2.
  Track(0).Steps = 1;
  Track(0).NoteLengthInSteps = 2;
  EXPECT_TRUE(TrackHasNotesInBar(0, 3));
}

TEST_F(TrackEventsTest, UsedRows) {
  SetNotes(0, {{0, 5}, {1, 72}, {2, 80}});
  Track(0).Steps = 16;
  Track(0).OnePitch = 0;
  MarkUsedNoteRows(0);
  EXPECT_EQ(UsedNoteRows[5], 1);
  EXPECT_EQ(UsedNoteRows[72], 1);
  EXPECT_EQ(UsedNoteRows[36], 0);
  Track(0).OnePitch = 1;
  MarkUsedNoteRows(0);
  EXPECT_EQ(UsedNoteRows[36], 1);
  EXPECT_EQ(UsedNoteRows[5], 0);
}

TEST_F(TrackEventsTest, NextNoteForKeyTakesTheNearest) {
  SetNotes(0, {{2, 10}, {6, 11}, {9, 10}});
  int displacement = 0;
  EXPECT_EQ(FindNextNoteForKey(0, 3, 20, 10, &displacement, 0), 6);
  EXPECT_EQ(FindNextNoteForKey(0, 3, 20, 12, &displacement, 0), -1);
  EXPECT_EQ(NoteSearchActive, 0);
}

uint32_t Bit(int step) { return 0x80000000u >> step; }

TEST_F(TrackEventsTest, StepMatrixMarksStartsTailsAndEnds) {
  // A note length of 1/16 bar on a 32-step bar: two steps by default.
  Track(0).Steps = 16;
  Track(0).NoteLengthInSteps = 1;
  Track(0).OnePitch = 0;
  SetNotes(0, {{0, 10}, {4, 11}, {8, 12}, {12, 20}, {14, 20}});
  Notes(0)[1].length = 480;  // a quarter bar: the default is shorter and holds
  Notes(0)[2].length = 60;   // one step: its start alone, no tail and no end mark
  uint8_t used[KeyRows];
  int32_t *starts = nullptr, *tails = nullptr, *held = nullptr, *ends = nullptr;
  uint8_t* values = nullptr;
  ASSERT_EQ(BuildStepMatrix(0, used, 0, 1, &starts, &tails, &held, &ends, &values), 1);
  auto word = [](int32_t* m, int key) { return static_cast<uint32_t>(m[key]); };
  EXPECT_EQ(word(starts, 10), Bit(0));
  EXPECT_EQ(word(tails, 10), Bit(1));
  EXPECT_EQ(word(tails, 11), Bit(5));
  EXPECT_EQ(word(ends, 11), 0u);
  EXPECT_EQ(word(tails, 12), 0u);
  EXPECT_EQ(word(ends, 12), 0u);
  EXPECT_EQ(word(starts, 20), Bit(12) | Bit(14));
  EXPECT_EQ(word(tails, 20), Bit(13) | Bit(15));
  EXPECT_EQ(used[20], 1);
  EXPECT_EQ(used[0], 0);
  EXPECT_EQ(values[0 * KeyRows + 10], 64);
  FreeEventBuffer(starts);
  FreeEventBuffer(tails);
  FreeEventBuffer(held);
  FreeEventBuffer(ends);
  FreeEventBuffer(values);
}

// A shortened note ends with its end mark on its last sounding step, in place of a tail bit.
TEST_F(TrackEventsTest, StepMatrixPutsTheEndMarkOnTheLastTailStep) {
  // Notes of 1/8 bar on a 32-step bar: four steps by default.
  Track(0).Steps = 16;
  Track(0).NoteLengthInSteps = 2;
  Track(0).OnePitch = 0;
  SetNotes(0, {{0, 10}, {8, 11}, {16, 12}});
  Notes(0)[0].length = 180;  // three steps: a tail and the end mark
  Notes(0)[1].length = 240;  // four steps: not shortened, three tails
  Notes(0)[2].length = 120;  // two steps: the end mark right after the start
  int32_t *starts = nullptr, *tails = nullptr, *ends = nullptr;
  ASSERT_EQ(BuildStepMatrix(0, nullptr, 0, 1, &starts, &tails, nullptr, &ends, nullptr), 1);
  auto word = [](int32_t* m, int key) { return static_cast<uint32_t>(m[key]); };
  EXPECT_EQ(word(tails, 10), Bit(1));
  EXPECT_EQ(word(ends, 10), Bit(2));
  EXPECT_EQ(word(tails, 11), Bit(9) | Bit(10) | Bit(11));
  EXPECT_EQ(word(ends, 11), 0u);
  EXPECT_EQ(word(tails, 12), 0u);
  EXPECT_EQ(word(ends, 12), Bit(17));
  FreeEventBuffer(starts);
  FreeEventBuffer(tails);
  FreeEventBuffer(ends);
}

TEST_F(TrackEventsTest, MatrixWritesBackAsSortedNotes) {
  int32_t matrix[2 * KeyRows] = {};
  matrix[0 * KeyRows + 36] = static_cast<int32_t>(Bit(0) | Bit(8));
  matrix[1 * KeyRows + 5] = static_cast<int32_t>(Bit(3));
  matrix[0 * KeyRows + 40] = static_cast<int32_t>(Bit(4));
  ResortTrackNotes(0, matrix, 0, 2);
  EXPECT_EQ(Times(0), (std::vector<int>{0, 4, 8, 35}));
  EXPECT_EQ(Notes(0)[3].key, 5);
}

TEST_F(TrackEventsTest, MatrixRebuildKeepsOnlyTheStepsOfTheTrack) {
  // Bits past a triplet bar's 24 steps are not steps; a step track of 8 steps in a 32-step bar
  // keeps every fourth step when its own steps are asked for.
  struct Case {
    bool triplet;
    int kind, steps, useTrackSteps;
    std::vector<int> times;
  };
  const std::vector<int> all = {0, 3, 4, 25, 31, 32 + 28, 32 + 30, 32 + 31};
  const Case cases[] = {{false, 1, 0, 0, all},
                        {true, 1, 0, 0, {0, 3, 4}},
                        {false, 6, 8, 1, {0, 4, 32 + 28}},
                        {false, 6, 8, 0, all}};
  for (const Case& c : cases) {
    Track(0).Triplet = c.triplet;
    Track(0).Kind = c.kind;
    Track(0).Steps = c.steps;
    int32_t matrix[2 * KeyRows] = {};
    matrix[0 * KeyRows + 7] = static_cast<int32_t>(Bit(0) | Bit(3) | Bit(4) | Bit(25) | Bit(31));
    matrix[1 * KeyRows + 9] = static_cast<int32_t>(Bit(31));
    matrix[1 * KeyRows + 2] = static_cast<int32_t>(Bit(28) | Bit(30));
    ResortTrackNotes(0, matrix, c.useTrackSteps, 2);
    EXPECT_EQ(Times(0), c.times) << "triplet " << c.triplet << ", kind " << c.kind << ", steps "
                                 << c.steps << ", own steps " << c.useTrackSteps;
  }
}

TEST_F(TrackEventsTest, MatrixRebuildStopsAtTheTimeLimit) {
  const int bars = 2100;  // 2,100 bars of 32 steps pass the 16-bit limit
  std::vector<int32_t> matrix(static_cast<size_t>(bars) * KeyRows, 0);
  for (int b = 0; b < bars; ++b) matrix[static_cast<size_t>(b) * KeyRows] = static_cast<int32_t>(Bit(0));
  ResortTrackNotes(0, matrix.data(), 0, bars);
  EXPECT_EQ(Track(0).NoteCount, 2048);
  EXPECT_EQ(Notes(0)[2047].time, 2047 * 32);
}

}  // namespace
