// The time-based kernels, tested by what they do to a signal: delays at the computed delay and
// gain, the flanger's fade, the modulator's rate, segments played backwards, pitch by resampling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/effect_kernels.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

constexpr int kTimeTicks = 384;

class TimeKernelTest : public EffectFixture {
 protected:
  void SetUp() override {
    EffectFixture::SetUp();
    SoundTrack(0);
  }
};

// The lag (in frames, within [lo, hi]) where two signals correlate best, and that correlation.
double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int from, int to) {
  double ab = 0, aa = 0, bb = 0;
  for (int i = from; i < to; ++i) {
    ab += double(a[2 * i]) * b[2 * i];
    aa += double(a[2 * i]) * a[2 * i];
    bb += double(b[2 * i]) * b[2 * i];
  }
  return ab / std::sqrt(aa * bb + 1e-9);
}

// Zero crossings of the left channel over a range: twice the tone's periods.
int Crossings(const std::vector<float>& b, int from, int to) {
  int n = 0;
  for (int i = from + 1; i < to; ++i)
    if ((b[2 * i - 2] < 0) != (b[2 * i] < 0)) ++n;
  return n;
}

TEST_F(TimeKernelTest, EchoAtZeroPassesThroughWhileFillingItsHistory) {
  TrackRecord& e = EffectTrack(1, "Echo", EffectEcho);
  e.TrackParameter = 1;   // delay in milliseconds
  e.TimingOffset = 100;   // 4410 frames
  const int frames = 8820;
  std::vector<float> zero = Flat(0), half = Flat(80);
  std::vector<float> first(frames * 2, 0.0f), in;
  first[2 * 100] = first[2 * 100 + 1] = 10000;  // an impulse
  in = first;
  ASSERT_TRUE(ApplyDelayEffect(1, first.data(), zero.data(), 0, 1, frames, kTimeTicks, 0, 0));
  EXPECT_EQ(first, in);
  // The next buffer at gain 80 / 160 hears the impulse from the history, one delay after it
  // (frame 100 + 4410 of the stream, i.e. 100 + 4410 - 8820 frames into the second buffer: none)
  // and its own echoes: a buffer with an impulse at 0 echoes at 4410 and 8820.
  const int D = 4410;
  std::vector<float> second(frames * 3 * 2, 0.0f);
  second[0] = second[1] = 10000;
  ASSERT_TRUE(ApplyDelayEffect(1, second.data(), half.data(), 1, 1, frames * 3, kTimeTicks, 0, 0));
  EXPECT_NEAR(second[2 * D], 5000, 1);
  EXPECT_NEAR(second[2 * 2 * D], 2500, 1);
  EXPECT_NEAR(second[2 * 3 * D], 1250, 1);
  EXPECT_NEAR(second[2 * (D + 1)], 0, 1);
}

TEST_F(TimeKernelTest, EchoHistoryCarriesAcrossBuffers) {
  TrackRecord& e = EffectTrack(1, "Echo", EffectEcho);
  e.TrackParameter = 1;
  e.TimingOffset = 100;  // D = 4410 frames: longer than the buffers below
  const int frames = 1000, D = 4410;
  std::vector<float> curve = Flat(160);  // gain 1
  std::vector<float> all;
  for (int k = 0; k < 10; ++k) {
    std::vector<float> b(frames * 2, 0.0f);
    if (k == 0) b[2 * 10] = b[2 * 10 + 1] = 1000;
    ASSERT_TRUE(ApplyDelayEffect(1, b.data(), curve.data(), k, 1, frames, kTimeTicks, 0, 0));
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_NEAR(all[2 * (10 + D)], 1000, 1);
  EXPECT_NEAR(all[2 * (10 + 2 * D)], 1000, 1);
  EXPECT_NEAR(all[2 * (11 + D)], 0, 1);
}

// The header accepts "Echo" times up to 9,999 ms and "Reverb" times up to 999 ms: each plays at
// the time it was given, and a larger one from a damaged song at its largest.
TEST_F(TimeKernelTest, EchoPlaysEveryTimeTheHeaderAccepts) {
  struct Case {
    const char* name;
    int code, echo, ms, delay;
  } cases[] = {
      {"Echo", EffectEcho, 1, 2500, 110250},   {"Echo", EffectEcho, 1, 9999, 440955},
      {"Echo", EffectEcho, 1, 20000, 440955},  {"Reverb", EffectReverb, 0, 999, 44055},
      {"Reverb", EffectReverb, 0, 2500, 44055},
  };
  for (const Case& c : cases) {
    TrackRecord& e = EffectTrack(1, c.name, c.code);
    e.TrackParameter = 1;
    e.TimingOffset = static_cast<int16_t>(c.ms);
    ResetTrackEffectStates(-1);
    const int frames = c.delay + 1000;
    std::vector<float> curve = Flat(160);
    std::vector<float> b(frames * 2, 0.0f);
    b[0] = b[1] = 1000;
    ASSERT_TRUE(ApplyDelayEffect(1, b.data(), curve.data(), 0, c.echo, frames, kTimeTicks, 0, 0));
    // The main tap: the whole impulse for the echo, half of it (at gain 1/4) for the reverb.
    EXPECT_NEAR(b[2 * c.delay], c.echo ? 1000 : 125, 1) << c.name << " " << c.ms << " ms";
    EXPECT_NEAR(b[2 * (c.delay - 1)], 0, 1) << c.name << " " << c.ms << " ms";
  }
}

// A bar-locked "Echo" (option 0) takes its time from field 207 in steps of the first bar's grid,
// 32 a bar or 24 with the triplet flag, whatever its milliseconds say.
TEST_F(TimeKernelTest, BarLockedEchoTakesItsTimeFromTheBar) {
  const int64_t bar = SamplesPerBar(0);
  struct Case {
    int delay;
    bool triplet;
    int64_t frames;
  } cases[] = {{16, false, bar * 2 * 16 / (32 * 4) / 2},
               {5, false, bar * 2 * 5 / (32 * 4) / 2},
               {5, true, bar * 2 * 5 / (24 * 4) / 2}};
  for (const Case& c : cases) {
    TrackRecord& e = EffectTrack(1, "Echo", EffectEcho);
    e.TrackParameter = 0;
    e.TimingOffset = 100;  // not used
    e.Delay = static_cast<int16_t>(c.delay);
    e.Triplet = c.triplet;
    ResetTrackEffectStates(-1);
    const int frames = static_cast<int>(c.frames) + 1000;
    std::vector<float> curve = Flat(160);
    std::vector<float> b(frames * 2, 0.0f);
    b[0] = b[1] = 1000;
    ASSERT_TRUE(ApplyDelayEffect(1, b.data(), curve.data(), 0, 1, frames, kTimeTicks, 0, 0));
    EXPECT_NEAR(b[2 * c.frames], 1000, 1) << "delay " << c.delay << (c.triplet ? " of 24" : " of 32");
    EXPECT_NEAR(b[2 * (c.frames - 1)] + b[2 * (c.frames + 1)], 0, 1) << "delay " << c.delay;
    EXPECT_NEAR(b[2 * 4410], 0, 1) << "delay " << c.delay;  // not at 100 ms
  }
}

TEST_F(TimeKernelTest, ReverbUsesItsFourTapsAtAQuarterOfTheEchoGain) {
  TrackRecord& e = EffectTrack(1, "Reverb", EffectReverb);
  e.TimingOffset = 100;
  const int frames = 20000, D = 4410;
  std::vector<float> curve = Flat(127);
  std::vector<float> b(frames * 2, 0.0f);
  b[0] = b[1] = 6400;
  ASSERT_TRUE(ApplyDelayEffect(1, b.data(), curve.data(), 0, 0, frames, kTimeTicks, 0, 0));
  const float g = 127.0f / 640;
  EXPECT_NEAR(b[2 * (2 * D / 7)], 6400 * g / 4, 0.5);
  EXPECT_NEAR(b[2 * (2 * D / 5)], 6400 * g / 2, 0.5);
  EXPECT_NEAR(b[2 * (2 * D / 3)], 6400 * g / 2, 0.5);
  EXPECT_NEAR(b[2 * D], 6400 * g / 2, 0.5);
}

TEST_F(TimeKernelTest, FlangerFadesInOver500Frames) {
  TrackRecord& e = EffectTrack(1, "Flanger", EffectFlanger);
  e.TimingOffset = 10;  // base delay 68 frames
  const int frames = 600 * kTimeTicks;  // 600 frames a tick
  std::vector<float> curve = Flat(EffectCurveNone);
  for (int t = 10; t < kTimeTicks; ++t) curve[t] = 64;
  std::vector<float> mix = Flat(100);
  std::vector<float> b(frames * 2, 1000.0f);
  ASSERT_TRUE(ApplyFlanger(1, b.data(), curve.data(), mix.data(), 0, frames, kTimeTicks, 0, 0));
  const int on = 10 * 600;
  EXPECT_FLOAT_EQ(b[2 * (on - 1)], 1000);  // off before
  // The delayed copy comes in with weight (i + 1) / 500 x 100 / 200: before its own echoes
  // return (68 frames), the rise is linear.
  EXPECT_NEAR(b[2 * (on + 9)], 1000 + 1000 * 0.5 * 10 / 500.0, 0.01);
  EXPECT_NEAR(b[2 * (on + 49)], 1000 + 1000 * 0.5 * 50 / 500.0, 0.01);
  EXPECT_GT(b[2 * (on + 600)], 1400);  // full feedback on a constant signal builds up
}

// Switched off, a "Flanger" fades its delayed copy out over 500 frames at the delay it had, and
// then adds nothing.
TEST_F(TimeKernelTest, FlangerFadesOutAtItsOldDelay) {
  TrackRecord& e = EffectTrack(1, "Flanger", EffectFlanger);
  e.TimingOffset = 10;  // base delay 68 frames, the delay at value 64
  const int frames = 600 * kTimeTicks;  // 600 frames a tick
  std::vector<float> curve = Flat(64);
  for (int t = 200; t < kTimeTicks; ++t) curve[t] = EffectCurveNone;
  std::vector<float> mix = Flat(100);  // feedback 1/2
  std::vector<float> b(frames * 2, 0.0f);
  const int off = 200 * 600;
  for (int at : {off - 30, off + 700}) b[2 * at] = b[2 * at + 1] = 1000;
  ASSERT_TRUE(ApplyFlanger(1, b.data(), curve.data(), mix.data(), 0, frames, kTimeTicks, 0, 0));
  EXPECT_NEAR(b[2 * (off + 38)], 1000 * 0.5 * (1 - 39 / 500.0), 0.01);  // 68 after the impulse
  EXPECT_NEAR(b[2 * (off + 106)], b[2 * (off + 38)] * 0.5 * (1 - 107 / 500.0), 0.01);  // and its echo
  EXPECT_NEAR(b[2 * (off + 38) + 1], b[2 * (off + 38)], 0.01);
  EXPECT_EQ(b[2 * (off + 514)], 0.0f);  // past the fade
  EXPECT_EQ(b[2 * (off + 768)], 0.0f);
  EXPECT_EQ(b[2 * (off + 700)], 1000.0f);
}

TEST_F(TimeKernelTest, TempoLockedModulatorAt64RunsEightPeriodsABar) {
  TrackRecord& e = EffectTrack(1, "Modulator", EffectModulator);
  e.TrackParameter = 3;
  const int frames = static_cast<int>(SamplesPerBar(0));
  std::vector<float> curve = Flat(64), mix = Flat(127);
  std::vector<float> b(frames * 2, 1000.0f);
  ASSERT_TRUE(ApplyModulator(1, b.data(), curve.data(), mix.data(), 0, frames, kTimeTicks, 0, 0));
  // Count the dips of the raised cosine: one per period.
  // (The first frames fade the modulation in from the dry signal.)
  int dips = 0;
  bool low = true;
  for (int i = 100; i < frames; ++i) {
    if (low && b[2 * i] > 900) low = false;
    if (!low && b[2 * i] < 100) {
      low = true;
      ++dips;
    }
  }
  EXPECT_EQ(dips, 8);
  // Option 0 (base 48) at 64 runs about 127.3 x 2^3 Hz.
  e.TrackParameter = 0;
  ResetTrackEffectStates(-1);
  std::vector<float> c(44100 * 2, 1000.0f);
  ASSERT_TRUE(ApplyModulator(1, c.data(), curve.data(), mix.data(), 0, 44100, kTimeTicks, 0, 0));
  int fast = 0;
  low = true;
  for (int i = 100; i < 44100; ++i) {
    if (low && c[2 * i] > 900) low = false;
    if (!low && c[2 * i] < 100) {
      low = true;
      ++fast;
    }
  }
  EXPECT_NEAR(fast, 127.3 * 8, 15);
}

// A range from a damaged song, or the largest range at the lowest rate, makes the phase step by
// more than the table's length: the modulator is held to the largest range and its phase stays
// inside the table, so the gain stays between 0 and 1.
TEST_F(TimeKernelTest, ModulatorAtHugeStepsStaysInsideItsTable) {
  TrackRecord& e = EffectTrack(1, "Modulator", EffectModulator);
  e.TrackParameter = 0;  // base 48
  const int frames = 8820;
  std::vector<float> curve = Flat(127), mix = Flat(127);
  const auto modulate = [&](int16_t range) {
    e.Pitch = range;
    ResetTrackEffectStates(-1);
    std::vector<float> b(frames * 2, 1000.0f);
    EXPECT_TRUE(ApplyModulator(1, b.data(), curve.data(), mix.data(), 0, frames, kTimeTicks, 0, 0));
    // A second buffer continues from the stored phase.
    EXPECT_TRUE(ApplyModulator(1, b.data(), curve.data(), mix.data(), 1, frames, kTimeTicks, 0, 0));
    for (float v : b) EXPECT_TRUE(v >= 0 && v <= 1000.0f) << "range " << range << ": " << v;
    return b;
  };
  struct Case {
    int16_t rateIndex, range;
  } cases[] = {{3, 100}, {3, 30000}, {0, MaxPitchShiftRange}, {0, 30000}};
  for (const Case& c : cases) {
    PlaybackRateIndex = c.rateIndex;
    std::vector<float> b = modulate(c.range);
    // Any range above the largest plays as the largest.
    EXPECT_EQ(b, modulate(MaxPitchShiftRange)) << "rate index " << c.rateIndex << " range " << c.range;
  }
  PlaybackRateIndex = DefaultRateIndex;
}

TEST_F(TimeKernelTest, ReverseAt127PlaysEveryBeatBackwards) {
  TrackRecord& e = EffectTrack(1, "Reverse", EffectReverse);
  e.Delay = 32;  // a beat
  const int frames = static_cast<int>(SamplesPerBar(0));
  const int beat = frames / 4;
  std::vector<float> in(frames * 2);
  // A rising chirp: its reverse is easy to tell from itself.
  for (int i = 0; i < frames; ++i) {
    int k = i % beat;
    double t = k / 44100.0;
    in[2 * i] = in[2 * i + 1] = static_cast<float>(8000 * std::sin(2 * kPi * (200 + 4000 * t) * t));
  }
  std::vector<float> b = in;
  std::vector<float> curve = Flat(127);
  ASSERT_TRUE(ApplyReverse(1, b.data(), curve.data(), 0, frames, kTimeTicks, 0, 0));
  std::vector<float> reversed(frames * 2);
  for (int s = 0; s < 4; ++s)
    for (int k = 0; k < beat; ++k)
      for (int c = 0; c < 2; ++c) reversed[2 * (s * beat + k) + c] = in[2 * (s * beat + beat - 1 - k) + c];
  for (int s = 0; s < 4; ++s) {
    EXPECT_GT(BestCorrelation(b, reversed, s * beat + 300, (s + 1) * beat - 1200), 0.999) << "beat " << s;
    EXPECT_LT(BestCorrelation(b, in, s * beat + 300, (s + 1) * beat - 1200), 0.5) << "beat " << s;
    EXPECT_NEAR(b[2 * (s * beat)], 0, 1);  // each beat fades in
  }
  // At 0 the input passes.
  std::vector<float> dry = in;
  std::vector<float> zero = Flat(0);
  ResetTrackEffectStates(-1);
  ASSERT_TRUE(ApplyReverse(1, dry.data(), zero.data(), 0, frames, kTimeTicks, 0, 0));
  EXPECT_EQ(dry, in);

  // The weight follows the curve tick by tick, also where a segment spans the change: a whole-bar
  // segment dry for the first half and wet for the second gives the input, then the reversal.
  e.Delay = 0;
  std::vector<float> half = Flat(0);
  for (int t = 192; t < kTimeTicks; ++t) half[t] = 127;
  std::vector<float> whole(frames * 2);
  for (int k = 0; k < frames; ++k)
    for (int c = 0; c < 2; ++c) whole[2 * k + c] = in[2 * (frames - 1 - k) + c];
  std::vector<float> split = in;
  ResetTrackEffectStates(-1);
  ASSERT_TRUE(ApplyReverse(1, split.data(), half.data(), 0, frames, kTimeTicks, 0, 0));
  const int wetFrom = 192 * (frames / kTimeTicks);  // the first frame of tick 192's chunk
  EXPECT_TRUE(std::equal(split.begin(), split.begin() + 2 * wetFrom, in.begin()));
  EXPECT_GT(BestCorrelation(split, whole, wetFrom + 300, frames - 1200), 0.999);
}

// Reverse works in place: it asks for no memory, so it runs on the Mixer thread even when every
// allocation would fail.
// Without a buffer before it, a "Reverse" whose first two frames are loud (above 1000 either
// side) starts from a dry sound and fades its wet in; a quiet start is wet at once.
TEST_F(TimeKernelTest, ReverseOfALoudStartFadesItsWetIn) {
  EffectTrack(1, "Reverse", EffectReverse).Delay = 32;
  const int frames = static_cast<int>(SamplesPerBar(0));
  struct Case {
    float frame0, frame1;
    bool loud;
  } cases[] = {{2000, 2000, true}, {900, 2000, true}, {900, 900, false}, {-1500, 0, true}};
  for (const Case& c : cases) {
    ResetTrackEffectStates(-1);
    std::vector<float> b(frames * 2, 2000.0f);
    b[0] = b[1] = c.frame0;
    b[2] = b[3] = c.frame1;
    std::vector<float> curve = Flat(127);
    ASSERT_TRUE(ApplyReverse(1, b.data(), curve.data(), 0, frames, kTimeTicks, 0, 0));
    // Frame 0 of a reversed segment is faded out, so what is left there is the dry part.
    EXPECT_NEAR(b[0], c.loud ? c.frame0 * 199 / 200 : 0, 0.01) << c.frame0 << ", " << c.frame1;
  }
}

TEST_F(TimeKernelTest, ReverseNeedsNoMemory) {
  TrackRecord& e = EffectTrack(1, "Reverse", EffectReverse);
  e.Delay = 32;
  const int frames = static_cast<int>(SamplesPerBar(0));
  std::vector<float> b = Tone(frames, 441), in = b;
  std::vector<float> curve = Flat(127);
  static int requests;
  requests = 0;
  SetHeapFailureHook([](int, size_t) { ++requests; return true; });
  bool ok = ApplyReverse(1, b.data(), curve.data(), 0, frames, kTimeTicks, 0, 0);
  SetHeapFailureHook(nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(requests, 0);
  EXPECT_NE(b, in);
}

TEST_F(TimeKernelTest, PitchShiftAt64IsTheIdentityAndAnOctaveDoublesTheFrequency) {
  TrackRecord& e = EffectTrack(1, "Pitch Shift", EffectPitchShift);
  e.Pitch = 12;
  e.Delay = 32;  // beats
  const int frames = static_cast<int>(SamplesPerBar(0));
  const int beat = frames / 4;
  std::vector<float> in = Tone(frames, 441);
  std::vector<float> b = in;
  std::vector<float> centre = Flat(64);
  ASSERT_TRUE(ApplyPitchShift(1, b.data(), centre.data(), 0, frames, kTimeTicks, 0, 0));
  EXPECT_EQ(b, in);
  std::vector<float> up = Flat(127);
  ASSERT_TRUE(ApplyPitchShift(1, b.data(), up.data(), 1, frames, kTimeTicks, 0, 0));
  for (int s = 0; s < 4; ++s) {
    int from = s * beat + 300, to = s * beat + beat / 2 - 300;
    int periodsIn = Crossings(in, from, to), periodsOut = Crossings(b, from, to);
    EXPECT_NEAR(periodsOut, 2 * periodsIn, 2) << "beat " << s;
    // Each tick's source step overlaps by one frame, so the octave runs a little past half.
    EXPECT_NEAR(Rms(b, s * beat + beat / 2 + 200, (s + 1) * beat), 0, 0.001) << "silence after, beat " << s;
  }
}

// With stretch set a changed segment keeps its length: an octave up fills the whole beat at twice
// the frequency, an octave down fills it at half, where without stretch the one leaves silence
// and the other is cut.
TEST_F(TimeKernelTest, PitchShiftWithStretchKeepsEachSegmentFull) {
  TrackRecord& e = EffectTrack(1, "Pitch Shift", EffectPitchShift);
  e.Pitch = 12;
  e.Delay = 32;  // beats
  e.TimeStretch = 1;
  const int frames = static_cast<int>(SamplesPerBar(0));
  const int beat = frames / 4;
  const std::vector<float> in = Tone(frames, 441);
  struct Case {
    float value;
    double factor;
  } cases[] = {{127, 2.0}, {0, 0.5}};
  for (const Case& c : cases) {
    std::vector<float> b = in;
    std::vector<float> curve = Flat(c.value);
    ASSERT_TRUE(ApplyPitchShift(1, b.data(), curve.data(), 0, frames, kTimeTicks, 0, 0));
    for (int s = 0; s < 4; ++s) {
      // The middle of the beat, away from the fades and the grains' joins at its ends.
      int from = s * beat + beat / 8, to = s * beat + beat * 7 / 8;
      double periodsIn = Crossings(in, from, to), periodsOut = Crossings(b, from, to);
      EXPECT_NEAR(periodsOut / periodsIn, c.factor, 0.1 * c.factor) << "value " << c.value << " beat " << s;
      EXPECT_GT(Rms(b, s * beat + beat * 3 / 4, s * beat + beat * 7 / 8), 0.3 * Rms(in, 0, frames))
          << "value " << c.value << " beat " << s << " is not full";
    }
  }
}

TEST_F(TimeKernelTest, HugePitchRangesAreHeldAndStaySafe) {
  TrackRecord& e = EffectTrack(1, "Pitch Shift", EffectPitchShift);
  const int frames = 8820;
  for (float value : {0.0f, 127.0f}) {
    std::vector<float> curve = Flat(value);
    e.Pitch = 30000;  // a damaged song
    std::vector<float> b = Tone(frames, 441);
    ASSERT_TRUE(ApplyPitchShift(1, b.data(), curve.data(), 0, frames, kTimeTicks, 0, 0));
    for (float v : b) ASSERT_TRUE(std::isfinite(v));
    // It plays as the largest range there is: four octaves either way.
    e.Pitch = MaxPitchShiftRange;
    std::vector<float> held = Tone(frames, 441);
    ResetTrackEffectStates(-1);
    ASSERT_TRUE(ApplyPitchShift(1, held.data(), curve.data(), 0, frames, kTimeTicks, 0, 0));
    EXPECT_EQ(b, held) << "value " << value;
    EXPECT_GT(Rms(b, 300, frames / 4), 100) << "value " << value;
    ResetTrackEffectStates(-1);
  }
}

// The pitch shift works in the area made before playback: with it the kernel asks for no
// memory, for either setting of the stretch and a range up to the one prepared; a buffer the
// area does not fit gets a block of its own.
TEST_F(TimeKernelTest, PitchShiftInThePreparedAreaNeedsNoMemory) {
  TrackRecord& e = EffectTrack(1, "Pitch Shift", EffectPitchShift);
  e.Delay = 32;
  const int frames = static_cast<int>(SamplesPerBar(0));
  std::vector<float> curve = Flat(20);
  static int requests;
  const auto shift = [&](int range, int stretch, std::vector<float>* b) {
    e.Pitch = static_cast<int16_t>(range);
    e.TimeStretch = static_cast<int16_t>(stretch);
    *b = Tone(frames, 441);
    ResetTrackEffectStates(-1);
    requests = 0;
    SetHeapFailureHook([](int, size_t) { ++requests; return true; });
    const bool ok = ApplyPitchShift(1, b->data(), curve.data(), 0, frames, kTimeTicks, 0, 0);
    SetHeapFailureHook(nullptr);
    return ok;
  };
  // What the kernel gives with a block of its own, for each case.
  std::vector<float> plain[2], b;
  for (int stretch = 0; stretch < 2; ++stretch) {
    e.Pitch = 12;
    e.TimeStretch = static_cast<int16_t>(stretch);
    plain[stretch] = Tone(frames, 441);
    ResetTrackEffectStates(-1);
    ASSERT_TRUE(ApplyPitchShift(1, plain[stretch].data(), curve.data(), 0, frames, kTimeTicks, 0, 0));
  }
  ASSERT_TRUE(PreparePitchShiftWork(frames, 12));
  for (int stretch = 0; stretch < 2; ++stretch) {
    SCOPED_TRACE(stretch);
    EXPECT_TRUE(shift(12, stretch, &b));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(b, plain[stretch]);
  }
  // A range raised well past the prepared one needs more than the area holds.
  EXPECT_FALSE(shift(MaxPitchShiftRange, 0, &b));
  EXPECT_EQ(requests, 1);
  FreePitchShiftWork();
  EXPECT_FALSE(shift(12, 0, &b));
  EXPECT_EQ(requests, 1);
  ResetTrackEffectStates(-1);
}

TEST_F(TimeKernelTest, TimeKernelsGiveUpOnAbort) {
  TrackRecord& e = EffectTrack(1, "Echo", EffectEcho);
  e.TrackParameter = 1;
  e.TimingOffset = 10;
  std::vector<float> b = Tone(8820, 441);
  std::vector<float> curve = Flat(64);
  MixAbortRequested.store(1);
  EXPECT_FALSE(ApplyDelayEffect(1, b.data(), curve.data(), 0, 1, 8820, kTimeTicks, 0, 0));
  EXPECT_FALSE(ApplyReverse(1, b.data(), curve.data(), 0, 8820, kTimeTicks, 0, 0));
  EXPECT_FALSE(ApplyPitchShift(1, b.data(), curve.data(), 0, 8820, kTimeTicks, 0, 0));
  MixAbortRequested.store(0);
}

}  // namespace
}  // namespace effect_test
