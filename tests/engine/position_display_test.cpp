// The position display: the song cursor, the song time and the master meters from the heard
// position, with its throttles.
#include <gtest/gtest.h>

#include <cstring>

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"

namespace {

uint32_t g_now = 0;
uint32_t Clock() { return g_now; }
uint32_t g_bytes = 0;
bool Mme(uint32_t* bytes) {
  *bytes = g_bytes;
  return true;
}

class PositionDisplayTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UseVariableTempo(4);
    MixBuffersPerBar = 2;
    LayOutRows({0, 1, 2});
    g_now = 5000;
    SetEngineClock(Clock);
    SetOutputPositionSource({nullptr, nullptr, Mme});
    OutputRunning = 1;
    IsPlaying = 1;
    ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
    MixBuffers[1].frames = 44100;
    OutputSlots[0][1].bufferIndex = 1;
  }
  void TearDown() override {
    IsPlaying = 0;
    CueWaiting = 0;
    OutputSlotsInUse = 1;
    CurrentBar = 0;
    CurrentBeat = 1;
    FreePlaybackBuffers();
    EngineSongTest::TearDown();
  }
  // The output has played up to a frame.
  static void Hear(int64_t frames) {
    g_bytes = static_cast<uint32_t>(frames * 4);
    g_now += 100;
    ASSERT_EQ(ReadOutputPosition(0), 1);
  }
  static void PutFrame(int buffer, int frame, int16_t left, int16_t right) {
    int16_t pair[2] = {left, right};
    std::memcpy(MixBuffers[buffer].pcm + frame * 4, pair, sizeof pair);
  }
};

TEST(MeterValue, FollowsTheLevelLaw) {
  EXPECT_EQ(MeterValue(0), 0);
  EXPECT_EQ(MeterValue(16384), 47);
  EXPECT_EQ(MeterValue(-16384), 47);
  EXPECT_EQ(MeterValue(32767), 63);
}

TEST_F(PositionDisplayTest, CursorTimeAndMetersFollowTheHeardPosition) {
  // Bar 1, its second mix buffer, 1000 frames in: the buffer in output slot 1 plays.
  PutFrame(1, 984, 16384, -2000);
  PutFrame(1, 968, 100, 8192);
  PutFrame(1, 1016, 32000, 32000);  // after the play position: not heard yet
  Hear(88200 + 44100 + 1000);
  ASSERT_EQ(UpdatePlayPositionDisplay(0), 1);
  EXPECT_EQ(CurrentBar, 1);
  EXPECT_EQ(CurrentBeat, 3);        // 196/384 of the bar
  EXPECT_EQ(PositionSeconds, 3);    // (196 / 4 + 96) x 250 / 12000
  EXPECT_EQ(MasterMeters.values[0][0], MeterValue(16384));
  EXPECT_EQ(MasterMeters.values[0][1], MeterValue(8192));
  EXPECT_EQ(MasterMeters.late, 1);  // nothing mixed past the heard buffer yet

  // Within 25 ms nothing is redrawn; a worker waits 100 ms after the main timer.
  EXPECT_EQ(UpdatePlayPositionDisplay(0), 0);
  g_now += 30;
  EXPECT_EQ(UpdatePlayPositionDisplay(1), 0);
  // A quieter buffer: the meters fall by at most 4 per update.
  PutFrame(1, 984, 0, 0);
  PutFrame(1, 968, 0, 0);
  EXPECT_EQ(UpdatePlayPositionDisplay(0), 1);
  EXPECT_EQ(MasterMeters.values[0][0], MeterValue(16384) - 4);
  g_now += 120;
  EXPECT_EQ(UpdatePlayPositionDisplay(1), 1);
}

// With two output devices in use device 0's meter is updated once per update, from its peak
// after the shared devices' corrections: it falls at most 4 steps, as with one device.
TEST_F(PositionDisplayTest, DeviceZerosMeterFallsOncePerUpdateWithTwoDevices) {
  OutputSlotsInUse = 2;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  MixBuffers[1].frames = 44100;
  OutputSlots[0][1].bufferIndex = 1;
  PutFrame(1, 984, 16384, 8192);
  Hear(88200 + 44100 + 1000);
  ASSERT_EQ(UpdatePlayPositionDisplay(0), 1);
  EXPECT_EQ(MasterMeters.values[0][0], MeterValue(16384));
  EXPECT_EQ(MasterMeters.values[0][1], MeterValue(8192));
  PutFrame(1, 984, 0, 0);
  for (int update = 1; update <= 3; ++update) {
    g_now += 30;
    ASSERT_EQ(UpdatePlayPositionDisplay(0), 1);
    EXPECT_EQ(MasterMeters.values[0][0], MeterValue(16384) - 4 * update) << update;
    EXPECT_EQ(MasterMeters.values[0][1], MeterValue(8192) - 4 * update) << update;
  }
}

TEST_F(PositionDisplayTest, NothingToShowClearsTheMeters) {
  PutFrame(1, 984, 16384, 16384);
  Hear(88200 + 44100 + 1000);
  ASSERT_EQ(UpdatePlayPositionDisplay(0), 1);
  ASSERT_GT(MasterMeters.values[0][0], 0);
  CueWaiting = 1;  // Start Play waits for its cue
  g_now += 30;
  EXPECT_EQ(UpdatePlayPositionDisplay(0), 0);
  EXPECT_EQ(MasterMeters.values[0][0], 0);
  CueWaiting = 0;
  // A free output slot, or a position past the song, ends the update.
  OutputSlots[0][1].bufferIndex = -1;
  g_now += 30;
  EXPECT_EQ(UpdatePlayPositionDisplay(0), 0);
  IsPlaying = 0;
  g_now += 30;
  EXPECT_EQ(UpdatePlayPositionDisplay(0), 0);
}

}  // namespace
