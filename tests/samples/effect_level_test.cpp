// The level-and-spectrum kernels, tested by what they do to a signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/effect_kernels.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

constexpr int kFrames = 8820;  // a tenth of a bar at 120 BPM
constexpr int kTicks = 384;

class LevelKernelTest : public EffectFixture {
 protected:
  void SetUp() override {
    EffectFixture::SetUp();
    SoundTrack(0);
  }
};

// The gain of a moving average of n samples at a frequency.
double BoxcarGain(int n, double hz, double rate = 44100) {
  double w = 2 * kPi * hz / rate;
  return std::fabs(std::sin(n * w / 2) / (n * std::sin(w / 2)));
}

TEST_F(LevelKernelTest, FilterExtremesPassAToneUnchanged) {
  struct Case {
    int option;  // 0 low-pass, 1 high-pass
    float value;
  } cases[] = {{0, 127}, {1, 0}, {1, EffectCurveNone}, {0, EffectCurveNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << c.option << " value " << c.value);
    ResetTrackEffectStates(-1);
    EffectTrack(1, "Filter", EffectFilter).TrackParameter = static_cast<int16_t>(c.option);
    std::vector<float> curve = Flat(c.value);
    for (int index = 0; index < 3; ++index) {  // a continuous run of buffers
      std::vector<float> tone = Tone(kFrames, 1000), in = tone;
      ASSERT_TRUE(ApplyFilter(1, tone.data(), curve.data(), nullptr, index, kFrames, kTicks, 0, 0));
      for (size_t i = 0; i < tone.size(); ++i) ASSERT_NEAR(tone[i], in[i], 0.05) << "value " << i;
    }
  }
}

TEST_F(LevelKernelTest, LowPassAtZeroAttenuatesHighTonesByTheWindow) {
  EffectTrack(1, "Filter", EffectFilter);
  std::vector<float> curve = Flat(0);
  for (double hz : {10000.0, 3000.0}) {
    ResetTrackEffectStates(-1);
    std::vector<float> tone = Tone(kFrames, hz);
    const double before = Rms(tone, 400, kFrames);
    ASSERT_TRUE(ApplyFilter(1, tone.data(), curve.data(), nullptr, 0, kFrames, kTicks, 0, 0));
    // Window 32 at 44.1 kHz: a 10 kHz tone comes out about 29 dB lower.
    EXPECT_NEAR(Rms(tone, 400, kFrames) / before, BoxcarGain(32, hz), 0.01) << hz << " Hz";
  }
  EXPECT_LT(BoxcarGain(32, 10000), 0.05);
}

// The low-pass window follows the rate: at 0 it averages 32 frames at 44.1 kHz and 69 at 96 kHz
// (128 x 96000 / 44100 / 4), so a step rises over exactly that many frames.
TEST_F(LevelKernelTest, LowPassWindowFollowsTheRate) {
  EffectTrack(1, "Filter", EffectFilter);
  std::vector<float> curve = Flat(0);
  struct Case {
    int16_t rateIndex;
    int window;
  } cases[] = {{DefaultRateIndex, 32}, {6, 69}};
  for (const Case& c : cases) {
    PlaybackRateIndex = c.rateIndex;
    ResetTrackEffectStates(-1);
    std::vector<float> step(kFrames * 2, 0.0f);
    for (int i = 2 * 1000; i < 2 * kFrames; ++i) step[i] = 1000;
    ASSERT_TRUE(ApplyFilter(1, step.data(), curve.data(), nullptr, 0, kFrames, kTicks, 0, 0));
    for (int k : {0, c.window / 2, c.window - 2, c.window - 1, c.window + 50})
      EXPECT_NEAR(step[2 * (1000 + k)], 1000.0 * std::min(k + 1, c.window) / c.window, 0.05)
          << "window " << c.window << " frame " << k;
  }
  PlaybackRateIndex = DefaultRateIndex;
}

TEST_F(LevelKernelTest, HighPassRemovesTheLowBand) {
  EffectTrack(1, "Filter", EffectFilter).TrackParameter = 1;
  std::vector<float> curve = Flat(1);
  std::vector<float> low = Tone(kFrames, 50);
  const double before = Rms(low, 400, kFrames);
  ASSERT_TRUE(ApplyFilter(1, low.data(), curve.data(), nullptr, 0, kFrames, kTicks, 0, 0));
  EXPECT_LT(Rms(low, 400, kFrames), before * 0.2);
}

TEST_F(LevelKernelTest, ZeroEqualiserAndCentredToneAreTheIdentity) {
  EffectTrack(1, "Equaliser", EffectEqualiser).TrackParameter = 3;  // sixteen bands, all 0
  EffectTrack(2, "Tone Control", EffectToneControl);
  std::vector<float> full = Flat(127), centre = Flat(64);
  std::vector<float> tone = Tone(kFrames, 440), in = tone;
  ASSERT_TRUE(ApplyEqualiser(1, tone.data(), full.data(), 0, kFrames, kTicks, 0, 0));
  ASSERT_TRUE(ApplyToneControl(2, tone.data(), centre.data(), 0, kFrames, kTicks, 0, 0));
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_FLOAT_EQ(tone[i], in[i]);
}

// With two mix buffers a bar, the second reads the second half of the bar's curve: a Tone
// Control centred there is the identity, one at 127 there is not, whatever the first half holds.
TEST_F(LevelKernelTest, ToneControlInTheSecondBufferReadsTheSecondHalfOfTheBar) {
  EffectTrack(1, "Tone Control", EffectToneControl);  // bass
  const int half = kTicks / 2;
  struct Case {
    float firstHalf, secondHalf;
    int tickOffset;
    bool identity;
  } cases[] = {{64, 127, 0, true}, {64, 127, half, false}, {127, 64, half, true}, {127, 64, 0, false}};
  for (const Case& c : cases) {
    ResetTrackEffectStates(-1);
    std::vector<float> curve = Flat(c.firstHalf);
    std::fill(curve.begin() + half, curve.end(), c.secondHalf);
    std::vector<float> tone = Tone(kFrames, 60), in = tone;
    ASSERT_TRUE(ApplyToneControl(1, tone.data(), curve.data(), 3, kFrames, half, c.tickOffset, 0));
    double most = 0;
    for (size_t i = 0; i < tone.size(); ++i) most = std::max<double>(most, std::fabs(tone[i] - in[i]));
    if (c.identity)
      EXPECT_EQ(most, 0.0) << c.firstHalf << " then " << c.secondHalf << " from tick " << c.tickOffset;
    else
      EXPECT_GT(most, 1000.0) << c.firstHalf << " then " << c.secondHalf << " from tick " << c.tickOffset;
  }
}

TEST_F(LevelKernelTest, EqualiserBandGainsAddTheirBand) {
  TrackRecord& e = EffectTrack(1, "Equaliser", EffectEqualiser);  // two bands, split 36
  std::vector<float> full = Flat(127);
  // Lowest band at +128: a low tone doubles, a tone at the window's null is left alone.
  e.XgEffectValues[1] = 128;
  std::vector<float> low = Tone(kFrames, 20);
  double before = Rms(low, 400, kFrames);
  ASSERT_TRUE(ApplyEqualiser(1, low.data(), full.data(), 0, kFrames, kTicks, 0, 0));
  EXPECT_NEAR(Rms(low, 400, kFrames) / before, 2.0, 0.05);
  ResetTrackEffectStates(-1);
  std::vector<float> null = Tone(kFrames, 44100.0 / 36 * 4), in = null;
  before = Rms(null, 400, kFrames);
  ASSERT_TRUE(ApplyEqualiser(1, null.data(), full.data(), 0, kFrames, kTicks, 0, 0));
  EXPECT_NEAR(Rms(null, 400, kFrames) / before, 1.0, 0.02);
}

// Every band count against the equaliser written out band by band: the input plus, for each
// split, its gain times (the band above's average minus this split's average), plus the lowest
// band's gain times the last average; averages over the split windows, continuing across two
// buffers. Gains include the extremes, zeros and equal neighbours.
TEST_F(LevelKernelTest, EqualiserMatchesItsBandsWrittenOut) {
  struct Case {
    int option;
    std::vector<int> windows;
  } cases[] = {{0, {36}},
               {1, {6, 36, 96}},
               {2, {3, 6, 12, 36, 60, 96, 172}},
               {3, {2, 3, 4, 6, 9, 12, 24, 36, 48, 60, 72, 96, 128, 172, 255}}};
  const int16_t gains[16] = {128, -40, -40, 0, 0, 77, -128, 128, 5, 5, 5, -90, 0, 64, -1, 100};
  const int frames = kFrames, total = 2 * kFrames;
  std::vector<float> input(total * 2);
  uint32_t r = 99;
  for (float& v : input) {
    r = r * 1664525 + 1013904223;
    v = static_cast<float>(static_cast<int32_t>(r) >> 18);  // about +-8192
  }
  // Running sums of each channel: a window's average from two of them. The samples are whole
  // numbers, so the sums are exact and equal to adding up each window.
  std::vector<double> running[2] = {std::vector<double>(total + 1), std::vector<double>(total + 1)};
  for (int ch = 0; ch < 2; ++ch)
    for (int f = 0; f < total; ++f) running[ch][f + 1] = running[ch][f] + input[2 * f + ch];
  for (const Case& c : cases) {
    TrackRecord& e = EffectTrack(1, "Equaliser", EffectEqualiser);
    e.TrackParameter = static_cast<int16_t>(c.option);
    int bands = static_cast<int>(c.windows.size()) + 1;
    for (int k = 0; k < 16; ++k) e.XgEffectValues[k] = gains[k];
    ResetTrackEffectStates(-1);
    std::vector<float> out = input;
    std::vector<float> full = Flat(127);
    ASSERT_TRUE(ApplyEqualiser(1, out.data(), full.data(), 0, frames, kTicks, 0, 0));
    ASSERT_TRUE(ApplyEqualiser(1, out.data() + 2 * frames, full.data(), 1, frames, kTicks, 0, 0));
    double worst = 0;
    for (int f = 0; f < total; ++f)
      for (int ch = 0; ch < 2; ++ch) {
        auto average = [&](int w) {
          return (running[ch][f + 1] - running[ch][std::max(0, f + 1 - w)]) / w;
        };
        double x = input[2 * f + ch], eq = x, above = x, m = 0;
        for (int j = 0; j < bands - 1; ++j) {
          m = average(c.windows[j]);
          eq += gains[j] / 128.0 * (above - m);
          above = m;
        }
        eq += gains[bands - 1] / 128.0 * m;
        worst = std::max(worst, std::fabs(eq - out[2 * f + ch]));
      }
    EXPECT_LT(worst, 0.5) << bands << " bands";
  }
}

TEST_F(LevelKernelTest, ToneControlBoostsAndCutsItsBand) {
  TrackRecord& t = EffectTrack(1, "Tone Control", EffectToneControl);
  for (int option : {0, 1}) {
    t.TrackParameter = static_cast<int16_t>(option);
    double hz = option == 0 ? 30 : 15000;
    for (float v : {127.0f, 0.0f}) {
      ResetTrackEffectStates(-1);
      std::vector<float> curve = Flat(v);
      std::vector<float> tone = Tone(kFrames, hz);
      double before = Rms(tone, 400, kFrames);
      ASSERT_TRUE(ApplyToneControl(1, tone.data(), curve.data(), 0, kFrames, kTicks, 0, 0));
      double ratio = Rms(tone, 400, kFrames) / before;
      if (v > 64)
        EXPECT_GT(ratio, 1.5) << "option " << option;
      else
        EXPECT_LT(ratio, 0.5) << "option " << option;
    }
  }
}

TEST_F(LevelKernelTest, StereoBlendsAndSwaps) {
  std::vector<float> b(kFrames * 2);
  for (int i = 0; i < kFrames; ++i) {
    b[2 * i] = 1000;
    b[2 * i + 1] = -200;
  }
  std::vector<float> swapped = b, mono = b;
  std::vector<float> c127 = Flat(127), c64 = Flat(64);
  ASSERT_TRUE(ApplyStereo(swapped.data(), c127.data(), kFrames, kTicks, 0));
  ASSERT_TRUE(ApplyStereo(mono.data(), c64.data(), kFrames, kTicks, 0));
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_FLOAT_EQ(swapped[2 * i], -200);
    ASSERT_FLOAT_EQ(swapped[2 * i + 1], 1000);
    ASSERT_NEAR(mono[2 * i], 400, 6);
    ASSERT_NEAR(mono[2 * i + 1], 400, 6);
  }
  // A change inside the buffer ramps over 50 frames from the previous value.
  std::vector<float> step = Flat(0);
  for (int t = 192; t < 384; ++t) step[t] = 127;
  std::vector<float> r = b;
  ASSERT_TRUE(ApplyStereo(r.data(), step.data(), kFrames, kTicks, 0));
  int change = 192 * (kFrames / kTicks);  // the first frame of tick 192's chunk
  EXPECT_FLOAT_EQ(r[2 * (change - 1)], 1000);
  EXPECT_GT(r[2 * (change + 20)], -200);
  EXPECT_LT(r[2 * (change + 20)], 1000);
  EXPECT_FLOAT_EQ(r[2 * (change + 60)], -200);
}

// A buffer that continues the one before starts from that buffer's drive and ramps to its own
// over 200 frames (its ticks are longer here); a buffer that does not starts at its own. A
// constant 100 has its clip level at 1000: drive 10 passes it (100 x 10 / 10), drive 40 clips it
// to 1000 / 32.
TEST_F(LevelKernelTest, DistortionContinuesFromTheDriveOfTheBufferBefore) {
  EffectTrack(1, "Distortion", EffectDistortion);
  const int ticks = 24;  // 367 frames a tick
  std::vector<float> ten = Flat(10), forty = Flat(40), mix = Flat(0);
  struct Case {
    int index;
    bool continues;
  } cases[] = {{1, true}, {5, false}};
  for (const Case& c : cases) {
    ResetTrackEffectStates(-1);
    std::vector<float> before(kFrames * 2, 100.0f), b(kFrames * 2, 100.0f);
    ASSERT_TRUE(ApplyDistortion(1, before.data(), ten.data(), mix.data(), 0, kFrames, ticks, 0, 0));
    EXPECT_FLOAT_EQ(before[2 * 500], 100.0f);
    ASSERT_TRUE(ApplyDistortion(1, b.data(), forty.data(), mix.data(), c.index, kFrames, ticks, 0, 0));
    if (c.continues) {
      // Frame 0 is 1/200 of the way: drive 10.15 over a divisor of 10.11, just clipped.
      const float k = 199 / 200.0f;
      EXPECT_NEAR(b[0], 1000 / (32 - 22 * k), 0.01);
      EXPECT_GT(b[2 * 100], 1000 / 32.0f + 1);
    } else {
      EXPECT_FLOAT_EQ(b[0], 1000 / 32.0f);
    }
    EXPECT_FLOAT_EQ(b[2 * 200], 1000 / 32.0f) << "index " << c.index;
  }
}

TEST_F(LevelKernelTest, DistortionOfANegativeBufferIsNotSilence) {
  EffectTrack(1, "Distortion", EffectDistortion);
  std::vector<float> b(kFrames * 2, -3000.0f);
  std::vector<float> drive = Flat(40), mix = Flat(127);
  ASSERT_TRUE(ApplyDistortion(1, b.data(), drive.data(), mix.data(), 0, kFrames, kTicks, 0, 0));
  EXPECT_LT(b[100], -100);
  // Drive 1 with mix 127 leaves audio unchanged.
  std::vector<float> tone = Tone(kFrames, 440), in = tone;
  std::vector<float> one = Flat(1);
  ASSERT_TRUE(ApplyDistortion(1, tone.data(), one.data(), mix.data(), 5, kFrames, kTicks, 0, 0));
  for (size_t i = 0; i < tone.size(); ++i) ASSERT_FLOAT_EQ(tone[i], in[i]);
  // A high drive clips the tone towards a square: its crest factor falls from that of a sine.
  std::vector<float> loud = Tone(kFrames, 440);
  std::vector<float> high = Flat(100);
  ResetTrackEffectStates(-1);
  ASSERT_TRUE(ApplyDistortion(1, loud.data(), high.data(), mix.data(), 0, kFrames, kTicks, 0, 0));
  float peak = 0;
  for (int i = 400; i < kFrames; ++i) peak = std::max(peak, std::fabs(loud[2 * i]));
  EXPECT_LT(peak / Rms(loud, 400, kFrames), 1.15);
  EXPECT_NEAR(peak, 10 * 10000 / 32.0, 1);  // clipped at ten times the peak, over the divisor
}

TEST_F(LevelKernelTest, CompressorLiftsQuietPartsWithinTheBuffersPeak) {
  TrackRecord& e = EffectTrack(1, "Compressor", EffectCompressor);
  e.TimingOffset = 10;
  std::vector<float> b = Tone(kFrames * 4, 200, 1000);
  for (int i = kFrames; i < kFrames * 2; ++i) {  // one loud part sets the buffer's peak
    b[2 * i] *= 20;
    b[2 * i + 1] *= 20;
  }
  std::vector<float> in = b;
  std::vector<float> curve = Flat(127);
  const int frames = kFrames * 4;
  ASSERT_TRUE(ApplyDynamics(1, b.data(), curve.data(), 0, frames, kTicks, 0));
  float peak = 0;
  for (float v : in) peak = std::max(peak, std::fabs(v));
  for (float v : b) ASSERT_LE(std::fabs(v), peak + 0.01f);
  // The first window (10 ms) and the last 1000 frames stay at unity gain.
  for (int i = 0; i < 441; ++i) ASSERT_FLOAT_EQ(b[2 * i], in[2 * i]) << "frame " << i;
  for (int i = frames - 1000; i < frames; ++i) ASSERT_FLOAT_EQ(b[2 * i], in[2 * i]) << "frame " << i;
  // A quiet part is lifted, by at most the limit of 1 + 127^2 x 0.0002.
  double ratio = Rms(b, kFrames * 2 + 1000, kFrames * 3) / Rms(in, kFrames * 2 + 1000, kFrames * 3);
  EXPECT_GT(ratio, 2.0);
  EXPECT_LT(ratio, 1 + 127 * 127 * 0.0002 + 0.01);
  // The expander lowers the same part by the same law.
  std::vector<float> x = in;
  ASSERT_TRUE(ApplyDynamics(1, x.data(), curve.data(), 1, frames, kTicks, 0));
  EXPECT_LT(Rms(x, kFrames * 2 + 1000, kFrames * 3), Rms(in, kFrames * 2 + 1000, kFrames * 3) * 0.5);
}

TEST_F(LevelKernelTest, KernelsGiveUpOnAbort) {
  EffectTrack(1, "Filter", EffectFilter);
  std::vector<float> tone = Tone(kFrames, 440);
  std::vector<float> curve = Flat(10);
  MixAbortRequested.store(1);
  EXPECT_FALSE(ApplyFilter(1, tone.data(), curve.data(), nullptr, 0, kFrames, kTicks, 0, 0));
  EXPECT_FALSE(ApplyDynamics(1, tone.data(), curve.data(), 0, kFrames, kTicks, 0));
  EXPECT_FALSE(ApplyStereo(tone.data(), curve.data(), kFrames, kTicks, 0));
  MixAbortRequested.store(0);
}

}  // namespace
}  // namespace effect_test
