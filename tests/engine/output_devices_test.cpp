// The output layer's Windows-free half: error texts, half-speed rates and the sample kernels
// that sum shared slots, smooth seams and fade out at a stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "engine/volume_control.h"

namespace corvina_test {
namespace {

TEST(DeviceErrors, EachCodeHasItsTextAndCodeOneNone) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {1, ""},
      {2, "Specified Device ID is out of range."},
      {6, "No sound driver is available for use."},  // MMSYSERR_NODRIVER, as DirectSound's
      {32, "Attempted to open device with unsupported wave format."},
      {static_cast<int32_t>(0x88780064u), "Attempted to open device with unsupported wave format."},
      {static_cast<int32_t>(0x88780078u), "No sound driver is available for use."},
      {-995, "Invalid ASIO sample rate."},
      {3, "Unknown error 00000003."},
      {static_cast<int32_t>(0x80001234u), "Unknown error 80001234."},
  };
  for (const Case& c : cases) {
    char text[256] = "stale";
    DeviceErrorText(c.code, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.code;
  }
}

TEST(HalfSpeed, LowersTheDeviceRateAndGivesTheClockFactor) {
  struct Case {
    int16_t rateIndex;
    int32_t rate;
    double factor;
  } cases[] = {{3, 22050, 0.5}, {4, 22050, 0.459375}, {5, 88200, 1.0}, {6, 48000, 0.5}, {2, 11025, 0.5}};
  const int16_t saved = PlaybackRateIndex;
  HalfSpeedPlayback = 1;
  for (const Case& c : cases) {
    PlaybackRateIndex = c.rateIndex;
    EXPECT_EQ(GetEffectiveOutputRate(), c.rate) << c.rateIndex;
    EXPECT_DOUBLE_EQ(GetOutputRateFactor(), c.factor) << c.rateIndex;
  }
  HalfSpeedPlayback = 0;
  PlaybackRateIndex = 3;
  EXPECT_EQ(GetEffectiveOutputRate(), 44100);
  EXPECT_DOUBLE_EQ(GetOutputRateFactor(), 1.0);
  PlaybackRateIndex = saved;
}

TEST(WaveFormat, PcmOrFloatStereo) {
  OutputWaveFormat f = MakeOutputWaveFormat(24, 48000, true);
  EXPECT_EQ(f.formatTag, 1);  // float only at 32 bits
  EXPECT_EQ(f.blockAlign, 6);
  EXPECT_EQ(f.avgBytesPerSec, 288000u);
  f = MakeOutputWaveFormat(32, 44100, true);
  EXPECT_EQ(f.formatTag, 3);
  EXPECT_EQ(f.bitsPerSample, 32);
  EXPECT_EQ(MakeOutputWaveFormat(32, 44100, false).formatTag, 1);
}

template <typename T>
std::vector<uint8_t> Bytes(std::initializer_list<T> values) {
  std::vector<uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}
template <typename T>
T At(const std::vector<uint8_t>& bytes, size_t i) {
  T v;
  std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof v);
  return v;
}

TEST(ShareSumming, ClampsInEveryFormat) {
  auto d16 = Bytes<int16_t>({20000, -20000, 100});
  SumSharedSamples(d16.data(), Bytes<int16_t>({20000, -20000, -50}).data(), 3, 16, false);
  EXPECT_EQ(At<int16_t>(d16, 0), 32767);
  EXPECT_EQ(At<int16_t>(d16, 1), -32767);  // never -32768
  EXPECT_EQ(At<int16_t>(d16, 2), 50);

  auto d8 = Bytes<uint8_t>({200, 50, 128});
  SumSharedSamples(d8.data(), Bytes<uint8_t>({200, 60, 128}).data(), 3, 8, false);
  EXPECT_EQ(d8[0], 255);
  EXPECT_EQ(d8[1], 1);
  EXPECT_EQ(d8[2], 128);

  // 24-bit: the upper two bytes add as 16-bit values; slot 1's low byte stays.
  std::vector<uint8_t> d24 = {0x11, 0x00, 0x50, 0x22, 0x00, 0x10};
  const std::vector<uint8_t> s24 = {0x99, 0x00, 0x50, 0x99, 0x00, 0x10};
  SumSharedSamples(d24.data(), s24.data(), 2, 24, false);
  EXPECT_EQ(d24, (std::vector<uint8_t>{0x11, 0xFF, 0x7F, 0x22, 0x00, 0x20}));

  // Float samples are in full scale 1.0 (16-bit value / 32768).
  auto f32 = Bytes<float>({0.75f, -0.75f, 0.5f});
  SumSharedSamples(f32.data(), Bytes<float>({0.5f, -0.5f, -0.25f}).data(), 3, 32, true);
  EXPECT_EQ(At<float>(f32, 0), 32767.0f / 32768.0f);
  EXPECT_EQ(At<float>(f32, 1), -32767.0f / 32768.0f);
  EXPECT_EQ(At<float>(f32, 2), 0.25f);

  auto i32 = Bytes<int32_t>({20000 * 65536, 3 * 65536});
  SumSharedSamples(i32.data(), Bytes<int32_t>({20000 * 65536, -1 * 65536}).data(), 2, 32, false);
  EXPECT_EQ(At<int32_t>(i32, 0), 32767 * 65536);
  EXPECT_EQ(At<int32_t>(i32, 1), 2 * 65536);
}

// The DirectSound write offset follows the bytes written for as long as playback runs: past
// 2^32 bytes (about 6.8 hours at 44.1 kHz 16-bit) it is still the count of bytes modulo the ring.
TEST(RingWriteOffset, FollowsTheBytesWrittenPastFourGigabytes) {
  const struct {
    uint32_t size, part;
  } cases[] = {{176400, 17640}, {192000, 12000}, {300000, 7056}, {1 << 16, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const uint64_t start = (uint64_t{1} << 32) - 3 * uint64_t{c.part};
    // The state as a write position that counted every byte from 0 until now.
    uint32_t position = static_cast<uint32_t>(start);
    for (uint64_t written = start; written < start + 6 * uint64_t{c.part}; written += c.part) {
      EXPECT_EQ(position % c.size, written % c.size) << written;
      position = NextRingWriteOffset(position, c.part, c.size);
    }
  }
  EXPECT_EQ(NextRingWriteOffset(5, 7, 0), 0u);
}

// The seam: the last 100 frames of a buffer fall to silence, the first 100 of the next rise.
TEST(SeamSmoothing, ScalesTheFramesAroundTheJoin) {
  std::vector<int16_t> block(200 * 2, 10000);
  ScaleFrames(reinterpret_cast<uint8_t*>(block.data()), 100, 100, 99, -1, 100, 16, false);
  EXPECT_EQ(block[99 * 2], 10000);
  EXPECT_EQ(block[100 * 2], 9900);
  EXPECT_EQ(block[100 * 2 + 1], 9900);
  EXPECT_EQ(block[199 * 2], 0);
  ScaleFrames(reinterpret_cast<uint8_t*>(block.data()), 0, 100, 1, 1, 100, 16, false);
  EXPECT_EQ(block[0], 100);
  EXPECT_EQ(block[99 * 2], 10000);
  std::vector<uint8_t> eight(4, 228);
  ScaleFrames(eight.data(), 0, 2, 50, 0, 100, 8, false);
  EXPECT_EQ(eight[0], 178);  // around 128
}

TEST(StopFade, PlansTheFadeAndTheSilenceAfterIt) {
  struct Case {
    int64_t frames, offset;
    bool inner;
    int64_t fade, silence;
    bool retry;
  } cases[] = {
      {11025, 0, false, 500, 2000, false},
      {11025, 10000, false, 500, 525, false},
      {11025, 10525, false, 0, 0, true},  // 300 frames of silence: look 1000 frames later
      {11025, 10725, false, 0, 0, true},  // 300 frames left at all
      {11025, 10725, true, 300, 0, false},  // the look later fades what is there
      {11025, 11025, false, 0, 0, false},
      {11025, 12000, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    const StopFadePlan plan = PlanStopFade(c.frames, c.offset, c.inner);
    EXPECT_EQ(plan.fade, c.fade) << c.offset;
    EXPECT_EQ(plan.silence, c.silence) << c.offset;
    EXPECT_EQ(plan.retry, c.retry) << c.offset;
  }
}

TEST(StopFade, FadesLinearlyToSilence) {
  std::vector<int16_t> block(10 * 2, 1000);
  FadeOutFrames(reinterpret_cast<uint8_t*>(block.data()), 2, 5, 16, false);
  const int16_t expected[] = {1000, 1000, 800, 600, 400, 200, 0, 1000};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i * 2], expected[i]) << i;
  std::vector<uint8_t> b24 = {0x7F, 0x00, 0x40, 0x7F, 0x00, 0x40};
  FadeOutFrames(b24.data(), 0, 1, 24, false);
  EXPECT_EQ(b24, (std::vector<uint8_t>(6, 0)));
  std::vector<int16_t> quiet(4 * 2, 500);
  SilenceFrames(reinterpret_cast<uint8_t*>(quiet.data()), 1, 2, 16);
  EXPECT_EQ(quiet, (std::vector<int16_t>{500, 500, 0, 0, 0, 0, 500, 500}));
}

// The volume control starts by its full path, never by a bare name that a search could resolve
// to a program of the same name elsewhere.
TEST(VolumeControl, StartsByItsFullPath) {
  char program[300], arguments[32];
  VolumeControlProgram("C:\\windows", "C:\\windows\\system32", false, program, sizeof program);
  EXPECT_STREQ(program, "C:\\windows\\system32\\sndvol.exe");
  VolumeControlProgram("C:\\windows", "C:\\windows\\system32", true, program, sizeof program);
  EXPECT_STREQ(program, "C:\\windows\\sndvol32.exe");
  VolumeControlArguments(0, 2, arguments, sizeof arguments);
  EXPECT_STREQ(arguments, "-d2");
  VolumeControlArguments(1, 0, arguments, sizeof arguments);
  EXPECT_STREQ(arguments, "-r -d0");
}

}  // namespace
}  // namespace corvina_test
