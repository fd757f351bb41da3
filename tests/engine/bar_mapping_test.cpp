/*
 * Checks how a bar of playback becomes a grid row and a start sample, how many buffers and steps a
 * bar has, and where the song ends. With loop mapping on, rows and starts are computed from its
 * parameters; with it off, they are read from the PlayOrder and BarStarts tables. Both live in
 * globals, so the first fixture resets them around each test.
 */
#include "engine/bar_mapping.h"

#include <gtest/gtest.h>

#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "tests/support/song_fixture.h"

namespace {

class BarMappingTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearPlayLayout();
    SetBarLoopMapping(0, 0, 0, 0, 0);
  }
  // The layout and mapping outlive a test, so the same reset keeps them from leaking into the next
  // one.
  void TearDown() override { SetUp(); }
};

TEST_F(BarMappingTest, LoopMappingWrapsAndMarksTheCountIn) {
  SetBarLoopMapping(1, 88200, 4, 3, 2);
  struct Case {
    int songBar, row;
  } cases[] = {{-1, -1}, {0, -2}, {1, -2}, {2, 4}, {3, 5}, {4, 6}, {5, 4}, {6, 5}, {8190, 4 + 8188 % 3}};
  // After the two count-in bars the row is 4 + (bar - 2) % 3: bar 5 gives 4 + 0, the loop's first
  // row again.
  for (const Case& c : cases) EXPECT_EQ(MapSongBar(c.songBar), c.row) << c.songBar;
}

TEST_F(BarMappingTest, LoopMappingWithoutLengthRunsOn) {
  SetBarLoopMapping(1, 1000, 7, 0, 0);
  EXPECT_EQ(MapSongBar(0), 7);
  EXPECT_EQ(MapSongBar(100), 107);
  // Bar starts follow the fixed bar length, in 64 bits.
  EXPECT_EQ(BarStartSample(0), 0);
  EXPECT_EQ(BarStartSample(3), 3000);
  SetBarLoopMapping(1, 1536000, 0, 0, 0);
  EXPECT_EQ(BarStartSample(8191), int64_t{8191} * 1536000);
  // With the mapping on, a negative bar starts at 0, not at -1 as an unset bar of the layout does.
  EXPECT_EQ(BarStartSample(-5), 0);
}

TEST_F(BarMappingTest, WithoutLoopMappingThePlayLayoutAnswers) {
  PlayOrder[0] = PlayOrderCountIn;
  PlayOrder[1] = 12;
  PlayOrder[2] = 13;
  BarStarts[0] = 0;
  BarStarts[1] = 88200;
  // A long song at the top rate: bar starts beyond 32 bits keep their value.
  BarStarts[2] = int64_t{3000000000};
  EXPECT_EQ(MapSongBar(0), -2);
  EXPECT_EQ(MapSongBar(1), 12);
  EXPECT_EQ(MapSongBar(2), 13);
  EXPECT_EQ(MapSongBar(3), -1);
  // One past the last entry: the index must be rejected before the table is read.
  EXPECT_EQ(MapSongBar(PlayOrderSize), -1);
  EXPECT_EQ(BarStartSample(2), int64_t{3000000000});
  EXPECT_EQ(BarStartSample(3), -1);
}

TEST_F(BarMappingTest, TheOverrideTakesPrecedenceOverTheSetting) {
  uint16_t saved = MixBuffersPerBar;
  MixBuffersPerBar = 8;
  EXPECT_EQ(BuffersPerBar(), 8);
  BuffersPerBarOverride = 2;
  EXPECT_EQ(BuffersPerBar(), 2);
  // Zero means no override, so the setting applies again.
  BuffersPerBarOverride = 0;
  EXPECT_EQ(BuffersPerBar(), 8);
  MixBuffersPerBar = saved;
}

}  // namespace

namespace {

using corvina_test::SongFixture;

class LastUsedBarTest : public SongFixture {};

TEST_F(LastUsedBarTest, ContentTempoAndBookmarksCount) {
  ASSERT_TRUE(ResizeBarGrid(20, false));
  EXPECT_EQ(LastUsedBar(true), 1);  // an empty grid
  // A bookmark alone in row 9.
  GridRow(9)[GridBookmarkCell] = 'A';
  // The result counts bars from one, so row 9 gives 10.
  EXPECT_EQ(LastUsedBar(false), 10);
  // A tempo change in row 12.
  GridRow(12)[GridTempoCell] = 9000;
  EXPECT_EQ(LastUsedBar(false), 13);
  // A cell of a track that does not play counts only for all tracks.
  MakeTrack(2, 0, "loop.wav").Enabled = 0;
  GridRow(15)[2] = 1;
  EXPECT_EQ(LastUsedBar(false), 13);
  EXPECT_EQ(LastUsedBar(true), 16);
  Track(2).Enabled = 1;
  EXPECT_EQ(LastUsedBar(false), 16);
}

TEST_F(LastUsedBarTest, StepsPerBarByTrack) {
  MakeTrack(0, 0, "beat.wav");
  MakeTrack(1, 0, "beat.wav").Triplet = 1;
  TrackRecord& effect = MakeTrack(2, 3);
  effect.PatternSource = 2;
  effect.PatternResolution = 24;
  TrackRecord& effect32 = MakeTrack(3, 3);
  effect32.PatternSource = 2;
  effect32.PatternResolution = 32;
  TrackRecord& notes = MakeTrack(4, 3);
  notes.PatternSource = 1;
  notes.PatternResolution = 24;
  EXPECT_EQ(StepsPerBar(0), 32);
  EXPECT_EQ(StepsPerBar(1), 24);
  EXPECT_EQ(StepsPerBar(2), 24);
  EXPECT_EQ(StepsPerBar(3), 32);
  // Resolution 24 gives 24 steps only with PatternSource 2; here it is 1.
  EXPECT_EQ(StepsPerBar(4), 32);
  EXPECT_EQ(StepsPerBar(-1), 32);
  EXPECT_EQ(StepsPerBar(998), 32);
}

}  // namespace
