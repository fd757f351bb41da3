// The MP3 emulation over the real encoder library and decoder: output buffers of a tone come back
// as the tone encoded and decoded, delayed by what the encoder holds back, close to the original at
// 320 kb/s and audibly worse at 32 kb/s; "Off" passes them through; the output settings it needs
// come and go with the start and stop; and its blocks never overflow.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/mp3_emulator.h"
#include "samples/mp3_encoder.h"
#include "song/song_model.h"
#include "tests/samples/mp3_encoder_fixture.h"

namespace {

std::vector<std::string> EmulatorMessages;
int RecordEmulatorMessage(const char* text, const char*, unsigned) {
  EmulatorMessages.push_back(text);
  return AnswerOk;
}

// A chord of three sines (or the 440 Hz one alone), interleaved stereo, from frame first on.
void EmulatorTone(std::vector<int16_t>& pcm, int64_t first, bool pure = false) {
  const size_t frames = pcm.size() / 2;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(first + static_cast<int64_t>(i)) / 44100.0;
    const double a = 0.3 * std::sin(2 * 3.14159265358979 * 440 * t);
    const double v = pure ? 2 * a
                          : a + 0.2 * std::sin(2 * 3.14159265358979 * 1250 * t) +
                                0.1 * std::sin(2 * 3.14159265358979 * 5100 * t);
    pcm[2 * i] = static_cast<int16_t>(v * 30000);
    pcm[2 * i + 1] = static_cast<int16_t>(v * 22000);
  }
}

class Mp3Emulation : public ::testing::Test {
 protected:
  void SetUp() override {
    EmulatorMessages.clear();
    SetMessageAnswerHook(RecordEmulatorMessage);
    ASSERT_TRUE(corvina_test::LoadBuildEncoder());
    savedTempo_ = SongSettings.SongTempo;
    SongSettings.SongTempo = 12000;
    PlaybackRateIndex = DefaultRateIndex;
    savedBits_ = PlaybackBits;
    savedSpeed_ = BufferSpeedSetting;
    PlaybackBits = 24;
    BufferSpeedSetting = 3;
    Mp3EmulatorWindowOpen.store(true);
    Mp3EmulatorChannelMode = 1;
  }
  void TearDown() override {
    StopMp3Emulation(1);
    Mp3EmulatorWindowOpen.store(false);
    Mp3EmulatorBitRateIndex = 0;
    Mp3EmulatorChannelMode = 0;
    MixAbortRequested.store(0);
    PlaybackBits = savedBits_;
    BufferSpeedSetting = savedSpeed_;
    SongSettings.SongTempo = savedTempo_;
    UnloadMp3Encoder();
    SetMessageAnswerHook(nullptr);
  }

  // Plays bars of the tone through the emulation: the output of every bar, one after the other.
  std::vector<int16_t> Play(int bars, int32_t frames, bool pure = false) {
    std::vector<int16_t> all, buffer(2 * static_cast<size_t>(frames));
    for (int b = 0; b < bars; ++b) {
      EmulatorTone(buffer, static_cast<int64_t>(b) * frames, pure);
      EmulateMp3Output(buffer.data(), frames);
      all.insert(all.end(), buffer.begin(), buffer.end());
    }
    return all;
  }

  uint16_t savedTempo_ = 0;
  int16_t savedBits_ = 0, savedSpeed_ = 0;
};

// The best normalised correlation of played with the tone over delays up to a few frames of the
// encoder, from the second bar on, and the relative error at that delay.
struct Likeness {
  double correlation, error;
};
Likeness CompareWithTone(const std::vector<int16_t>& played, int32_t from) {
  std::vector<int16_t> tone(played.size());
  EmulatorTone(tone, 0);
  Likeness best{-1, 0};
  const int32_t frames = static_cast<int32_t>(played.size() / 2);
  for (int delay = 0; delay <= 6000; delay += 1) {
    double xy = 0, xx = 0, yy = 0, ee = 0;
    for (int32_t i = from; i + delay < frames; i += 5) {
      const double x = tone[2 * i], y = played[2 * (i + delay)];
      xy += x * y;
      xx += x * x;
      yy += y * y;
      ee += (x - y) * (x - y);
    }
    const double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
    if (c > best.correlation) best = {c, std::sqrt(ee / xx)};
  }
  return best;
}

TEST_F(Mp3Emulation, TheOutputsRunAtSixteenBitsOneBufferABarWhileItRuns) {
  StartMp3Emulation(1);
  EXPECT_EQ(PlaybackBits, 16);
  EXPECT_EQ(BufferSpeedSetting, 0);
  const Mp3EmulatorFill fill = GetMp3EmulatorFill();
  EXPECT_EQ(fill.capacityFrames, 2 * 88200);
  EXPECT_EQ(fill.capacityBytes, 8 * 88200);
  // "Off": the output passes unchanged.
  std::vector<int16_t> buffer(2 * 4000), original(buffer.size());
  EmulatorTone(buffer, 0);
  original = buffer;
  EmulateMp3Output(buffer.data(), 4000);
  EXPECT_EQ(buffer, original);
  StopMp3Emulation(1);
  EXPECT_EQ(PlaybackBits, 24);
  EXPECT_EQ(BufferSpeedSetting, 3);

  // With the window closed nothing changes at all.
  Mp3EmulatorWindowOpen.store(false);
  StartMp3Emulation(1);
  EXPECT_EQ(PlaybackBits, 24);
  Mp3EmulatorWindowOpen.store(true);
}

TEST_F(Mp3Emulation, TheSongComesBackEncodedCloseAtTheHighestRateAndWorseAtALowOne) {
  const int32_t bar = 88200;
  Mp3EmulatorBitRateIndex = 18;  // 320 kb/s
  StartMp3Emulation(1);
  const std::vector<int16_t> high = Play(3, bar);
  StopMp3Emulation(1);
  // The first buffer starts silent: the encoder and decoder hold frames back.
  for (int i = 0; i < 2 * 1000; ++i) ASSERT_EQ(high[i], 0) << i;
  const Likeness h = CompareWithTone(high, bar);

  Mp3EmulatorBitRateIndex = 4;  // 32 kb/s
  StartMp3Emulation(1);
  const std::vector<int16_t> low = Play(3, bar);
  StopMp3Emulation(1);
  const Likeness l = CompareWithTone(low, bar);
  EXPECT_GT(h.correlation, 0.99);
  EXPECT_LT(h.error, 0.15);
  EXPECT_GT(l.error, 2 * h.error);
  EXPECT_TRUE(EmulatorMessages.empty());
}

// A full Mixer lock pending: the buffers pile up in the input block up to its capacity and no
// further; once the lock is gone the emulation carries on.
TEST_F(Mp3Emulation, APendingMixerLockNeverOverrunsTheInputBlock) {
  Mp3EmulatorBitRateIndex = 12;
  StartMp3Emulation(1);
  const int32_t bar = 88200;
  std::vector<int16_t> buffer(2 * static_cast<size_t>(bar));
  MixAbortRequested.store(1);
  for (int b = 0; b < 5; ++b) {
    EmulatorTone(buffer, 0);
    EmulateMp3Output(buffer.data(), bar);
    const Mp3EmulatorFill fill = GetMp3EmulatorFill();
    EXPECT_LE(fill.inputFrames, fill.capacityFrames);
  }
  EXPECT_EQ(GetMp3EmulatorFill().inputFrames, GetMp3EmulatorFill().capacityFrames);
  EXPECT_EQ(GetMp3EmulatorFill().streamBytes, 0);
  MixAbortRequested.store(0);
  for (int b = 0; b < 3; ++b) {
    EmulatorTone(buffer, 0);
    EmulateMp3Output(buffer.data(), bar);
    const Mp3EmulatorFill fill = GetMp3EmulatorFill();
    EXPECT_LE(fill.inputFrames, fill.capacityFrames);
    EXPECT_LE(fill.streamBytes, fill.capacityBytes);
    EXPECT_LE(fill.decodedFrames, fill.capacityFrames);
  }
  EXPECT_LT(GetMp3EmulatorFill().inputFrames, 1152);
  EXPECT_EQ(GetMp3EmulatorFill().error, 0);
}

// A low rate decodes at a lower sample rate than the song: the output is resampled to the song's
// rate and keeps both channels.
TEST_F(Mp3Emulation, ALowerDecodedRateIsResampledToTheSongsRate) {
  Mp3EmulatorBitRateIndex = 3;  // 24 kb/s: the encoder's stream runs at a lower rate
  Mp3EmulatorChannelMode = 0;
  StartMp3Emulation(1);
  const int32_t bar = 88200;
  const std::vector<int16_t> played = Play(3, bar, true);
  StopMp3Emulation(1);
  // A 440 Hz sine is still one, at its pitch, on both channels: count the zero crossings of the
  // last bar against the sine's.
  std::vector<int16_t> tone(played.size());
  EmulatorTone(tone, 0, true);
  auto crossings = [&](const std::vector<int16_t>& v, int channel) {
    int n = 0;
    for (int32_t i = 2 * bar + 1; i < 3 * bar; ++i)
      if ((v[2 * (i - 1) + channel] < 0) != (v[2 * i + channel] < 0)) ++n;
    return n;
  };
  // The emulation ran (its start is silent), and the pitch is the song's: as many crossings as the
  // tone has, within a tenth.
  for (int i = 0; i < 2 * 500; ++i) ASSERT_EQ(played[i], 0) << i;
  const double expected = crossings(tone, 0);
  EXPECT_NEAR(crossings(played, 0), expected, 0.1 * expected);
  EXPECT_NEAR(crossings(played, 1), crossings(tone, 1), 0.1 * expected);
  double energyLeft = 0, energyRight = 0;
  for (int32_t i = 2 * bar; i < 3 * bar; ++i) {
    energyLeft += std::abs(played[2 * i]);
    energyRight += std::abs(played[2 * i + 1]);
  }
  EXPECT_GT(energyLeft, 0);
  EXPECT_GT(energyRight, 0);
  EXPECT_TRUE(EmulatorMessages.empty());
}

}  // namespace

namespace {

// How a buffer is filled when the decoder is behind: silence for twice the shortfall, the rest
// from the decoded frames, the shortfall kept as a cushion; below half of what is needed, silence.
TEST(Mp3EmulatorPlan, SilenceForTwiceTheShortfallAndACushion) {
  struct Case {
    int32_t frames;
    double ratio;
    int32_t available, silent, decoded;
  } cases[] = {
      {100, 1.0, 70, 60, 40},     // 30 short: 60 silent, 40 played, 30 kept
      {100, 1.0, 100, 0, 100},    // enough: all played
      {100, 1.0, 250, 0, 100},    // more: the rest waits
      {100, 1.0, 50, 100, 0},     // exactly half: silent, the 50 wait
      {100, 1.0, 20, 100, 0},     // less than half: silent, nothing read
      {100, 1.0, 0, 100, 0},
      // At half the rate 500 are needed: 100 short, so 200 decoded frames' worth of silence
      // (400 output frames), 300 played, 100 kept.
      {1000, 0.5, 400, 400, 300},
  };
  for (const Case& c : cases) {
    const Mp3EmulatorPlan plan = PlanMp3EmulatorOutput(c.frames, c.ratio, c.available);
    EXPECT_EQ(plan.silentFrames, c.silent) << c.frames << " " << c.available;
    EXPECT_EQ(plan.decodedFrames, c.decoded) << c.frames << " " << c.available;
    EXPECT_LE(plan.decodedFrames, c.available);
    EXPECT_LE(plan.silentFrames, c.frames);
  }
}

}  // namespace
