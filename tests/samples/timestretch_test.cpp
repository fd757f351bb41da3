// The time-stretch: grain sizes and cross-fades from the track's settings, the window form that
// must equal the whole stretch over its window (with and without a pitch shift), tiny inputs that
// must end, the pitch and length of stretched tones, the track gains, and the length display and
// bar-length code of a track's sound.
#include "samples/timestretch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "browser/track_length.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "samples/sample_cache.h"
#include "samples/sample_convert.h"
#include "samples/track_settings.h"
#include "tests/support/song_fixture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Tone(int32_t frames, double hz, double rate, double level = 10000) {
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<float>(level * std::sin(2 * kPi * hz * i / rate));
    v[2 * i + 1] = static_cast<float>(level * std::sin(2 * kPi * hz * i / rate + 1.0));
  }
  return v;
}

// Frames with a value of their own everywhere (a ramp on the left, its negation on the right).
std::vector<float> Ramp(int32_t frames) {
  std::vector<float> v(2 * static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<float>(i % 30000);
    v[2 * i + 1] = -static_cast<float>((i * 7) % 30000);
  }
  return v;
}

// The frequency of the cycles most of a sound is made of: the median length of the cycles between
// upward zero crossings (found to a fraction of a frame) on the left channel. A grain stretch is
// made of pieces of the original waveform, so this is the pitch the pieces carry; the joins, a
// few cycles out of hundreds, do not move the median.
double DominantFrequency(const float* frames, int32_t count, double rate) {
  std::vector<double> crossings, cycles;
  for (int32_t i = 1; i < count; ++i) {
    const double a = frames[2 * (i - 1)], b = frames[2 * i];
    if (a < 0 && b >= 0) crossings.push_back(i - 1 + a / (a - b));
  }
  for (size_t k = 1; k < crossings.size(); ++k) cycles.push_back(crossings[k] - crossings[k - 1]);
  if (cycles.empty()) return 0;
  std::nth_element(cycles.begin(), cycles.begin() + cycles.size() / 2, cycles.end());
  return rate / cycles[cycles.size() / 2];
}

class StretchTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SongSettings.SongTempo = 12000;  // 44100 frames a bar at 44.1 kHz
    MakeTrack(0, 0, "loop.wav");
  }
};

TEST_F(StretchTest, GrainsFromTheBarAndTheRatio) {
  struct Case {
    int32_t input, output;
    int64_t bar;
    int slices;
    int32_t grain;
  } cases[] = {
      {39690, 44100, 44100, 16, 2480},  // r = 0.9
      {33075, 44100, 44100, 16, 1033},  // r = 0.75 is halved to 0.375
      {40000, 44100, 44100, 16, 2499},  // r held in single precision
      {350000, 1000000, 1000000, 16, 5468},  // 0.35 halved twice: 0.0875
      {600000, 1000000, 1000000, 16, 18750},  // 0.6 halved once: 0.3
      {88200, 44100, 44100, 16, 2756},  // shortening: a slice of the bar
      {3000, 1000, 44100, 4, 1500},     // at most half the input
      {3, 100000, 44100, 16, 1},        // tiny input: still a grain
      {1, 100000, 44100, 16, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TimestretchGrain(c.input, c.output, c.bar, c.slices), c.grain) << c.input << " -> " << c.output;
}

TEST_F(StretchTest, CrossFadesFollowTheFadeSetting) {
  EXPECT_EQ(TimestretchCrossFade(2480, 2), 1240);  // Default: half a grain
  EXPECT_EQ(TimestretchCrossFade(2500, 1), 2400);  // Long
  EXPECT_EQ(TimestretchCrossFade(2500, 16), 156);  // Shortest
  for (int v : {1, 2, 4, 16}) EXPECT_EQ(TimestretchCrossFade(80, v), 80) << v;  // short grains blend whole
}

TEST_F(StretchTest, SettingsMapStoredIndexesToLevels) {
  struct Case {
    int rhythm, fade, slices, divisor;
  } cases[] = {{0, 0, 16, 2}, {1, 1, 64, 16}, {2, 2, 32, 4}, {3, 3, 8, 1}, {4, 0, 4, 2}, {9, 9, 16, 2}};
  for (const Case& c : cases) {
    Track(0).Rhythm = static_cast<int16_t>(c.rhythm);
    Track(0).FadeTime = static_cast<int16_t>(c.fade);
    int slices = 0, divisor = 0;
    GetTimestretchParams(0, &slices, &divisor);
    EXPECT_EQ(slices, c.slices) << c.rhythm;
    EXPECT_EQ(divisor, c.divisor) << c.fade;
  }
  // The preview takes its own pair.
  PreviewRhythmSetting = 1;
  PreviewFadeSetting = 3;
  int slices = 0, divisor = 0;
  GetTimestretchParams(PreviewTrackBit, &slices, &divisor);
  EXPECT_EQ(slices, 64);
  EXPECT_EQ(divisor, 1);
  PreviewRhythmSetting = PreviewFadeSetting = 0;
}

// The window form gives, over every window, exactly what the whole stretch gives there.
TEST_F(StretchTest, WindowsEqualTheWholeStretch) {
  struct Case {
    int32_t frames;  // N
    int32_t input;   // I (pitch 0)
    float pitch;
  } cases[] = {
      {44100, 39690, 0.0f}, {44100, 60000, 0.0f}, {44100, 20000, 0.0f},
      {44100, 0, 3.0f},     {44100, 0, -5.0f},    {30000, 0, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.frames << " I " << c.input << " pitch " << c.pitch);
    const int32_t sourceFrames = c.pitch == 0.0f ? c.input : c.frames;
    const std::vector<float> source = Ramp(sourceFrames);
    std::vector<float> whole(2 * static_cast<size_t>(c.frames), 0.0f);
    int32_t in = c.input;
    ASSERT_EQ(TimestretchFrames(0, source.data(), c.frames, whole.data(), c.pitch, &in, 0, c.frames), 1);
    EXPECT_EQ(in, c.frames);
    // Windows that start inside a grain, inside a cross-fade, at 0, and run to the end.
    const int32_t windows[][2] = {{0, 2756}, {1000, 3000}, {2000, 2600}, {5513, 8269},
                                  {17000, 19500}, {c.frames - 2756, c.frames}};
    for (const auto& w : windows) {
      std::vector<float> part(2 * static_cast<size_t>(c.frames), 12345.0f);
      int32_t n = c.input;
      ASSERT_EQ(TimestretchFrames(0, source.data(), c.frames, part.data(), c.pitch, &n, w[0], w[1]), 1);
      int bad = 0;
      for (int32_t i = 2 * w[0]; i < 2 * w[1]; ++i) bad += part[i] != whole[i] ? 1 : 0;
      EXPECT_EQ(bad, 0) << "window " << w[0] << ".." << w[1];
    }
  }
}

// The grain layout, read off a ramp (each source frame's left value is its index): which source
// frames each output frame is made of, and with what weights. Grains of 150 frames.
TEST_F(StretchTest, GrainsAreLaidOutAsCopiesJumpsRepeatsAndJoins) {
  struct Frame {
    int32_t out;
    double left;
  };
  struct Case {
    const char* what;
    int32_t input, output;
    int fade;
    std::vector<Frame> frames;
  } cases[] = {
      // Shortening 3000 to 1400: the fade is 50 (150 - 100), the jump trunc((3000 / 1400 - 1) x 150)
      // = 171. A piece copies 100 frames, then blends the source on with the source 171 further.
      {"shortening",
       3000,
       1400,
       1,
       {{0, 0},
        {99, 99},
        {100, (100 * 49 + 271 * 1) / 50.0},  // weights 49/50 and 1/50
        {124, (124 * 25 + 295 * 25) / 50.0},
        {149, 320},   // the far source alone
        {150, 321},   // the next piece goes on after the far frames: 150 + 171
        {300, 642},
        // The last piece takes the 200 frames left (at most 150 + 50), fades over 100 and jumps
        // 3000 - (2568 + 100) - 100 = 232, so that its blend ends on the input's last frame.
        {1200, 2568},
        {1299, 2667},
        {1300, (2668 * 99 + 2900 * 1) / 100.0},
        {1399, 2999}}},
      // Lengthening 1000 to 1500: E = trunc(0.5 x 150) = 75, so each pass is a segment of 150
      // and one of 75, and goes back 75 after the first. A segment's last X frames fade out (50
      // of 150, all 75 of 75), and as many frames before the next one's start fade in over them.
      {"lengthening",
       1000,
       1500,
       1,
       {{0, 0},
        {99, 99},
        {100, (100 * 49 + 25 * 1) / 50.0},
        {149, 74},
        {150, 75},    // the 75-frame segment from 150 - 75; no tail after it in the first pass
        {224, 149},
        {225, 150},   // the second pass goes on from 150, with nothing to overlap
        {325, (250 * 49 + 175 * 1) / 50.0},
        {375, 225},
        {400, 250},   // a tail and the lead-in of the same frames add up to the frames
        {449, 299},
        // The last segment would read past the input's end (900..1049) and is moved back to end
        // there (850..999); the lead-in over the last tail comes from before its new start.
        {1275, (825 * 74 + 775 * 1) / 75.0},
        {1300, (850 * 49 + 800 * 26) / 75.0},
        {1349, 849},
        {1350, 850},
        {1499, 999}}},
      // The same with the default fade: 150 frames all blend, and the first segment ends less than
      // E + 150 frames from the input's start, so instead of a tail the next segment opens with a
      // blend from the first one's continuation (from 150) into its own frames (from 75).
      {"blend near the start",
       1000,
       1500,
       2,
       {{0, 0},
        {149, 149},
        {150, (150 * 74 + 75 * 1) / 75.0},
        {187, (187 * 37 + 112 * 38) / 75.0},
        {224, 149},
        {225, (150 * 149 + 75 * 1) / 150.0},  // from there on tails and lead-ins: a tail of 150
        {374, 224}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> source = Ramp(c.input);
    std::vector<float> out(2 * static_cast<size_t>(c.output), -1.0f);
    StretchFramesFloat(source.data(), c.input, out.data(), c.output, 150, c.fade);
    for (const Frame& f : c.frames) EXPECT_NEAR(out[2 * f.out], f.left, 0.01) << "frame " << f.out;
  }
}

TEST_F(StretchTest, TinyInputsEndAndLeaveSilenceAfterWhatThereIs) {
  const std::vector<float> one = {500.0f, -500.0f};
  std::vector<float> out(2 * 100000, 7.0f);
  int32_t in = 1;
  ASSERT_EQ(TimestretchFrames(0, one.data(), 100000, out.data(), 0.0f, &in, 0, 100000), 1);
  EXPECT_EQ(out[0], 500.0f);
  EXPECT_EQ(out[1], -500.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[2 * 99999 + 1], 0.0f);
  in = 0;
  ASSERT_EQ(TimestretchFrames(0, one.data(), 100000, out.data(), 0.0f, &in, 0, 100000), 1);
  EXPECT_EQ(out[0], 0.0f);
  // Three frames stretched to 100,000: a grain of one frame, repeated, and it ends.
  const std::vector<float> three = {1, 1, 2, 2, 3, 3};
  in = 3;
  ASSERT_EQ(TimestretchFrames(0, three.data(), 100000, out.data(), 0.0f, &in, 0, 100000), 1);
  for (int32_t i = 0; i < 100000; i += 997) {
    EXPECT_GE(out[2 * i], 0.0f) << i;
    EXPECT_LE(out[2 * i], 3.0f) << i;
  }
  // A grain of 0 asked for directly is made 1.
  StretchFramesFloat(three.data(), 3, out.data(), 50, 0, 2);
  EXPECT_LE(out[2 * 49], 3.0f);
}

// Stretched tones keep their pitch and take exactly the length asked (within a grain).
TEST_F(StretchTest, AStretchedToneKeepsItsPitchAndTakesTheLengthAsked) {
  const double rate = 44100;
  const std::vector<float> loop = Tone(88200, 440, rate);
  for (double ratio : {1.25, 0.8}) {
    SCOPED_TRACE(ratio);
    const int32_t N = static_cast<int32_t>(88200 * ratio);
    std::vector<float> out(2 * static_cast<size_t>(N), 0.0f);
    int32_t in = 88200;
    ASSERT_EQ(TimestretchFrames(0, loop.data(), N, out.data(), 0.0f, &in, 0, N), 1);
    EXPECT_NEAR(DominantFrequency(out.data() + 2 * 10000, 16384, rate), 440.0, 1.0);
    // The sound fills the length asked: sound runs to within a grain of its end.
    const int32_t grain = TimestretchGrain(88200, N, 44100, 16);
    double tailEnergy = 0;
    for (int32_t i = N - grain; i < N; ++i) tailEnergy += std::fabs(out[2 * i]);
    EXPECT_GT(tailEnergy / grain, 1000.0);
  }
  // A pitch shift of 5 semitones keeps the length and moves the tone.
  const int32_t N = 88200;
  const std::vector<float> bar = Tone(N, 440, rate);
  std::vector<float> out(2 * static_cast<size_t>(N), 0.0f);
  int32_t in = N;
  ASSERT_EQ(TimestretchFrames(0, bar.data(), N, out.data(), 5.0f, &in, 0, N), 1);
  EXPECT_NEAR(DominantFrequency(out.data() + 2 * 8000, 32768, rate), 440 * std::pow(2.0, 5 / 12.0), 1.0);
  double tail = 0;
  for (int32_t i = N - 3000; i < N - 200; ++i) tail += std::fabs(out[2 * i]);
  EXPECT_GT(tail / 2800, 1000.0);
}

TEST_F(StretchTest, GainsByTrackSettings) {
  struct Case {
    int volume, pan, kind, mode;
    float left, right;
  } cases[] = {
      {127, 0, 0, 0, 1.0f, 1.0f},
      {127, 127, 0, 0, 1.0f / 128, 255.0f / 128},
      {127, 127, 0, 1, 1.0f / 128, 1.0f},  // above 1 only in mode 0
      {127, -128, 0, 0, 2.0f, 0.0f},
      {64, 0, 0, 0, GainToLevel(64) / 128, GainToLevel(64) / 128},  // sample tracks: the level law
      {64, 0, 2, 0, 0.5f, 0.5f},                                    // other kinds: the byte
  };
  for (const Case& c : cases) {
    TrackRecord& r = Track(0);
    r.Volume = static_cast<uint8_t>(c.volume);
    r.Pan = static_cast<int8_t>(c.pan);
    r.Kind = static_cast<uint8_t>(c.kind);
    float l = -1, rt = -1;
    GetTrackGains(0, &l, &rt, c.mode);
    EXPECT_FLOAT_EQ(l, c.left) << c.volume << " " << c.pan << " " << c.kind << " " << c.mode;
    EXPECT_FLOAT_EQ(rt, c.right) << c.volume << " " << c.pan << " " << c.kind << " " << c.mode;
  }
  // A section above with a name scales and pans its tracks; the master volume counts in mode 2.
  MakeTrack(1, 0, "hat.wav");
  MakeTrack(0, 4, "Drums").Volume = 64;
  Track(0).Pan = 0;
  Track(1).Volume = 127;
  Track(1).Pan = 0;
  float l = 0, r = 0;
  GetTrackGains(1, &l, &r, 0);
  EXPECT_FLOAT_EQ(l, 0.5f);
  SongSettings.MasterVolume = 128;
  GetTrackGains(1, &l, &r, 2);
  EXPECT_FLOAT_EQ(l, 0.25f);
  // The preview: its volume and the master.
  MainVolume = 64;
  GetTrackGains(-1, &l, &r, 0);
  EXPECT_FLOAT_EQ(l, 0.5f);
  EXPECT_FLOAT_EQ(r, 0.5f);
}

TEST_F(StretchTest, LengthDisplayAndBarLengthCode) {
  TrackRecord& r = Track(0);
  r.LengthFactor = 0.25f;  // 0.25 thousandths of a bar per hundredth of a BPM: 3000 at 120 BPM
  r.SampleTempo = 0;
  r.Steps = 33;
  UpdateTrackLength(0);
  EXPECT_EQ(r.SoundLength, 3000);
  SetTrackBarLength(0);
  EXPECT_EQ(r.Steps, 35);  // three bars
  struct Case {
    int length, steps, expected;
  } cases[] = {{2500, 33, 35}, {1000, 40, 33}, {1001, 33, 34}, {999, 33, 33}, {5000, 16, 16}};
  for (const Case& c : cases) {
    r.LengthFactor = static_cast<float>(c.length) / 12000.0f;
    r.Steps = static_cast<uint16_t>(c.steps);
    UpdateTrackLength(0);
    ASSERT_EQ(r.SoundLength, c.length);
    SetTrackBarLength(0);
    EXPECT_EQ(r.Steps, c.expected) << c.length << " " << c.steps;
  }
}


// The preview's 16-bit form: one copy per marked key, each stretched to the target and pitched by
// its key; without the key flag the copies are stretched as they are.
TEST_F(StretchTest, SixteenBitSegmentsGetOneStretchedCopyPerKey) {
  const double rate = 44100;
  const int32_t L = 30000, N = 40000;
  const std::vector<float> tone = Tone(L, 300, rate);
  void* block = HeapAllocZero(PlaybackHeap, static_cast<size_t>(L) * 4);
  ASSERT_NE(block, nullptr);
  int16_t* values = static_cast<int16_t*>(block);
  for (int32_t i = 0; i < 2 * L; ++i) values[i] = static_cast<int16_t>(tone[i]);
  SampleSegment segment{block, L, L * 4, 1, 0, L};
  uint8_t keys[73] = {};
  keys[36] = keys[48] = 1;
  ASSERT_EQ(TimestretchSegment16(0, &segment, N, 1, 0, keys), 1);
  ASSERT_EQ(segment.Length, N);
  ASSERT_EQ(segment.AllocatedBytes, 2 * N * 4);
  const int16_t* out = static_cast<const int16_t*>(segment.Buffer);
  std::vector<float> copy(2 * static_cast<size_t>(N));
  for (int k = 0; k < 2; ++k) {
    for (int32_t i = 0; i < 2 * N; ++i) copy[i] = out[2 * static_cast<size_t>(N) * k + i];
    EXPECT_NEAR(DominantFrequency(copy.data() + 4000, 16384, rate), 300.0 * (k + 1), 2.0 * (k + 1)) << k;
    double tail = 0;
    for (int32_t i = N - 2000; i < N - 100; ++i) tail += std::fabs(copy[2 * i]);
    EXPECT_GT(tail / 1900, 1000.0) << k;
  }
  HeapFreeNull(PlaybackHeap, &segment.Buffer);
  // Below 1/64 of a bar without the key flag: left as it is.
  void* small = HeapAllocZero(PlaybackHeap, 400 * 4);
  SampleSegment tiny{small, 400, 1600, 1, 0, 400};
  ASSERT_EQ(TimestretchSegment16(0, &tiny, 600, 0, 1, nullptr), 1);
  EXPECT_EQ(tiny.Buffer, small);
  EXPECT_EQ(tiny.Length, 400);
  HeapFreeNull(PlaybackHeap, &tiny.Buffer);
}
// The cache's form: with the key flag each marked key gets its own stretched copy, in key order,
// pitched from the whole sound by its distance from key 36 (a key below needs the longest
// scratch); without it each copy of the slot is stretched from its own frames.
TEST_F(StretchTest, CacheSegmentsGetACopyPerKeyOrEachCopyStretched) {
  const double rate = 44100;
  const int32_t L = 30000, N = 40000;
  auto fill = [&](SampleCacheSlot& slot, std::initializer_list<double> tones) {
    slot.Segment = SampleSegment{nullptr, L, 0, 1, 0, L};
    const size_t floats = 2 * static_cast<size_t>(L) * tones.size();
    slot.Segment.Buffer = AllocateSampleMemory(floats * sizeof(float));
    EXPECT_NE(slot.Segment.Buffer, nullptr);
    float* at = static_cast<float*>(slot.Segment.Buffer);
    for (double hz : tones) {
      // Swelling from a fifth of its level at the start to the whole at the end.
      std::vector<float> tone = Tone(L, hz, rate);
      for (int32_t i = 0; i < 2 * L; ++i) tone[i] *= 0.2f + 0.8f * static_cast<float>(i / 2) / L;
      std::copy(tone.begin(), tone.end(), at);
      at += tone.size();
    }
  };
  auto checkCopy = [&](const SampleCacheSlot& slot, int k, double hz) {
    const float* copy = static_cast<const float*>(slot.Segment.Buffer) + 2 * static_cast<size_t>(N) * k;
    EXPECT_NEAR(DominantFrequency(copy + 8000, 16384, rate), hz, hz / 150) << "copy " << k;
    // Its end is the sound's end, at the level there: a sine of 10000 averages 6366, the blends of
    // the joins take some of it; the middle of the sound averages about 3800.
    double tail = 0;
    for (int32_t i = N - 2000; i < N - 100; ++i) tail += std::fabs(copy[2 * i]);
    EXPECT_GT(tail / 1900, 4400.0) << "copy " << k << " ends as the sound ends";
  };
  SampleCacheSlot keyed;
  fill(keyed, {300});
  uint8_t keys[73] = {};
  keys[24] = keys[36] = keys[43] = 1;
  ASSERT_EQ(TimestretchSegment(0, &keyed, N, 1, 0, keys), 1);
  EXPECT_EQ(keyed.Segment.Length, N);
  EXPECT_EQ(keyed.Segment.AllocatedBytes, 3 * N * 8);
  checkCopy(keyed, 0, 150);
  checkCopy(keyed, 1, 300);
  checkCopy(keyed, 2, 300 * std::pow(2.0, 7 / 12.0));
  HeapFreeNull(SampleHeap, &keyed.Segment.Buffer);

  SampleCacheSlot copies;
  fill(copies, {300, 500});
  ASSERT_EQ(TimestretchSegment(0, &copies, N, 0, 2, nullptr), 1);
  EXPECT_EQ(copies.Segment.AllocatedBytes, 2 * N * 8);
  checkCopy(copies, 0, 300);
  checkCopy(copies, 1, 500);
  HeapFreeNull(SampleHeap, &copies.Segment.Buffer);
}
}  // namespace
