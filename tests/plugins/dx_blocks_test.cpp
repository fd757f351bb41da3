// The arithmetic of DirectX plug-in blocks: pieces that always fit the allocators' buffers, the
// tick clock of soft synths, their note list, and the sample conversions of both block kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugins/dx_blocks.h"

namespace {

TEST(DxBlocks, PiecesFitTheBuffersAtEveryRateAndTempo) {
  const int rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  const int perBars[] = {1, 2, 3, 4, 8, 16};
  for (int rate : rates) {
    for (int bpm = 30; bpm <= 300; bpm += 5) {
      for (int beats : {3, 4, 7}) {
        const int32_t barFrames = static_cast<int32_t>(static_cast<int64_t>(rate) * 60 * beats / bpm);
        for (int perBar : perBars) {
          const int32_t frames = barFrames / perBar;
          const DxPieceLayout l = SplitDxBlock(frames, perBar);
          ASSERT_GT(l.piece, 0);
          EXPECT_LE(static_cast<int64_t>(l.piece) * 8, DxBufferBytes)
              << rate << " Hz " << bpm << " BPM " << beats << " beats " << perBar << " a bar";
          EXPECT_EQ(l.piece, l.chunk * 12);
          int64_t sum = 0;
          for (int i = 0; i < l.pieces; ++i) {
            const int32_t n = DxPieceFrames(l, i);
            ASSERT_GE(n, 0);
            ASSERT_LE(static_cast<int64_t>(n) * 8, DxBufferBytes);
            sum += n;
          }
          EXPECT_EQ(sum, frames);
        }
      }
    }
  }
}

TEST(DxBlocks, ASmallBlockIsSplitAsTwelveChunksAPiece) {
  // 44,100 frames at 4 buffers a bar: chunk (459 + 1) x 4, piece 12 of them, 2 pieces.
  const DxPieceLayout l = SplitDxBlock(44100, 4);
  EXPECT_EQ(l.chunk, 1840);
  EXPECT_EQ(l.piece, 22080);
  EXPECT_EQ(l.pieces, 2);
  EXPECT_EQ(DxPieceFrames(l, 1), 44100 - 22080);
  EXPECT_EQ(DxPieceFrames(l, 2), 0);
  // A slow bar of a mixdown (one buffer a bar) at 192 kHz is capped into many pieces.
  const DxPieceLayout slow = SplitDxBlock(192000 * 8, 1);
  EXPECT_EQ(slow.piece, DxMaxPieceFrames / 12 * 12);
  EXPECT_GT(slow.pieces, DxAllocatorBuffers);
}

TEST(DxBlocks, TickLengthIsFractionalAndZeroIsGuarded) {
  // A bar of 2 s at 44.1 kHz: 0.5 ms a tick (integer arithmetic would give 0).
  const double mpt = DxMsPerTick(88200.0, 44100.0);
  EXPECT_DOUBLE_EQ(mpt, 0.5);
  EXPECT_EQ(DxTicksToMs(1000, mpt), 500);
  EXPECT_EQ(DxMsToTicks(250, mpt), 500);
  EXPECT_EQ(DxMsPerTick(0.0, 44100.0), 0.0);
  EXPECT_EQ(DxMsPerTick(88200.0, 0.0), 0.0);
  EXPECT_EQ(DxMsToTicks(250, 0.0), 0);
  EXPECT_EQ(DxTicksToMs(250, 0.0), 0);
}

TEST(DxBlocks, BlockTicksAreBarAbsolute) {
  const DxTickRange r = DxBlockTicks(5, 4);  // bar 1, second quarter
  EXPECT_EQ(r.bar, 1);
  EXPECT_EQ(r.start, 5000);
  EXPECT_EQ(r.end, 5999);
  const DxTickRange whole = DxBlockTicks(3, 1);
  EXPECT_EQ(whole.start, 12000);
  EXPECT_EQ(whole.end, 15999);
}

TEST(DxBlocks, EventsAreHandedOutInTheBlockThatHoldsThem) {
  static DxEventList list{};
  list.count = 0;
  ASSERT_TRUE(AddDxEvent(&list, 60, 100, 0, 500, 0.5));     // tick 0
  ASSERT_TRUE(AddDxEvent(&list, 64, 90, 600, 250, 0.5));    // tick 1200
  ASSERT_TRUE(AddDxEvent(&list, 67, 80, 1500, 100, 0.5));   // tick 3000
  const DxTickRange first = DxBlockTicks(4, 4);             // bar 1, ticks 4000..4999
  EXPECT_EQ(CountDxEvents(list, first), 1);
  DxMidiEvent e{};
  ASSERT_TRUE(GetDxEvent(list, first, 0, &e));
  EXPECT_EQ(+e.note, 60);
  EXPECT_EQ(+e.time, 4000 + 10);
  EXPECT_EQ(+e.duration, 1000);
  EXPECT_EQ(+e.releaseVelocity, 64);
  EXPECT_FALSE(GetDxEvent(list, first, 1, &e));
  const DxTickRange second = DxBlockTicks(5, 4);
  ASSERT_EQ(CountDxEvents(list, second), 1);
  ASSERT_TRUE(GetDxEvent(list, second, 0, &e));
  EXPECT_EQ(+e.note, 64);
  EXPECT_EQ(+e.time, 4000 + 1200 + 10);
  // The list holds 1,000 events; one more is refused.
  list.count = 0;
  for (int i = 0; i < DxEventCapacity; ++i) ASSERT_TRUE(AddDxEvent(&list, 60, 100, 0, 10, 1.0));
  EXPECT_FALSE(AddDxEvent(&list, 60, 100, 0, 10, 1.0));
}

TEST(DxBlocks, SamplesConvertBetweenTheScales) {
  const float engine[4] = {16384.0f, -32768.0f, 8192.0f, 8192.0f};
  float stereo[4], mono[2];
  DxFeedStereo(engine, stereo, 2);
  EXPECT_FLOAT_EQ(stereo[0], 0.5f);
  EXPECT_FLOAT_EQ(stereo[1], -1.0f);
  DxFeedMono(engine, mono, 2);
  EXPECT_FLOAT_EQ(mono[0], -1.0f);
  EXPECT_FLOAT_EQ(mono[1], 1.0f);
  // A synth's stereo output: y x 32,768 truncated, then halved toward zero, added at the gains.
  const float y[4] = {0.5f, -0.000046f, 1.0f, -0.75f};
  float out[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  DxAddSynth(y, out, 2, false, 1.0f, 0.5f);
  EXPECT_EQ(out[0], 8193.0f);
  EXPECT_EQ(out[1], 1.0f);  // -1.5 truncates to -1, halves to 0
  EXPECT_EQ(out[2], 16385.0f);
  EXPECT_EQ(out[3], 1.0f - 6144.0f);
  const float m[2] = {0.25f, -0.5f};
  float both[4] = {};
  DxAddSynth(m, both, 2, true, 1.0f, 1.0f);
  EXPECT_FLOAT_EQ(both[0], 4096.0f);
  EXPECT_FLOAT_EQ(both[1], 4096.0f);
  EXPECT_FLOAT_EQ(both[2], -8192.0f);
}

TEST(DxBlocks, WetMixRampsALevelChangeOverAHundredFrames) {
  std::vector<float> engine(2 * 200, 1000.0f), wet(2 * 200, 0.0f);
  DxMixWet(wet.data(), engine.data(), 200, false, 0.0f, 127.0f);
  // Level 0 keeps the dry signal; the ramp reaches 127 (all wet, here silent) at frame 99.
  EXPECT_NEAR(engine[0], 1000.0f * (127.0f - 1.27f) / 127.0f, 0.01f);
  EXPECT_NEAR(engine[2 * 49], 500.0f, 0.01f);
  EXPECT_NEAR(engine[2 * 99], 0.0f, 0.01f);
  EXPECT_NEAR(engine[2 * 150], 0.0f, 0.01f);
  // The same level throughout: no ramp; a mono output goes to both sides at half the gain.
  std::vector<float> dry(2 * 4, 0.0f), one(4, 0.5f);
  DxMixWet(one.data(), dry.data(), 4, true, 127.0f, 127.0f);
  EXPECT_FLOAT_EQ(dry[0], 0.5f * 127.0f * 128.0f);
  EXPECT_FLOAT_EQ(dry[1], dry[0]);
}

TEST(DxBlocks, SilenceCountsNegativeValuesToo) {
  const float quiet[3] = {0.0005f, -0.0009f, 0.0f};
  const float ringing[3] = {0.0f, -0.01f, 0.0f};
  EXPECT_TRUE(DxOutputSilent(quiet, 3));
  EXPECT_FALSE(DxOutputSilent(ringing, 3));
}

}  // namespace
