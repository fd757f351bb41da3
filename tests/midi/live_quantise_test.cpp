#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "song/song_model.h"
#include "song/track_events.h"
#include "midi/live_quantise.h"
#include "tests/support/song_fixture.h"

namespace {

class LiveQuantiseTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    TrackRecord& r = MakeTrack(0, 1);
    r.Quantise = 3;  // a bar / 16: 256 units on a 32-step bar
    r.QuantiseStrength = 127;
    r.LengthInBars = 4;
  }
};

TEST_F(LiveQuantiseTest, PeriodsOfTheGrids) {
  const int expected[] = {0, 512, 341, 256, 170, 128, 64, 32, 4096};
  for (int grid = 0; grid <= 8; ++grid) {
    Track(0).Quantise = static_cast<int16_t>(grid);
    EXPECT_EQ(GetQuantisePeriod(0), expected[grid]) << grid;
  }
  Track(0).Triplet = 1;  // 24 steps: 3072 units a bar
  Track(0).Quantise = 3;
  EXPECT_EQ(GetQuantisePeriod(0), 192);
}

TEST_F(LiveQuantiseTest, HalfwayGoesToTheEvenLine) {
  struct Case {
    int step, fine, strength, offset;
  };
  const Case cases[] = {
      {4, 0, 127, 0},      // on a line
      {1, 0, 127, -128},   // halfway between lines 0 and 1: line 0 (even)
      {3, 0, 127, 128},    // halfway between lines 1 and 2: line 2 (even)
      {4, 10, 127, 0},     // just after line 2: back onto it
      {5, 30, 127, 128},   // nearer line 3 (step 6) than line 2
      {3, 0, 64, 64},      // half strength: trunc(128 x 64 / 127)
      {6, -20, 127, 0},    // a negative fine offset pulled back onto step 6
  };
  for (const Case& c : cases) {
    Track(0).QuantiseStrength = static_cast<int16_t>(c.strength);
    EXPECT_EQ(GetNoteQuantiseOffset(0, c.fine, c.step), c.offset) << c.step << "/" << c.fine;
  }
  Track(0).Quantise = 0;
  EXPECT_EQ(GetNoteQuantiseOffset(0, 17, 3), 17);
}

TEST_F(LiveQuantiseTest, AtEqualDistanceTheLaterMovingNoteCollides) {
  // Steps 3 and 5 of one row both land on step 4, one moving later, one earlier.
  SetNotes(0, {{3, 9}, {5, 9}, {5, 10}});
  NoteEvent later = Notes(0)[0];
  NoteEvent earlier = Notes(0)[1];
  NoteEvent otherRow = Notes(0)[2];
  EXPECT_EQ(CheckQuantiseCollision(0, &later), 1);
  EXPECT_EQ(CheckQuantiseCollision(0, &earlier), 0);
  EXPECT_EQ(CheckQuantiseCollision(0, &otherRow), 0);
  Track(0).Quantise = 0;
  EXPECT_EQ(CheckQuantiseCollision(0, &later), 0);
}

TEST_F(LiveQuantiseTest, TheNoteMovingFartherCollides) {
  Track(0).Quantise = 1;  // a bar / 8: lines every 4 steps
  SetNotes(0, {{1, 9}, {2, 9}});  // both land on step 0
  NoteEvent nearer = Notes(0)[0];
  NoteEvent farther = Notes(0)[1];
  EXPECT_EQ(CheckQuantiseCollision(0, &farther), 1);
  EXPECT_EQ(CheckQuantiseCollision(0, &nearer), 0);
}

TEST_F(LiveQuantiseTest, LandingPastTheSequenceCollides) {
  Track(0).LengthInBars = 1;
  SetNotes(0, {{31, 9}});  // the last step pulls over into bar 1
  NoteEvent n = Notes(0)[0];
  EXPECT_EQ(CheckQuantiseCollision(0, &n), 1);
  Track(0).LengthInBars = 2;
  EXPECT_EQ(CheckQuantiseCollision(0, &n), 0);
}

TEST_F(LiveQuantiseTest, ApplyWritesPositionsAndClearsTheSetting) {
  SetNotes(0, {{1, 9}, {3, 9}, {5, 9}, {7, 2}});
  ApplyTrackQuantise(0);
  std::vector<std::pair<int, int>> notes;
  for (int i = 0; i < Track(0).NoteCount; ++i) notes.emplace_back(Notes(0)[i].time, Notes(0)[i].fine);
  // 1 goes to 0; 3 and 5 both land on 4, where 3 (moving later) is dropped; 7 goes to 8.
  const std::vector<std::pair<int, int>> expected = {{0, 0}, {4, 0}, {8, 0}};
  EXPECT_EQ(notes, expected);
  EXPECT_EQ(Track(0).Quantise, 0);
  EXPECT_EQ(Track(0).QuantiseStrength, 0);
}

TEST_F(LiveQuantiseTest, ApplyKeepsPositionsInsideSixteenBits) {
  Track(0).Quantise = 8;  // whole bars
  Track(0).LengthInBars = 4000;
  SetNotes(0, {{65530, 9}});  // halfway past the last bar line would be 65536
  ApplyTrackQuantise(0);
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Notes(0)[0].time, 65535);
}

}  // namespace
