// Tempo at a bar, bar lengths of grid rows and the song position of a heard frame.
#include <gtest/gtest.h>

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/output_devices.h"
#include "engine/track_mixing.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"

namespace {

using corvina_test::EngineSongTest;

class TempoTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UseVariableTempo(10);
    SetTempoCell(3, 7000);
    SetTempoCell(6, 13000);
  }
};

TEST_F(TempoTest, TheNearestTempoCellAtOrBeforeTheRowHolds) {
  struct Case {
    int row;
    uint16_t tempo;
  } cases[] = {{0, 12000}, {2, 12000}, {3, 7000}, {5, 7000}, {6, 13000},
               {9, 13000}, {500, 13000},  // past the grid: the last row
               {-1, 12000}};
  for (const Case& c : cases) EXPECT_EQ(GetTempoAtBar(c.row), c.tempo) << "row " << c.row;
}

TEST_F(TempoTest, SpecialRowsAndModes) {
  // Row -2 is the cursor's bar.
  CurrentBar = 4;
  EXPECT_EQ(GetTempoAtBar(-2), 7000);
  CurrentBar = 0;
  // A fixed-tempo song ignores its cells (the extremes still see them).
  SongHead.FixedTempoFlag = 1;
  EXPECT_EQ(GetTempoAtBar(7), 12000);
  EXPECT_EQ(GetMinimumTempo(), 7000);
  EXPECT_EQ(GetMaximumTempo(), 13000);
  SongHead.FixedTempoFlag = 0;
  // An offline bar render plays the selection's first bar.
  SelectionFirstBar = 3;
  BarRenderActive = 1;
  EXPECT_EQ(GetTempoAtBar(8), 7000);
  BarRenderActive = 0;
  SelectionFirstBar = -1;
  // The latency test answers 3000 everywhere.
  LatencyTestActive = 1;
  EXPECT_EQ(GetTempoAtBar(8), 3000);
  EXPECT_EQ(GetMinimumTempo(), 3000);
  EXPECT_EQ(GetMaximumTempo(), 3000);
  LatencyTestActive = 0;
}

TEST_F(TempoTest, BarLengthsFollowTheRowTempo) {
  EXPECT_EQ(SamplesPerBar(0), 88200);   // 120 BPM
  EXPECT_EQ(SamplesPerBar(4), 151200);  // 70 BPM
  EXPECT_EQ(SamplesPerBar(7), 81415);   // 130 BPM
  // Under the loop mapping every bar takes the loop's first row's tempo.
  SetBarLoopMapping(1, 151200, 3, 2, 0);
  EXPECT_EQ(SamplesPerBar(7), 151200);
  SetBarLoopMapping(0, 0, 0, 0, 0);
  // 130 BPM in 8 mix buffers: seven of 10176 frames and a last one of 10183.
  MixBuffersPerBar = 8;
  EXPECT_EQ(SamplesInBufferOfBar(7, 0), 10176);
  EXPECT_EQ(SamplesInBufferOfBar(7, 7), 10183);
  EXPECT_EQ(SamplesInPart(0, 3, 4), 22050);
  // Buffers are sized from the slowest bar, with the remainder; the smallest from the fastest.
  EXPECT_EQ(MaxFramesPerMixBuffer(), 151200 / 8);
  EXPECT_EQ(MinFramesPerMixBuffer(), 81415 / 8);
  MixBuffersPerBar = 1;
}

TEST_F(TempoTest, ARateWithoutEntryShowsItsErrorAndGivesNoFrames) {
  PlaybackRateIndex = 9;
  EXPECT_EQ(GetPlaybackRate(), 0u);
  EXPECT_EQ(SamplesPerBar(0), 0);
  RecordRateIndex = -1;
  EXPECT_EQ(GetRecordRate(), 0u);
  auto shown = Messages();
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0], "Error 9 setting playback frequency");
  EXPECT_EQ(shown.back(), "Error -1 setting recording frequency");
  // The record rate alone, without synced recording.
  RecordRateIndex = 4;
  EXPECT_EQ(RecordFramesPerBar(), 48000);
}

class PositionTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UseVariableTempo(4);
    SetTempoCell(2, 13000);
  }
};

TEST_F(PositionTest, AFrameMapsToItsMixBufferAndOffset) {
  // Rows 0, 1 at 120 BPM (88200 frames), row 2 at 130 BPM (81415 frames).
  LayOutRows({0, 1, 2});
  MixBuffersPerBar = 8;
  struct Case {
    int64_t frames;
    int32_t position, offset;
  } cases[] = {
      {0, 0, 0},                          // the start
      {1, 0, 1},
      {11024, 0, 11024},                  // the last frame of the first part (88200 / 8 = 11025)
      {11025, 1, 0},
      {88199, 7, 11024},
      {88200, 8, 0},                      // the next bar
      {176400 + 7 * 10176, 23, 0},        // the longer last part of the 130 BPM bar
      {176400 + 81414, 23, 10182},
      {176400 + 81415, 0, 0},             // past the end of the song
      {-5, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t offset = -1;
    EXPECT_EQ(PositionToBufferIndex(&offset, c.frames), c.position) << c.frames;
    EXPECT_EQ(offset, c.offset) << c.frames;
  }
  // The search hint never changes an answer: going back to the start finds bar 0 again.
  int32_t offset = -1;
  EXPECT_EQ(PositionToBufferIndex(&offset, 100), 0);
  EXPECT_EQ(offset, 100);
  MixBuffersPerBar = 1;
}

TEST_F(PositionTest, PositionInsideTheBarIn384ths) {
  LayOutRows({0, 1});
  MixBuffersPerBar = 4;
  EXPECT_EQ(PositionInBar384(0), 0);
  EXPECT_EQ(PositionInBar384(88200 / 2), 192);
  EXPECT_EQ(PositionInBar384(88200 + 88200 * 3 / 4 + 1), 288);
  MixBuffersPerBar = 1;
}

TEST_F(PositionTest, BarStartsPastThirtyTwoBitsStillMap) {
  // A long song at the top rate: a bar starting at 3e9 frames.
  PlaybackRateIndex = 7;
  ClearPlayLayout();
  PlayOrder[0] = 0;
  BarStarts[0] = 0;
  PlayOrder[1] = 1;
  BarStarts[1] = int64_t{3000000000};
  BarStarts[2] = int64_t{3000000000} + SamplesPerBar(1);
  int32_t offset = -1;
  EXPECT_EQ(PositionToBufferIndex(&offset, int64_t{3000000000} + 5), 1);
  EXPECT_EQ(offset, 5);
}

// ---- The heard position --------------------------------------------------------------------

uint32_t g_heard_now = 0;
uint32_t FakeClock() { return g_heard_now; }

uint32_t g_heard_bytes = 0;
bool g_mme_readable = true;
bool FakeMme(uint32_t* bytes) {
  *bytes = g_heard_bytes;
  return g_mme_readable;
}

uint32_t g_cursor = 0;
bool FakeDirectSound(uint32_t* cursor, uint32_t* size) {
  *cursor = g_cursor;
  *size = 65536;
  return true;
}

class HeardPositionTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    g_heard_now = 1000;
    g_heard_bytes = 0;
    g_cursor = 0;
    g_mme_readable = true;
    SetEngineClock(FakeClock);
    OutputRunning = 1;
    OutputBits = 16;
  }
  static void UseMme() { SetOutputPositionSource({nullptr, nullptr, FakeMme}); }
  // Reads as the main timer does, at least 100 ms after the previous attempt.
  static int ReadLater(uint32_t ms = 100) {
    g_heard_now += ms;
    return ReadOutputPosition(0);
  }
};

TEST_F(HeardPositionTest, InterpolatesFromTheLastReadingAndNeverGoesBack) {
  UseMme();
  EXPECT_EQ(GetInterpolatedOutputPosition(), 0);  // nothing read yet
  g_heard_bytes = 44100 * 4;                            // one second of 16-bit stereo
  ASSERT_EQ(ReadLater(), 1);
  EXPECT_EQ(GetInterpolatedOutputPosition(), 44100);
  g_heard_now += 50;
  EXPECT_EQ(GetInterpolatedOutputPosition(), 44100 + 2205);
  // More than 300 ms without a reading: the interpolation stops there.
  g_heard_now += 1000;
  EXPECT_EQ(GetInterpolatedOutputPosition(), 44100 + 13230);
  // A lower device reading does not move the heard position back.
  g_heard_bytes = 44100 * 4 + 400;
  ASSERT_EQ(ReadLater(), 1);
  EXPECT_EQ(GetInterpolatedOutputPosition(), 44100 + 13230);
  // Without a running output there is nothing heard.
  OutputRunning = 0;
  EXPECT_EQ(GetInterpolatedOutputPosition(), 0);
}

TEST_F(HeardPositionTest, ReadsAreSpacedAndAFailedReadKeepsThePrevious) {
  UseMme();
  g_heard_bytes = 4000;
  ASSERT_EQ(ReadLater(), 1);
  g_heard_bytes = 8000;
  EXPECT_EQ(ReadLater(50), 0);    // the main timer reads at most every 100 ms
  EXPECT_EQ(ReadLater(50), 1);
  EXPECT_EQ(ReadOutputPosition(2), 0);  // a worker at most every 200 ms
  g_heard_now += 199;
  EXPECT_EQ(ReadOutputPosition(2), 0);
  g_heard_now += 1;
  g_mme_readable = false;
  EXPECT_EQ(ReadOutputPosition(2), 0);
  EXPECT_EQ(GetInterpolatedOutputPosition(), 2000 + 44100 * 200 / 1000);
  // A worker does not read while no output runs; the main timer does.
  OutputRunning = 0;
  g_mme_readable = true;
  g_heard_now += 500;
  EXPECT_EQ(ReadOutputPosition(2), 0);
  EXPECT_EQ(ReadOutputPosition(0), 1);
}

TEST_F(HeardPositionTest, ThirtyTwoBitDeviceCountersAreUnwrapped) {
  UseMme();
  OutputBits = 32;  // 8 bytes a frame: the counter wraps after 2^29 frames
  g_heard_bytes = 0xFFFFF000u;
  ASSERT_EQ(ReadLater(), 1);
  g_heard_bytes = 0x00001000u;  // wrapped
  ASSERT_EQ(ReadLater(), 1);
  EXPECT_EQ(GetInterpolatedOutputPosition(), static_cast<int64_t>((uint64_t{1} << 32) + 0x1000) / 8);
  EXPECT_EQ(PositionOverflow.load(), 0);
  // The DirectSound play cursor counts the wraps of its looping buffer.
  ResetPositionBookkeeping();
  OutputBits = 16;
  SetOutputPositionSource({FakeDirectSound, nullptr, nullptr});
  g_cursor = 60000;
  ASSERT_EQ(ReadLater(), 1);
  g_cursor = 1000;
  ASSERT_EQ(ReadLater(), 1);
  EXPECT_EQ(GetInterpolatedOutputPosition(), (65536 + 1000) / 4);
}

}  // namespace
