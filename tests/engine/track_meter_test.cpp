// The track meters: their heights from the table of steps are the heights of the meter law itself,
// at every magnitude a 16-bit mix can give and beyond; and a track's meter points hold the height
// of the largest rise its render gave the first 50 left samples of each point's stretch.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/playback.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "tests/engine/play_fixture.h"

namespace {

class TrackMeterTest : public corvina_test::PlayFixture {};

TEST_F(TrackMeterTest, TheTableGivesTheHeightOfEveryMagnitude) {
  UseVariableTempo(2);
  ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
  ASSERT_TRUE(AllocateTrackRenderBuffers());
  int mismatches = 0, first = -1;
  for (int m = 0; m <= 70000; ++m)
    if (TrackMeterValue(m) != MeterValue(m) && mismatches++ == 0) first = m;
  EXPECT_EQ(mismatches, 0) << "first at " << first;
  for (int m : {-1, -32768, 100000, INT_MAX}) EXPECT_EQ(TrackMeterValue(m), MeterValue(m)) << m;
  EXPECT_EQ(TrackMeterValue(32767), 63);
  FreePlaybackBuffers();
}

TEST_F(TrackMeterTest, EachPointHoldsTheLargestRiseOfItsFirstLeftSamples) {
  UseVariableTempo(2);
  MixBuffersPerBar = 4;
  ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
  ASSERT_TRUE(AllocateTrackRenderBuffers());
  const int64_t frames = 22050;
  const int points = 96 / 4;
  const int64_t each = frames / points;
  std::vector<float> before(static_cast<size_t>(frames) * 2), after(before.size());
  uint32_t x = 5;
  for (size_t i = 0; i < before.size(); ++i) {
    x = x * 1664525u + 1013904223u;
    before[i] = static_cast<float>(static_cast<int32_t>(x >> 16) - 32768) * 0.37f;
    x = x * 1664525u + 1013904223u;
    // Most rises small, a few large, at varying places in the points' stretches.
    const float rise =
        (x >> 28) == 0 ? static_cast<float>(x >> 12) * 0.01f : static_cast<float>(x >> 24);
    after[i] = before[i] + ((x & 1) ? rise : -rise);
  }
  // A sound that is not a number or infinite is passed over; the rest of its point still counts.
  // (Point 3's loudest rise comes early, a NaN late in the same place of four.)
  const size_t loudest = static_cast<size_t>((each * 3 + 3) * 2);
  after[loudest] = before[loudest] + 30000.0f;
  after[static_cast<size_t>((each * 3 + 47) * 2)] = std::numeric_limits<float>::quiet_NaN();
  after[static_cast<size_t>(each * 2 * 5 + 10)] = std::numeric_limits<float>::infinity();
  before[static_cast<size_t>(each * 2 * 5 + 10)] = std::numeric_limits<float>::infinity();
  MixBuffer& b = MixBuffers[0];
  std::memset(b.trackLevels, 0, TrackLevelBlockBytes(4));
  b.trackFlags[2] = 1;
  std::vector<float> work(static_cast<size_t>(points) * 50);
  RecordTrackMeter(2, 0, before.data(), frames, 0, work.data());
  RecordTrackMeter(2, 0, after.data(), frames, 1, work.data());
  for (int p = 0; p < points; ++p) {
    float largest = 0.0f;
    for (int64_t i = 0; i < 50; ++i) {
      const size_t at = static_cast<size_t>((p * each + i) * 2);
      const float rise = std::fabs(after[at] - before[at]);
      if (rise > largest) largest = rise;
    }
    EXPECT_EQ(b.trackLevels[2 * points + p], MeterValue(static_cast<int>(largest))) << p;
  }
  FreePlaybackBuffers();
}

}  // namespace
