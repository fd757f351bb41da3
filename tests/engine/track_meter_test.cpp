// The track meters' heights from their table of steps are the heights of the meter law itself, at
// every magnitude a 16-bit mix can give and beyond.
#include <gtest/gtest.h>

#include <climits>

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

}  // namespace
