// Mix buffer sizes, allocation and release, and the division of a bar to fit the latency.
#include "engine/playback.h"

#include <gtest/gtest.h>

#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"

namespace {

using corvina_test::EngineSongTest;

TEST(PlaybackSizes, PcmAndLevelBlocks) {
  // Two devices at 16 bits and 11025 frames: 44100 bytes per device.
  EXPECT_EQ(PcmBlockBytes(16, 11025, 2), 88200u);
  EXPECT_EQ(PcmBlockBytes(24, 100, 1), 600u);
  EXPECT_EQ(PcmBlockBytes(32, 100, 4), 3200u);
  EXPECT_EQ(PcmBlockBytes(16, 0, 1), 0u);
  // The longest buffer at the top rate with four 32-bit devices stays exact.
  EXPECT_EQ(PcmBlockBytes(32, 1536000, 4), uint64_t{1536000} * 32);
  EXPECT_EQ(TrackLevelBlockBytes(1), 95904u);
  EXPECT_EQ(TrackLevelBlockBytes(16), 5994u);
}

TEST(PlaybackSizes, DivisionFitsTheLatency) {
  struct Case {
    uint16_t division;
    int64_t bar, latency;
    uint16_t fitted;
  } cases[] = {
      {16, 88200, 2205, 16},     // 120 BPM at 44100 with 50 ms: 5512 > 2205, every division stays
      {8, 88200, 2205, 8},
      {16, 96000, 96000, 1},     // 480 BPM at 192000 with 500 ms
      {16, 88200, 6000, 8},      // too long for 16 parts (5512), short enough for 8 (11025)
      {16, 88200, 15000, 4},
      {16, 88200, 30000, 2},
      {2, 88200, 15000, 2},      // never raised
      {4, 88200, 44100, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitDivisionToLatency(c.division, c.bar, c.latency), c.fitted)
        << c.division << " " << c.bar << " " << c.latency;
}

class PlaybackBuffersTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UseVariableTempo(1);
    savedDevices = OutputSlotsInUse;
  }
  void TearDown() override {
    FreePlaybackBuffers();
    BuffersKeptFlag = 0;
    OutputSlotsInUse = savedDevices;
    EngineSongTest::TearDown();
  }
  int16_t savedDevices = 1;
};

TEST_F(PlaybackBuffersTest, AllocatesEveryBlockAtItsSize) {
  OutputSlotsInUse = 2;
  MixBuffersPerBar = 4;
  SetTempoCell(1, 6000);  // the slowest bar: 176400 frames, 44100 per buffer
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  for (int i = 0; i < 2; ++i) {
    const MixBuffer& b = MixBuffers[i];
    ASSERT_NE(b.pcm, nullptr);
    EXPECT_GE(HeapBlockSize(GeneralHeap, b.pcm), size_t{16} * 44100 * 2 / 4);
    EXPECT_GE(HeapBlockSize(GeneralHeap, b.trackFlags), size_t{999});
    EXPECT_GE(HeapBlockSize(GeneralHeap, b.trackLevels), size_t{95904 / 4});
    EXPECT_EQ(b.useCount.load(), 0);
  }
  EXPECT_EQ(MixBuffers[2].pcm, nullptr);
  for (int d = 0; d < 2; ++d)
    for (int parity = 0; parity < 2; ++parity) {
      EXPECT_NE(OutputSlots[d][parity].header, nullptr);
      EXPECT_EQ(OutputSlots[d][parity].bufferIndex.load(), -1);
    }
  EXPECT_EQ(OutputSlots[2][0].header, nullptr);
  EXPECT_GE(HeapBlockSize(GeneralHeap, FloatMixArea), size_t{176400} * 2 * 8);
  EXPECT_GE(HeapBlockSize(GeneralHeap, MixWorkBlock), MixWorkBlockBytes);
  EXPECT_GE(HeapBlockSize(GeneralHeap, MixLargeWorkBlock), MixLargeWorkBlockBytes);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaybackBuffersTest, FreeingTwiceIsHarmlessAndKeptBuffersSurvive) {
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  FreePlaybackBuffers();
  EXPECT_EQ(MixBuffers[0].pcm, nullptr);
  EXPECT_EQ(FloatMixArea, nullptr);
  EXPECT_EQ(OutputSlots[0][0].header, nullptr);
  FreePlaybackBuffers();
  EXPECT_EQ(MixBuffers[0].pcm, nullptr);

  // A silent stop and restart keeps the buffers and resets only their counters.
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  uint8_t* pcm = MixBuffers[0].pcm;
  MixBuffers[0].useCount = 2;
  MixBuffers[0].dataFlag = 1;
  BuffersKeptFlag = 1;
  FreePlaybackBuffers();
  EXPECT_EQ(MixBuffers[0].pcm, pcm);
  EXPECT_EQ(OutputSlots[0][0].header, nullptr);
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  EXPECT_EQ(MixBuffers[0].pcm, pcm);
  EXPECT_EQ(MixBuffers[0].useCount.load(), 0);
  EXPECT_EQ(MixBuffers[0].dataFlag.load(), 0);
  EXPECT_NE(OutputSlots[0][0].header, nullptr);
  BuffersKeptFlag = 0;
}

// A second allocation without a free in between (a restart that did not stop first) gives back
// every block of the first; the free after it leaves no block behind.
TEST_F(PlaybackBuffersTest, AllocatingAgainWithoutAFreeLeaksNothing) {
  OutputSlotsInUse = 2;
  const int64_t before = CountHeapBlocks(GeneralHeap);
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  const int64_t once = CountHeapBlocks(GeneralHeap);
  EXPECT_GT(once, before);
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  EXPECT_EQ(CountHeapBlocks(GeneralHeap), once);
  ASSERT_EQ(AllocatePlaybackBuffers(3, 16), 1);
  EXPECT_EQ(CountHeapBlocks(GeneralHeap), once + 3) << "one more buffer: its three blocks";
  FreePlaybackBuffers();
  EXPECT_EQ(CountHeapBlocks(GeneralHeap), before);
}

TEST_F(PlaybackBuffersTest, NoBarLengthAllocatesNothingAndSaysNothing) {
  PlaybackRateIndex = 8;  // no such rate: its own message, then no frames
  BuffersKeptFlag = 1;
  EXPECT_EQ(AllocatePlaybackBuffers(2, 16), 0);
  EXPECT_EQ(BuffersKeptFlag.load(), 0);
  EXPECT_EQ(MixBuffers[0].pcm, nullptr);
  for (const std::string& text : Messages())
    EXPECT_EQ(text.find("Error Allocating Playback Buffers"), std::string::npos);
}

TEST_F(PlaybackBuffersTest, RestartMarkAndPreviewBufferFrames) {
  NextMixPosition = 131056;  // 8191 bars of 16 buffers: beyond 16 bits
  IsPlaying = 1;
  SaveRestartPosition();
  EXPECT_EQ(RestartMark.load(), 131056);
  IsPlaying = 0;
  NextMixPosition = 0;
  RestartMark = -1;

  struct Case {
    int16_t speed;
    uint16_t tempo;
    int32_t frames;
  } cases[] = {{0, 12000, 128}, {1, 12000, 256}, {2, 12000, 512}, {1, 7000, 432}, {2, 48000, 128}};
  int16_t saved = PreviewBufferSpeedSetting;
  for (const Case& c : cases) {
    PreviewBufferSpeedSetting = c.speed;
    SongSettings.SongTempo = c.tempo;
    EXPECT_EQ(PreviewBufferFrames(), c.frames) << c.speed << " " << c.tempo;
  }
  PreviewBufferSpeedSetting = saved;
}

}  // namespace
