/*
 * Checks the sample conversion routines on small buffers whose results can be worked out by hand:
 * file values to and from a 16-bit float scale, mixing into an output format, resampling, fades,
 * treatments and the volume law. Nearly all the tests are independent and hold their own buffers,
 * since many of the routines work in place. Stereo data is interleaved, so frame i sits at 2 * i
 * and 2 * i + 1; some calls count frames and others single values, and a buffer must be sized to
 * match. Buffers are often filled with a marker value first, so that a place left unwritten or
 * wrongly written shows up.
 */
#include "samples/sample_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One file value and the two readings it must give: scale16 keeps fractions and may pass full
// scale, while truncated is held to the int16_t range.
struct DepthCase {
  const char* name;
  int bits;
  // WAV format tag: 1 is integer PCM, 3 is IEEE float. It separates the two readings of 32-bit
  // data.
  int tag;
  std::vector<uint8_t> bytes;  // one file value
  float scale16;               // PcmValueToScale16
  int16_t truncated;           // PcmValueTo16
};

TEST(SampleConvert, FileValuesToSixteenBitScale) {
  const float f = 0.25f;
  uint8_t fb[4];
  std::memcpy(fb, &f, 4);
  const float big = 3.0f;
  uint8_t bb[4];
  std::memcpy(bb, &big, 4);
  const DepthCase cases[] = {
      {"8-bit centre", 8, 1, {128}, 0.0f, 0},
      {"8-bit low", 8, 1, {0}, -32768.0f, -32768},
      {"8-bit high", 8, 1, {255}, 32512.0f, 32512},
      {"16-bit", 16, 1, {0x34, 0x12}, 4660.0f, 4660},
      {"16-bit negative", 16, 1, {0xFF, 0xFF}, -1.0f, -1},
      // 24-bit: the low byte is a fraction; the 16-bit reading keeps only the upper two bytes.
      {"24-bit", 24, 1, {0x80, 0x34, 0x12}, 4660.5f, 4660},
      {"24-bit negative", 24, 1, {0x80, 0xFB, 0xFF}, -4.5f, -5},
      {"32-bit", 32, 1, {0x00, 0x80, 0x34, 0x12}, 4660.5f, 4660},
      {"32-bit negative", 32, 1, {0x00, 0x80, 0xFB, 0xFF}, -4.5f, -4},
      {"float", 32, 3, {fb[0], fb[1], fb[2], fb[3]}, 8192.0f, 8192},
      {"float beyond full scale", 32, 3, {bb[0], bb[1], bb[2], bb[3]}, 98304.0f, 32767},
      {"12-bit unsupported", 12, 1, {1, 2}, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(PcmValueToScale16(c.bytes.data(), c.bits, c.tag), c.scale16);
    EXPECT_EQ(PcmValueTo16(c.bytes.data(), c.bits, c.tag), c.truncated);
  }
}

// Integer depths cut the fraction rather than round it. In 8 bits 1000.75 / 256 + 128 = 131.9 is
// stored as 131; in 16 bits -1000.75 becomes -1000 and -0.5 becomes 0. The deeper formats have
// room for the fraction: 1000.75 * 256 is 0x03E8C0, stored low byte first.
TEST(SampleConvert, FloatToPcmEveryDepth) {
  const float values[4] = {1000.75f, -1000.75f, 32767.0f, -0.5f};
  struct {
    int bits;
    int float_flag;
    std::vector<uint8_t> expected;
  } cases[] = {
      // 8-bit: x / 256 + 128, truncated.
      {8, 0, {131, 124, 255, 127}},
      {16, 0, {0xE8, 0x03, 0x18, 0xFC, 0xFF, 0x7F, 0x00, 0x00}},
      // 24-bit: x x 256 as three bytes.
      {24, 0, {0xC0, 0xE8, 0x03, 0x40, 0x17, 0xFC, 0x00, 0xFF, 0x7F, 0x80, 0xFF, 0xFF}},
      // 32-bit: x x 65536.
      {32, 0, {0x00, 0xC0, 0xE8, 0x03, 0x00, 0x40, 0x17, 0xFC, 0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    // Sized to the exact output and filled with 0xAA, so a byte the conversion skips fails the
    // comparison.
    std::vector<uint8_t> out(c.expected.size(), 0xAA);
    // The count is in stereo frames: 2 frames are the 4 values.
    ConvertFloatToPcm(values, out.data(), 2, c.bits, c.float_flag);
    EXPECT_EQ(out, c.expected);
  }
  float back[4];
  // With the float flag set, 32-bit output is scaled by 1 / 32768 and keeps its fraction.
  ConvertFloatToPcm(values, back, 2, 32, 1);
  EXPECT_FLOAT_EQ(back[0], 1000.75f / 32768.0f);
  EXPECT_FLOAT_EQ(back[3], -0.5f / 32768.0f);
}

// The values are multiples of 256 because 8-bit data has no finer step: -256 is stored as 127 and
// read back as (127 - 128) * 256.
TEST(SampleConvert, RoundTripThroughEveryDepth) {
  // Values a depth can hold exactly survive the way out and back in.
  const float values[4] = {-32768.0f, -256.0f, 512.0f, 32512.0f};
  const int depths[][2] = {{8, 1}, {16, 1}, {24, 1}, {32, 1}, {32, 3}};
  for (const auto& d : depths) {
    // Bits and tag together name the case, since two of them are 32-bit: 321 is integer, 323 is
    // float.
    SCOPED_TRACE(d[0] * 10 + d[1]);
    uint8_t raw[16];
    ConvertFloatToPcm(values, raw, 2, d[0], d[1] == 3);
    float back[4];
    // This direction counts single values (4), while ConvertFloatToPcm above counts stereo frames
    // (2). Mixing up the two would convert half the data or overrun the buffer.
    ConvertPcmToFloat(raw, back, 4, d[0], d[1]);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(back[i], values[i]) << i;
  }
}

// The sum is made in 16-bit scale whatever the output format, and the return value is 1 when a
// value had to be clamped. In the first block 10000 + 30000 = 40000 is held to 32767 and reported.
TEST(SampleConvert, MixIntoEveryOutputFormatClampsAndReports) {
  const int16_t voice[2] = {30000, -100};
  {
    int16_t out[2] = {10000, 50};
    EXPECT_EQ(MixPcmIntoBuffer(voice, out, 1, 16, 0, 0), 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -50);
  }
  {
    uint8_t out[2] = {128, 130};  // 0 and 512 in 16-bit scale
    // 512 - 100 = 412 is stored as 128 + 1, so the remainder below one 8-bit step is lost. Nothing
    // clamps, hence 0.
    EXPECT_EQ(MixPcmIntoBuffer(voice, out, 1, 8, 0, 0), 0);
    EXPECT_EQ(out[0], 128 + 30000 / 256);
    EXPECT_EQ(out[1], 128 + 412 / 256);
  }
  {
    uint8_t out[6] = {0x55, 0x10, 0x00, 0x55, 0x00, 0x80};  // 16 and -32768
    // The low byte 0x55 of each old value is dropped before mixing and written back as 0. The
    // lower clamp is -32767, not -32768: -32768 - 100 ends as 0x8001 in the upper two bytes.
    EXPECT_EQ(MixPcmIntoBuffer(voice, out, 1, 24, 0, 0), 1);
    const uint8_t expected[6] = {0x00, 0x40, 0x75, 0x00, 0x01, 0x80};  // 30016 and -32767
    EXPECT_EQ(std::memcmp(out, expected, 6), 0);
  }
  {
    int32_t out[2] = {100 * 65536 + 5, -65536 * 3};
    // As with 24 bits, what lies below the 16-bit scale is dropped: the 5 in the first value does
    // not survive the mix.
    EXPECT_EQ(MixPcmIntoBuffer(voice, out, 1, 32, 0, 0), 0);
    EXPECT_EQ(out[0], 30100 * 65536);
    EXPECT_EQ(out[1], -103 * 65536);
  }
  {
    float out[2] = {0.5f, 0.0f};
    // 0.5 is 16384 in 16-bit scale; adding 30000 passes the top, so the result is 32767 / 32768
    // and the clamp is reported.
    EXPECT_EQ(MixPcmIntoBuffer(voice, out, 1, 32, 0, 1), 1);
    EXPECT_FLOAT_EQ(out[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(out[1], -100.0f / 32768.0f);
  }
}

TEST(SampleConvert, MixWithRampFadesTheFirstValuesOnly) {
  std::vector<int16_t> voice(20, 1000);
  std::vector<int16_t> out(20, 7);
  // The ramp length counts single values, so left and right of one frame get different weights. A
  // ramp above 0 also ends the mix there, although 10 frames are passed.
  MixPcmIntoBuffer(voice.data(), out.data(), 10, 16, 4, 0);
  // n = 4 values weighted 3/4, 2/4, 1/4, 0; the rest of the buffer untouched.
  EXPECT_EQ(out[0], 7 + 750);
  EXPECT_EQ(out[1], 7 + 500);
  EXPECT_EQ(out[2], 7 + 250);
  EXPECT_EQ(out[3], 7);
  for (size_t i = 4; i < out.size(); ++i) EXPECT_EQ(out[i], 7) << i;
}

// A stereo ramp, rising by 10 a frame on the left and falling by 10 on the right, so swapped
// channels or a wrong read position show in the value. Keep frames at 3277 or fewer, or the values
// no longer fit int16_t.
std::vector<int16_t> Ramp16(int frames) {
  std::vector<int16_t> v(2 * frames);
  for (int i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<int16_t>(i * 10);
    v[2 * i + 1] = static_cast<int16_t>(-i * 10);
  }
  return v;
}

TEST(Resample, UpAnOctaveReadsEverySecondFrame) {
  const int n = 100;
  auto src = Ramp16(n);
  std::vector<int16_t> dst(2 * n, 99);
  int32_t produced = -1;
  // 12 semitones is a ratio of 2, so output frame i reads source frame 2 * i, which is src[4 * i].
  // The 100 source frames fill 50; the remaining 50 must be zeroed, not left at 99.
  ResampleFrames16(src.data(), n, dst.data(), n, 12.0, &produced, 0);
  EXPECT_EQ(produced, n / 2);
  for (int i = 0; i < n / 2; ++i) {
    EXPECT_EQ(dst[2 * i], src[4 * i]) << i;
    EXPECT_EQ(dst[2 * i + 1], src[4 * i + 1]) << i;
  }
  for (int i = n / 2; i < n; ++i) EXPECT_EQ(dst[2 * i] | dst[2 * i + 1], 0) << i;

  std::vector<float> fsrc(src.begin(), src.end());
  std::vector<float> fdst(2 * n, 99.0f);
  produced = -1;
  ResampleFramesFloat(fsrc.data(), n, fdst.data(), n, 12.0, &produced, 0, 0, 0, nullptr);
  EXPECT_EQ(produced, n / 2);
  EXPECT_FLOAT_EQ(fdst[2 * 10], fsrc[2 * 20]);
  EXPECT_FLOAT_EQ(fdst[2 * (n - 1)], 0.0f);
}

// At half speed the write position runs ahead of the read position, so a plain forward pass in
// place would overwrite frames still to be read. The expected values come from the untouched ramp:
// frame 7 reads position 3.5, which is 35.
TEST(Resample, DownAnOctaveInPlaceGivesHalfwayValues) {
  const int n = 100;
  auto src = Ramp16(n);
  auto buf = src;  // in place: destination is the source
  int32_t produced = -1;
  ResampleFrames16(buf.data(), n, buf.data(), n, -12.0, &produced, 0);
  EXPECT_EQ(produced, n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(buf[2 * i], i * 5) << i;  // i / 2 frames along a ramp of 10 per frame
    EXPECT_EQ(buf[2 * i + 1], -i * 5) << i;
  }
  std::vector<float> f(src.begin(), src.end());
  ResampleFramesFloat(f.data(), n, f.data(), n, -12.0, &produced, 0, 0, 0, nullptr);
  EXPECT_EQ(produced, n);
  EXPECT_FLOAT_EQ(f[2 * 7], 35.0f);
  EXPECT_FLOAT_EQ(f[2 * 7 + 1], -35.0f);
}

TEST(Resample, ModesAndEdges) {
  auto src = Ramp16(10);
  std::vector<int16_t> dst(40, 5);
  int32_t produced = 0;
  // Zero pitch copies and zero-fills the rest.
  ResampleFrames16(src.data(), 10, dst.data(), 20, 0.0, &produced, 0);
  EXPECT_EQ(produced, 10);
  EXPECT_EQ(dst[18], 90);
  EXPECT_EQ(dst[20], 0);
  // Mode 2 takes the ratio itself; ratio 1 is the copy.
  ResampleFrames16(src.data(), 10, dst.data(), 20, 1.0, &produced, 2);
  EXPECT_EQ(produced, 10);
  ResampleFrames16(src.data(), 10, dst.data(), 20, 2.0, &produced, 2);
  // The 2.0 is a ratio here, not semitones: frame 4 reads source frame 8, which holds 80.
  EXPECT_EQ(produced, 5);
  EXPECT_EQ(dst[2 * 4], 80);
  EXPECT_EQ(dst[2 * 4 + 1], -80);
  // Mode 1 writes the interpolated left value to both channels.
  ResampleFrames16(src.data(), 10, dst.data(), 20, 12.0, &produced, 1);
  EXPECT_EQ(dst[2 * 4], 80);
  EXPECT_EQ(dst[2 * 4 + 1], 80);
  // Sources too short to interpolate produce nothing.
  ResampleFrames16(src.data(), 1, dst.data(), 20, 5.0, &produced, 0);
  EXPECT_EQ(produced, 0);
  ResampleFrames16(src.data(), 0, dst.data(), 20, -5.0, &produced, 0);
  EXPECT_EQ(produced, 0);
  // Even when nothing is produced the whole destination is cleared, so no sound of the earlier
  // calls remains.
  for (int16_t v : dst) EXPECT_EQ(v, 0);
}

TEST(Resample, FloatFirstFrameAndLimit) {
  const int n = 50;
  std::vector<float> src(2 * n);
  for (int i = 0; i < n; ++i) src[2 * i] = src[2 * i + 1] = static_cast<float>(i);
  std::vector<float> dst(2 * n, -1.0f);
  int32_t produced = 0;
  int end = 0;
  // Up an octave, from frame 5, at most 20 frames: frames before 5 untouched.
  ResampleFramesFloat(src.data(), n, dst.data(), n, 12.0, &produced, 0, 5, 20, &end);
  // The limit and the count are both measured from frame 0, not from the first frame written:
  // frames 5 to 19 are written, yet 20 is reported.
  EXPECT_EQ(produced, 20);
  EXPECT_EQ(end, 0);
  EXPECT_FLOAT_EQ(dst[2 * 4], -1.0f);
  EXPECT_FLOAT_EQ(dst[2 * 5], 10.0f);
  EXPECT_FLOAT_EQ(dst[2 * 19], 38.0f);
  EXPECT_FLOAT_EQ(dst[2 * 20], -1.0f);  // past the limit: untouched
  // The limit where the source runs out: trunc((50 - 2) / 2) = 24.
  ResampleFramesFloat(src.data(), n, dst.data(), n, 12.0, &produced, 0, 0, 24, &end);
  EXPECT_EQ(end, 1);
  // Mono: the left value goes to both channels.
  std::vector<float> stereo(src);
  // The right channel is set far from the left so that a mono result which mixed it in would be
  // plainly wrong. Frame 3 reads position 1.5 of the left.
  for (int i = 0; i < n; ++i) stereo[2 * i + 1] = 1000.0f;
  ResampleFramesFloat(stereo.data(), n, dst.data(), n, -12.0, &produced, 1, 0, 0, nullptr);
  EXPECT_FLOAT_EQ(dst[2 * 3], 1.5f);
  EXPECT_FLOAT_EQ(dst[2 * 3 + 1], 1.5f);
}

// Counts frames, looking at the left channel only. A fade frame with weight 1 leaves its value as
// it was and is not counted.
int CountTouched16(const std::vector<int16_t>& v, int16_t original) {
  int touched = 0;
  for (size_t i = 0; i < v.size() / 2; ++i)
    if (v[2 * i] != original) ++touched;
  return touched;
}

int CountTouchedFloat(const std::vector<float>& v, float original) {
  int touched = 0;
  for (size_t i = 0; i < v.size() / 2; ++i)
    if (v[2 * i] != original) ++touched;
  return touched;
}

// A fade starts at full weight, so one of n frames touches n - 1. The float cases fit a twentieth
// of the buffer held to the 400 passed: 4000 frames fade over 200, 10000 over 400, and 10 frames
// get no fade. With level 64 the fade takes half the buffer, 64 / 128 of 12800 frames. The 16-bit
// call, passed 0 there, fades over 500.
TEST(Fades, ReleaseLengths) {
  {
    std::vector<int16_t> b(2 * 10000, 10000);
    FadeOutFrames(b.data(), 10000, 0, 0, 1);
    EXPECT_EQ(CountTouched16(b, 10000), 499);
    EXPECT_EQ(b[2 * 9999], 0);
  }
  struct {
    int frames;
    int level;
    int touched;
  } cases[] = {{10000, 0, 399}, {4000, 0, 199}, {12800, 64, 6399}, {10, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    std::vector<float> b(2 * c.frames, 10000.0f);
    FadeOutFloatFrames(b.data(), c.frames, c.level, 400, 1);
    EXPECT_EQ(CountTouchedFloat(b, 10000.0f), c.touched);
  }
}

TEST(Fades, ReleaseShapeLinearAndLog) {
  std::vector<float> lin(2 * 11, 100.0f);
  // Frame i has weight 1 - i / m, so frame 5 has 0.5. The log shape turns that weight into log10(1
  // + 9 * 0.5), about 0.74, and so stays louder for longer.
  FadeOutFloatFrames(lin.data(), 11, 128, 0, 0);  // n = 11, m = 10
  EXPECT_FLOAT_EQ(lin[2 * 10], 0.0f);
  EXPECT_FLOAT_EQ(lin[2 * 5], 50.0f);
  EXPECT_FLOAT_EQ(lin[0], 100.0f);
  std::vector<float> lg(2 * 11, 100.0f);
  FadeOutFloatFrames(lg.data(), 11, 128, 0, 1);
  EXPECT_NEAR(lg[2 * 5], 100.0 * std::log10(1 + 9 * 0.5), 1e-3);
}

TEST(Fades, EnvelopeAttackDecaySustain) {
  const int n = 256;
  std::vector<float> b(2 * n, 1000.0f);
  // Attack 64: a = 64 frames, linear; decay 64: 64 frames falling to sustain 32 / 127.
  FadeFramesInOutFloat(b.data(), n, 64, 64, 32, 0);
  EXPECT_FLOAT_EQ(b[0], 0.0f);
  EXPECT_FLOAT_EQ(b[2 * 32], 500.0f);
  // The decay's first frame is already one step down, at 63 / 64 of the way from sustain to full,
  // giving about 988. It reaches the sustain level on its last frame, 127, and holds it.
  EXPECT_NEAR(b[2 * 64], 1000.0 * (32 / 127.0 + (63 / 64.0) * 95 / 127.0), 1e-2);
  EXPECT_NEAR(b[2 * 127], 1000.0 * 32 / 127.0, 1e-2);
  EXPECT_NEAR(b[2 * 200], 1000.0 * 32 / 127.0, 1e-2);
  // Sustain 0: no decay stage, the level stays 1 after the attack.
  std::vector<float> c(2 * n, 1000.0f);
  FadeFramesInOutFloat(c.data(), n, 64, 64, 0, 1);
  EXPECT_FLOAT_EQ(c[2 * 200], 1000.0f);
  // A negative attack leaves the float buffer untouched.
  std::vector<float> d(2 * n, 1000.0f);
  FadeFramesInOutFloat(d.data(), n, -1, 64, 32, 1);
  EXPECT_EQ(CountTouchedFloat(d, 1000.0f), 0);
  // The 16-bit form with a negative attack still decays.
  std::vector<int16_t> e(2 * n, 1000);
  FadeFramesInOut(e.data(), n, -1, 64, 32, 0, 0);
  // With no attack the decay begins at frame 0 with the same first step; the result is cut to a
  // whole number, 988.
  EXPECT_EQ(e[0], static_cast<int16_t>(1000.0 * (32 / 127.0 + (63 / 64.0) * (95 / 127.0))));
  EXPECT_EQ(e[2 * 200], static_cast<int16_t>(1000 * 32 / 127.0));
  // An explicit attack length in the 16-bit form.
  std::vector<int16_t> f(2 * n, 1000);
  FadeFramesInOut(f.data(), n, 0, 0, 0, 10, 0);
  EXPECT_EQ(f[2 * 5], 500);
  EXPECT_EQ(f[2 * 10], 1000);
}

TEST(Fades, GainRampAndGlide) {
  std::vector<float> b(2 * 10, 100.0f);
  // The position is frame / count, here 5 / 10, unlike the release fade, which divides by count -
  // 1. The last frame therefore stays just short of the final gain.
  RampFramesGainLog(b.data(), 10, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(b[0], 0.0f);
  EXPECT_NEAR(b[2 * 5], 100.0 * std::log10(1 + 4.5), 1e-3);

  // A glide from an octave up over 1000 frames reads faster first and ends at normal speed.
  const int n = 3000;
  std::vector<float> g(2 * n);
  for (int i = 0; i < n; ++i) g[2 * i] = g[2 * i + 1] = static_cast<float>(i);
  int32_t count = n;
  int short_flag = 0;
  // count is both input and output: the frames held on entry, the frames left after the glide. The
  // glide reads its source faster than it writes, so fewer come out.
  GlideIntoPitch(g.data(), &count, 12.0, 1000, 0, 2000, &short_flag);
  EXPECT_EQ(short_flag, 0);
  // Position i x (1 + (L - i) x h), h = 1 / 1000: frame 100 reads 100 x 1.9 = 190.
  EXPECT_NEAR(g[2 * 100], 190.0f, 1e-3);
  // Past L / 2 the speed is normal, shifted by the 250 frames gained.
  EXPECT_NEAR(g[2 * 600] - g[2 * 599], 1.0f, 1e-3);
  // The formula gives 500 * 1.5 = 750 at frame 500, a gain of 250, so frame 600 reads 850. Those
  // 250 frames, and one more, are missing from the end count.
  EXPECT_NEAR(g[2 * 600], 850.0f, 1e-3);
  EXPECT_EQ(count, n - 251);
  // Wanting more than the buffer holds sets the short flag.
  std::vector<float> s(2 * 100, 1.0f);
  count = 100;
  short_flag = 0;
  // A 1000-frame glide over a 100-frame buffer runs out of source before the 100 frames wanted are
  // made.
  GlideIntoPitch(s.data(), &count, 12.0, 1000, 0, 100, &short_flag);
  EXPECT_EQ(short_flag, 1);
  EXPECT_LT(count, 100);
}

// The counts here are single values, so an odd number is allowed. Doubling does not scale a loud
// buffer down as a whole: 20000 is held to 32767 while -10000 still becomes -20000. Normalising
// silence must leave it at zero, as there is no peak to scale by.
TEST(Treatment, DoubleNormaliseInvert) {
  std::vector<float> quiet = {15000.0f, -15000.0f, 100.0f};
  ApplySampleTreatment(quiet.data(), 3, TreatmentDouble);
  EXPECT_EQ(quiet, (std::vector<float>{30000.0f, -30000.0f, 200.0f}));
  std::vector<float> loud = {20000.0f, -10000.0f};
  ApplySampleTreatment(loud.data(), 2, TreatmentDouble);
  EXPECT_FLOAT_EQ(loud[0], 32767.0f);  // the peak lands on 32767
  EXPECT_FLOAT_EQ(loud[1], -20000.0f);
  std::vector<float> silent(4, 0.0f);
  ApplySampleTreatment(silent.data(), 4, TreatmentNormalise);
  EXPECT_EQ(silent, std::vector<float>(4, 0.0f));
  std::vector<float> norm = {100.0f, -50.0f};
  ApplySampleTreatment(norm.data(), 2, TreatmentNormalise);
  EXPECT_FLOAT_EQ(norm[0], 32767.0f);
  ApplySampleTreatment(norm.data(), 2, TreatmentInvert);
  EXPECT_FLOAT_EQ(norm[0], -32767.0f);

  std::vector<int16_t> i16 = {20000, -10000, 15000, -16000};
  ApplySampleTreatment16(i16.data(), 4, TreatmentDouble);
  // When the doubled peak passes the range, doubled values beyond 31767 are squeezed into the last
  // 1000 steps and smaller ones are simply doubled. Here q = 8233: the peak gives 8233000 / 8233 +
  // 31767 = 32767, and -16000 gives -28 - 31767 = -31795.
  const int64_t q = 2 * 20000 - 31767;
  EXPECT_EQ(i16[0], (2 * 20000 * 1000 - 31767000) / q + 31767);
  EXPECT_EQ(i16[0], 32767);
  EXPECT_EQ(i16[1], -20000);
  EXPECT_EQ(i16[2], 30000);
  EXPECT_EQ(i16[3], (2 * -16000 * 1000 + 31767000) / q - 31767);
  std::vector<int16_t> neg = {-32768};
  ApplySampleTreatment16(neg.data(), 1, TreatmentInvert);
  // 32768 does not fit int16_t, so the inverse of the lowest value is held to 32767.
  EXPECT_EQ(neg[0], 32767);
}

// Both functions clamp to 0..127, so they undo each other only inside that range. The law is
// logarithmic: level 64 already gives a gain of about 94.4.
TEST(LevelLaw, EndsAndInverse) {
  EXPECT_EQ(LevelToGain(0), 0.0f);
  EXPECT_EQ(LevelToGain(-5), 0.0f);
  EXPECT_EQ(LevelToGain(127), 127.0f);
  EXPECT_EQ(LevelToGain(300), 127.0f);
  EXPECT_EQ(GainToLevel(0), 0.0f);
  EXPECT_EQ(GainToLevel(127), 127.0f);
  EXPECT_EQ(GainToLevel(200), 127.0f);
  EXPECT_NEAR(LevelToGain(64), 127 * std::log10(1 + 9 * 64 / 127.0), 1e-4);
  for (float x : {1.0f, 10.0f, 64.0f, 100.0f, 126.0f}) {
    EXPECT_NEAR(GainToLevel(LevelToGain(x)), x, 1e-3) << x;
    EXPECT_NEAR(LevelToGain(GainToLevel(x)), x, 1e-3) << x;
  }
}

}  // namespace
