// The mixing's inner loops: the master level and its knee, the output formats, the fades.
#include "engine/mix_kernels.h"
#include "samples/sample_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(MasterLevel, KneeMapsThePeakOntoFullScale) {
  std::vector<float> s = {40000.0f, 31767.0f, -40000.0f, 20000.0f, -31767.0f, 35000.0f};
  EXPECT_TRUE(ApplyMasterLevel(s.data(), s.size(), 40000.0f, 1.0f));
  EXPECT_FLOAT_EQ(s[0], 32767.0f);
  EXPECT_FLOAT_EQ(s[1], 31767.0f);
  EXPECT_FLOAT_EQ(s[2], -32767.0f);
  EXPECT_FLOAT_EQ(s[3], 20000.0f);
  EXPECT_FLOAT_EQ(s[4], -31767.0f);
  // k = 1000 / 8233: 35000 becomes 31767 + 3233 x k.
  EXPECT_NEAR(s[5], 31767.0f + 3233.0f * 1000.0f / 8233.0f, 0.01f);
}

TEST(MasterLevel, AnInfiniteOrNanSampleIsSilencedAndLeavesTheKneeOfTheRest) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const float gain : {1.0f, 0.5f}) {
    SCOPED_TRACE(gain);
    std::vector<float> s = {inf, 20000.0f, -inf, nan, 80000.0f};
    const float peak = PeakOfSamples(s.data(), s.size());
    EXPECT_EQ(peak, 80000.0f);
    ApplyMasterLevel(s.data(), s.size(), peak, gain);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[2], 0.0f);
    EXPECT_EQ(s[3], 0.0f);
    EXPECT_FLOAT_EQ(s[4], 32767.0f);
    EXPECT_FLOAT_EQ(s[1], 20000.0f * gain);
  }
}

TEST(MasterLevel, BelowFullScaleOnlyTheVolumeActs) {
  std::vector<float> s = {20000.0f, -20000.0f, 1.0f};
  EXPECT_FALSE(ApplyMasterLevel(s.data(), s.size(), 20000.0f, 1.0f));
  EXPECT_EQ(s[0], 20000.0f);
  EXPECT_EQ(s[1], -20000.0f);
  const float half = 128.0f / 255.0f;
  EXPECT_FALSE(ApplyMasterLevel(s.data(), s.size(), 20000.0f, half));
  EXPECT_FLOAT_EQ(s[0], 20000.0f * half);
  EXPECT_FLOAT_EQ(s[2], half);
  // A loud peak that the volume brings under full scale is not limited.
  std::vector<float> loud = {60000.0f};
  EXPECT_FALSE(ApplyMasterLevel(loud.data(), 1, 60000.0f, 0.5f));
  EXPECT_FLOAT_EQ(loud[0], 30000.0f);
}

// The knee and the peak worked sample by sample, as the mix defines them: the kernels, which take
// several samples at a time, give exactly these values for every length and every kind of sample.
float KneeOneByOne(float sample, float gain, float k) {
  float g = std::isfinite(sample) ? sample * gain : 0.0f;
  if (g > MasterKneeStart)
    g = MasterKneeStart + k * (g - MasterKneeStart);
  else if (g < -MasterKneeStart)
    g = -MasterKneeStart + k * (g + MasterKneeStart);
  return g;
}

TEST(MasterLevel, EverySampleOfALongBufferMatchesTheOneByOneKneeBitForBit) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> source;
  uint32_t seed = 12345;
  for (int i = 0; i < 4099; ++i) {
    seed = seed * 1664525u + 1013904223u;
    source.push_back((static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 90000.0f);
  }
  source[5] = inf;
  source[17] = -inf;
  source[40] = nan;
  source[41] = -0.0f;
  source[42] = 31767.0f;
  source[43] = -31767.0f;
  source[4098] = 88000.0f;  // the peak sits in the tail that is not a whole group
  for (const size_t length : {size_t{3}, size_t{4}, size_t{7}, size_t{4096}, size_t{4099}}) {
    for (const float gain : {1.0f, 200.0f / 255.0f}) {
      SCOPED_TRACE(testing::Message() << length << " " << gain);
      std::vector<float> s(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(length));
      float peak = 0.0f;
      for (float x : s)
        if (std::fabs(x) > peak && std::isfinite(x)) peak = std::fabs(x);
      ASSERT_EQ(PeakOfSamples(s.data(), s.size()), peak);
      const float loudest = peak * gain;
      const bool knee = loudest > 32767.0f;
      const float k = knee ? 1000.0f / (loudest - MasterKneeStart) : 1.0f;
      std::vector<float> expected(s.size());
      for (size_t i = 0; i < s.size(); ++i)
        expected[i] = knee ? KneeOneByOne(s[i], gain, k) : (std::isfinite(s[i]) ? s[i] * gain : 0.0f);
      EXPECT_EQ(ApplyMasterLevel(s.data(), s.size(), peak, gain), knee);
      for (size_t i = 0; i < s.size(); ++i) {
        uint32_t a, b;
        std::memcpy(&a, &s[i], 4);
        std::memcpy(&b, &expected[i], 4);
        ASSERT_EQ(a, b) << "sample " << i;
      }
    }
  }
}

TEST(OutputFormats, EachWidthTruncatesTowardZero) {
  struct Case {
    float value;
    int bits;
    bool asFloat;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {-32767.0f, 8, false, {0}},       // trunc(-127.99 + 128)
      {0.0f, 8, false, {128}},
      {32767.0f, 8, false, {255}},
      {-100.0f, 8, false, {127}},       // trunc(127.6)
      {1.5f, 24, false, {128, 1, 0}},   // 384
      {-1.5f, 24, false, {0x80, 0xFE, 0xFF}},  // -384
      {-1.7f, 16, false, {0xFF, 0xFF}},  // -1
      {32767.0f, 16, false, {0xFF, 0x7F}},
      {1.0f, 32, false, {0, 0, 1, 0}},   // 65536
  };
  for (const Case& c : cases) {
    uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    ConvertSamplesToPcm(&c.value, 1, out, c.bits, c.asFloat);
    for (size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(out[i], c.bytes[i]) << c.value << " at " << c.bits << " bits, byte " << i;
  }
  float half = 16384.0f;
  float f = 0;
  uint8_t raw[4];
  ConvertSamplesToPcm(&half, 1, raw, 32, true);
  std::memcpy(&f, raw, 4);
  EXPECT_FLOAT_EQ(f, 0.5f);
}

TEST(SoundFades, FadeInAndOutWeights) {
  std::vector<float> src(1000 * 2, 1000.0f), dst(1000 * 2, 0.0f);
  AddStereoFramesFaded(dst.data(), src.data(), 1000, true, true, 1.0f, 0, 1.0f);
  EXPECT_FLOAT_EQ(dst[0], 1000.0f / 200.0f);        // frame 1 of 200
  EXPECT_FLOAT_EQ(dst[199 * 2], 1000.0f);           // the fade-in's last frame is whole
  EXPECT_FLOAT_EQ(dst[500 * 2 + 1], 1000.0f);
  EXPECT_FLOAT_EQ(dst[800 * 2], 1000.0f * 199.0f / 200.0f);
  EXPECT_FLOAT_EQ(dst[999 * 2], 0.0f);
  // A short sound: the fade-in takes it all, nothing is left for a fade-out.
  std::vector<float> d2(100 * 2, 0.0f);
  AddStereoFramesFaded(d2.data(), src.data(), 100, true, true, 0.5f, 0, 1.0f);
  EXPECT_FLOAT_EQ(d2[99 * 2], 500.0f);
  EXPECT_FLOAT_EQ(d2[0], 5.0f);
}

TEST(SoundFades, RepeatGainRampsFromTheLastGain) {
  std::vector<float> src(300 * 2, 100.0f), dst(300 * 2, 0.0f);
  AddStereoFramesFaded(dst.data(), src.data(), 300, false, false, 0.5f, 100, 0.0f);
  EXPECT_FLOAT_EQ(dst[0], 100.0f * 0.005f);  // one step of (0.5 - 0) / 100
  EXPECT_NEAR(dst[99 * 2], 50.0f, 0.001f);
  EXPECT_FLOAT_EQ(dst[250 * 2], 50.0f);
}

TEST(SoundFades, EndMovesBackToASignChange) {
  std::vector<float> src(1000 * 2, 0.0f);
  for (int i = 0; i < 1000; ++i) src[i * 2] = i < 980 ? -5.0f : 7.0f;
  // The last 20 frames are positive: the end moves back to the first of them.
  EXPECT_EQ(EndAtZeroCrossing(src.data(), 1000), 981);
  // Never more than 50 frames back.
  for (int i = 0; i < 1000; ++i) src[i * 2] = 3.0f;
  EXPECT_EQ(EndAtZeroCrossing(src.data(), 1000), 950);
  // A last sample of 0 ends there, and short sounds are left alone.
  src[999 * 2] = 0.0f;
  EXPECT_EQ(EndAtZeroCrossing(src.data(), 1000), 1000);
  EXPECT_EQ(EndAtZeroCrossing(src.data(), 400), 400);
}

}  // namespace

// Every 8-bit output converts alike: the offset is added before the value is truncated. The mix
// buffers, the file writer's conversion and the previews' mixing into an 8-bit device block.
TEST(OutputFormats, EightBitAddsTheOffsetBeforeTruncatingEverywhere) {
  const struct {
    int16_t value;
    uint8_t byte;
  } cases[] = {{-32768, 0}, {-32767, 0}, {-257, 126}, {-1, 127}, {0, 128}, {255, 128}, {256, 129}, {32767, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const float asFloat[2] = {static_cast<float>(c.value), static_cast<float>(c.value)};
    uint8_t mixed[2] = {0, 0};
    ConvertSamplesToPcm(asFloat, 2, mixed, 8, false);
    EXPECT_EQ(mixed[0], c.byte);
    uint8_t written[2] = {0, 0};
    ConvertFloatToPcm(asFloat, written, 1, 8, 0);
    EXPECT_EQ(written[0], c.byte);
    // Added into a silent 8-bit block.
    const int16_t voice[2] = {c.value, c.value};
    uint8_t block[2] = {128, 128};
    MixPcmIntoBuffer(voice, block, 1, 8, 0, 0);
    EXPECT_EQ(block[0], c.byte);
  }
}

