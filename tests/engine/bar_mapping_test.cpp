#include "engine/bar_mapping.h"

#include <gtest/gtest.h>

#include "engine/transport_timing.h"

namespace {

class BarMappingTest : public testing::Test {
 protected:
  void SetUp() override {
    ClearPlayLayout();
    SetBarLoopMapping(0, 0, 0, 0, 0);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(BarMappingTest, LoopMappingWrapsAndMarksTheCountIn) {
  SetBarLoopMapping(1, 88200, 4, 3, 2);
  struct Case {
    int songBar, row;
  } cases[] = {{-1, -1}, {0, -2}, {1, -2}, {2, 4}, {3, 5}, {4, 6}, {5, 4}, {6, 5}, {8190, 4 + 8188 % 3}};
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
  BuffersPerBarOverride = 0;
  EXPECT_EQ(BuffersPerBar(), 8);
  MixBuffersPerBar = saved;
}

}  // namespace
