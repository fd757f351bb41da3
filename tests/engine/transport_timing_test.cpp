#include "engine/transport_timing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(RateTable, IndexesSelectTheEightRates) {
  const uint32_t expected[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000};
  for (int i = 0; i < RateTableSize; ++i) EXPECT_EQ(RateOfIndex(i), expected[i]) << i;
  EXPECT_EQ(RateOfIndex(DefaultRateIndex), 44100u);
  EXPECT_EQ(RateOfIndex(-1), 0u);
  EXPECT_EQ(RateOfIndex(RateTableSize), 0u);
}

TEST(FramesPerBar, IsRateTimes24000OverTempoIn64Bits) {
  struct Case {
    uint32_t rate, tempo;
    int64_t frames;
  } cases[] = {
      {44100, 12000, 88200},     // 120 BPM
      {44100, 7000, 151200},     // 70 BPM
      {44100, 13000, 81415},     // 130 BPM, truncated
      {192000, 3000, 1536000},   // the longest bar: rate x 24000 is past 32 bits
      {192000, 48000, 96000},    // the shortest bar at the top rate
      {8000, 48000, 4000},
      {48000, 0, 0},             // no tempo, no audio
  };
  for (const Case& c : cases)
    EXPECT_EQ(FramesPerBar(c.rate, c.tempo), c.frames) << c.rate << " Hz at " << c.tempo;
}

TEST(FramesPerBar, EveryRateAndTempoMatchesTheExactQuotient) {
  for (uint32_t rate : RateTable) {
    for (uint32_t tempo = 3000; tempo <= 48000; tempo += 1) {
      uint64_t exact = static_cast<uint64_t>(rate) * 24000u / tempo;
      ASSERT_EQ(FramesPerBar(rate, tempo), static_cast<int64_t>(exact)) << rate << " " << tempo;
    }
  }
}

TEST(FramesInPart, PartsShareTheBarAndTheLastTakesTheRemainder) {
  // 130 BPM at 44100 Hz in 8 parts: seven of 10176 frames and a last one of 10183.
  for (int part = 0; part < 7; ++part) EXPECT_EQ(FramesInPart(81415, part, 8), 10176) << part;
  EXPECT_EQ(FramesInPart(81415, 7, 8), 10183);
  int64_t sum = 0;
  for (int part = 0; part < 8; ++part) sum += FramesInPart(81415, part, 8);
  EXPECT_EQ(sum, 81415);
  // The part index wraps with the division: part 15 of a split in 8 is a last part again.
  EXPECT_EQ(FramesInPart(81415, 15, 8), 10183);
  // 120 BPM in 4 parts; a division of 1 (or none) is the whole bar.
  EXPECT_EQ(FramesInPart(88200, 3, 4), 22050);
  EXPECT_EQ(FramesInPart(88200, 0, 1), 88200);
  EXPECT_EQ(FramesInPart(88200, 0, 0), 88200);
}

}  // namespace
