/*
 * Exercises the storage of a track's notes and control entries, and the step calculations made
 * from them. Storage is reserved first, then filled through BlocksOfTrack, and the count in the
 * track record is set separately, so capacity, count and array can differ, and several tests rely
 * on that. The later tests set the track's resolution or default note length before asking for
 * results, because those fields decide how many ticks or steps an entry covers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "song/song_model.h"
#include "song/track_events.h"
#include "sequencer/note_lists.h"
#include "tests/support/song_fixture.h"

namespace {

class NoteListsTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    MakeTrack(0, 1);
  }
  // Reserving comes before the writes because an empty track may have no array yet. The entries
  // are stored in the order given, so callers list them by ascending position.
  static void SetControls(int t, std::initializer_list<std::pair<int, int>> entries) {
    ASSERT_TRUE(ReserveTrackStepEntries(t, static_cast<int>(entries.size())));
    int i = 0;
    for (auto [position, value] : entries) {
      BlocksOfTrack(t).Controls[i].position = position;
      BlocksOfTrack(t).Controls[i].value = static_cast<int16_t>(value);
      ++i;
    }
    Track(t).ControlCount = i;
  }
  static std::vector<int> Positions(int t) {
    std::vector<int> out;
    for (int i = 0; i < Track(t).ControlCount; ++i) out.push_back(BlocksOfTrack(t).Controls[i].position);
    return out;
  }
};

TEST_F(NoteListsTest, ReservingZeroOnAnEmptyTrackKeepsNoStorage) {
  EXPECT_EQ(ReserveTrackNotes(0, 0), 1);
  EXPECT_EQ(BlocksOfTrack(0).Notes, nullptr);
  EXPECT_EQ(Track(0).NoteCapacity, 0);
}

TEST_F(NoteListsTest, ReservingGrowsInBlocksOfSixteenAndKeepsTheNotes) {
  struct Case {
    int n, capacity;
  };
  // Capacity is the next multiple of 16 above n, never n itself: 15 gives 16, but 16 gives 32. The
  // same rule turns 32 into 48 below.
  for (Case c : {Case{1, 16}, Case{15, 16}, Case{16, 32}}) {
    FreeTrackNotes(0);
    ASSERT_EQ(ReserveTrackNotes(0, c.n), 1);
    EXPECT_EQ(Track(0).NoteCapacity, c.capacity) << c.n;
  }
  FreeTrackNotes(0);
  ASSERT_EQ(ReserveTrackNotes(0, 31), 1);
  ASSERT_EQ(Track(0).NoteCapacity, 32);
  NoteEvent* block = BlocksOfTrack(0).Notes;
  for (int i = 0; i < 31; ++i) {
    block[i].time = static_cast<uint16_t>(i);
    block[i].velocity = static_cast<int16_t>(-i);
  }
  Track(0).NoteCount = 31;
  // A copy is needed because growing may move the notes and release the old block, after which the
  // pointer must not be read.
  std::vector<NoteEvent> before(block, block + 31);
  EXPECT_EQ(ReserveTrackNotes(0, 31), 1);
  EXPECT_EQ(BlocksOfTrack(0).Notes, block);  // room enough: no new block
  EXPECT_EQ(ReserveTrackNotes(0, 32), 1);
  EXPECT_EQ(Track(0).NoteCapacity, 48);
  EXPECT_EQ(std::memcmp(before.data(), BlocksOfTrack(0).Notes, sizeof(NoteEvent) * 31), 0);
}

TEST_F(NoteListsTest, NoteLimitIs31999) {
  EXPECT_EQ(ReserveTrackNotes(0, 31999), 1);
  EXPECT_EQ(Track(0).NoteCapacity, 32000);
  NoteEvent* block = BlocksOfTrack(0).Notes;
  // A refused request returns 0 and leaves the block and its capacity as they were, so the
  // existing notes stay usable.
  EXPECT_EQ(ReserveTrackNotes(0, 32000), 0);
  EXPECT_EQ(BlocksOfTrack(0).Notes, block);
  EXPECT_EQ(Track(0).NoteCapacity, 32000);
  // The control list has no limit.
  EXPECT_EQ(ReserveTrackStepEntries(0, 40000), 1);
  EXPECT_EQ(Track(0).ControlCapacity, 40016);
}

TEST_F(NoteListsTest, FreeingReleasesStorageButKeepsTheCount) {
  SetNotes(0, {{1, 1}, {2, 2}});
  FreeTrackNotes(0);
  EXPECT_EQ(BlocksOfTrack(0).Notes, nullptr);
  EXPECT_EQ(Track(0).NoteCapacity, 0);
  EXPECT_EQ(Track(0).NoteCount, 2);
  FreeTrackNotes(0);  // nothing to free
  // A missing array reads as empty whatever the count says.
  int first = -1, stop = -1;
  FindNoteRange(0, 0, 10, &first, &stop);
  EXPECT_EQ(stop, 0);
}

TEST_F(NoteListsTest, StepEntriesAreSetReplacedAndRemoved) {
  // A value of -1 stands for no entry: setting it removes what is there, and reading an empty
  // position returns it.
  SetStepEntry(0, 96, -1, 0);  // -1 at an empty position changes nothing
  EXPECT_EQ(Track(0).ControlCount, 0);
  SetStepEntry(0, 96, 10, 0);
  SetStepEntry(0, 0, 20, 0);
  SetStepEntry(0, 48, 30, 0);
  EXPECT_EQ(Positions(0), (std::vector<int>{0, 48, 96}));
  SetStepEntry(0, 48, 31, 0);
  EXPECT_EQ(GetStepEntryValue(0, 48), 31);
  EXPECT_EQ(GetStepEntryValue(0, 47), -1);  // between entries: none, not the nearer one
  SetStepEntry(0, 48, -1, 0);
  EXPECT_EQ(Positions(0), (std::vector<int>{0, 96}));
}

TEST_F(NoteListsTest, ClearInsideRemovesFinerEntriesOfTheStep) {
  // A bar of 384 ticks divided by 96 gives steps of 4, so the step at 100 covers 100 to 103. Its
  // entry is replaced, 101 to 103 go, and 104 stays as the start of the next step.
  Track(0).PatternResolution = 96;  // steps of 4 ticks
  SetControls(0, {{100, 1}, {101, 2}, {102, 3}, {103, 4}, {104, 5}});
  SetStepEntry(0, 100, 9, 1);
  EXPECT_EQ(Positions(0), (std::vector<int>{100, 104}));
  EXPECT_EQ(GetStepEntryValue(0, 100), 9);
  Track(0).PatternResolution = 384;  // one tick a step: nothing inside
  SetControls(0, {{100, 1}, {101, 2}});
  SetStepEntry(0, 100, 9, 1);
  EXPECT_EQ(Positions(0), (std::vector<int>{100, 101}));
}

TEST_F(NoteListsTest, SoundingLengthOfANote) {
  TrackRecord& r = Track(0);
  r.Steps = 16;  // note length 1/16 bar: 2 steps of 32
  r.NoteLengthInSteps = 1;
  r.OnePitch = 0;
  struct Case {
    int length, steps;
    bool shortened;
  };
  // A bar has 1920 ticks, so one of 32 steps is 60. Length 0 means the default of 2 steps; 480
  // would be 8 steps but is held to that default; 60 is 1 step and counts as shortened.
  for (Case c : {Case{0, 2, false}, Case{480, 2, false}, Case{60, 1, true}}) {
    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten
    // fails.
    bool shortened = !c.shortened;
    EXPECT_EQ(NoteSoundingSteps(0, 32, c.length, 0, &shortened), c.steps) << c.length;
    EXPECT_EQ(shortened, c.shortened) << c.length;
  }
  // A simple trigger track takes its trigger length as the default.
  r.Steps = 1;
  r.NoteLengthInSteps = 16;
  ASSERT_TRUE(IsSimpleTriggerTrack(0));
  // With no length of its own, the note takes the trigger length: 480 / 60 is 8 steps. The flag
  // pointer may be null.
  EXPECT_EQ(NoteSoundingSteps(0, 32, 0, 480, nullptr), 8);
  r.OnePitch = 1;
  EXPECT_FALSE(IsSimpleTriggerTrack(0));
}

TEST_F(NoteListsTest, NotesOfOneKeyCutEachOther) {
  TrackRecord& r = Track(0);
  r.Steps = 8;  // 4 steps by default
  r.NoteLengthInSteps = 1;
  r.OnePitch = 0;
  SetNotes(0, {{0, 7}, {2, 7}});
  int32_t *starts = nullptr, *tails = nullptr;
  ASSERT_EQ(BuildStepMatrix(0, nullptr, 0, 1, &starts, &tails, nullptr, nullptr, nullptr), 1);
  // Step s is the bit 0x80000000 >> s, and a tail leaves out the note's first step. Both notes
  // would last 4 steps, but the one at 0 is cut by the one at 2 and keeps only step 1. The second
  // runs its full length and adds 3, 4 and 5.
  EXPECT_EQ(static_cast<uint32_t>(tails[7]), (0x80000000u >> 1) | (0x80000000u >> 3) |
                                                (0x80000000u >> 4) | (0x80000000u >> 5));
  // BuildStepMatrix hands both buffers to the caller, who has to free them.
  FreeEventBuffer(starts);
  FreeEventBuffer(tails);
}

}  // namespace
