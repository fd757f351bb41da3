// The ASIO sample conversions: the values a musician's card receives and a take records for
// every sample type, the byte order of the MSB types, the right-aligned 32-bit containers, the
// monitoring add, the clamps, and the refusal of types the host does not know.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/asio_driver.h"
#include "engine/asio_formats.h"

namespace {

// Pushes single frames and short runs of PCM through the output and input conversions and compares
// the result with values worked out by hand, byte for byte where order matters. OutputBytes and
// InputSample wrap one conversion each for the plain cases; the tests that add, use an offset or
// carry many frames call the conversions directly with their own buffers. Each call gets a work
// array of at least one 32-bit word per frame. The format constants pair the sample width in bits
// with whether the samples are floats, which alone separates kPcmFloat from kPcmInt32.
constexpr AsioPcmFormat kPcm16{16, false};
constexpr AsioPcmFormat kPcm8{8, false};
constexpr AsioPcmFormat kPcm24{24, false};
constexpr AsioPcmFormat kPcmFloat{32, true};
constexpr AsioPcmFormat kPcmInt32{32, false};

// Copies the value in the byte order of the machine, so the result stands for an LSB sample only
// on a little-endian host. Expectations for MSB floats reverse it first.
template <class T>
std::vector<uint8_t> Bytes(const T& v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// One stereo frame of 16-bit PCM, left and right.
std::vector<uint8_t> Stereo16(int16_t left, int16_t right) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &left, 2);
  std::memcpy(b.data() + 2, &right, 2);
  return b;
}

// The ASIO bytes one frame of 16-bit PCM becomes on the left or right channel.
std::vector<uint8_t> OutputBytes(uint32_t type, const std::vector<uint8_t>& pcm, AsioPcmFormat format, bool right) {
  // Both stay 0 if the type is refused, so the returned vector is then empty and the caller's
  // comparison fails too. The checks are EXPECT because a gtest ASSERT cannot be used in a
  // function that returns a value.
  int32_t bytes = 0, kind = 0;
  EXPECT_TRUE(GetAsioSampleFormat(type, &bytes, &kind));
  // The 0xAA fill makes a byte the conversion forgot to write show up in the comparison, which
  // zeros would hide in the padding of wide cells.
  std::vector<uint8_t> out(static_cast<size_t>(bytes), 0xAA);
  uint32_t work[4] = {};
  EXPECT_TRUE(ConvertAsioOutput(out.data(), pcm.data(), type, 1, 0, right, format, false, 0, work));
  return out;
}

TEST(AsioSampleFormat, SizesKindsAndUnknownTypes) {
  struct Case {
    uint32_t type;
    int32_t bytes, kind;
  };
  // Kind 0 is a 16-bit cell, 1 a wider integer cell and 2 a float. The kind follows the cell and
  // not the value in it: AsioInt32MSB16 holds 16 significant bits but is kind 1 with 4 bytes.
  const Case known[] = {{AsioInt16MSB, 2, 0},   {AsioInt16LSB, 2, 0},   {AsioInt24MSB, 3, 1},   {AsioInt24LSB, 3, 1},
                        {AsioInt32MSB, 4, 1},   {AsioInt32LSB, 4, 1},   {AsioInt32MSB16, 4, 1}, {AsioInt32LSB24, 4, 1},
                        {AsioFloat32MSB, 4, 2}, {AsioFloat32LSB, 4, 2}, {AsioFloat64MSB, 8, 2}, {AsioFloat64LSB, 8, 2}};
  for (const Case& c : known) {
    int32_t bytes = -1, kind = -1;
    EXPECT_TRUE(GetAsioSampleFormat(c.type, &bytes, &kind)) << c.type;
    EXPECT_EQ(bytes, c.bytes) << c.type;
    EXPECT_EQ(kind, c.kind) << c.type;
  }
  // An unknown type is refused, never played as 16-bit samples.
  for (uint32_t type : {5u, 7u, 12u, 15u, 21u, 23u, 28u, 1000u}) {
    // Starting from -1 shows that a refusal leaves the caller's size alone, so code that ignores
    // the result does not pick up a plausible one.
    int32_t bytes = -1, kind = -1;
    EXPECT_FALSE(GetAsioSampleFormat(type, &bytes, &kind)) << type;
    EXPECT_EQ(bytes, -1);
    // Nonzero contents reveal a write by the refused conversion, even one that only clears the
    // buffer.
    uint8_t out[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> pcm = Stereo16(1000, 1000);
    uint32_t work[1];
    EXPECT_FALSE(ConvertAsioOutput(out, pcm.data(), type, 1, 0, false, kPcm16, false, 0, work));
    EXPECT_EQ(out[0], 1);
  }
  char text[32];
  AsioSampleFormatText(AsioFloat32LSB, text, sizeof text);
  EXPECT_STREQ(text, "32 bit FP");
  AsioSampleFormatText(AsioInt24MSB, text, sizeof text);
  EXPECT_STREQ(text, "24 bit PCM");
}

TEST(AsioOutputConversion, EveryTypeInItsByteOrderAndContainer) {
  // The two bytes of 0x1234 differ, so a wrong byte order cannot pass, and -2 shows whether the
  // upper bytes of a container are filled with the sign.
  const std::vector<uint8_t> pcm = Stereo16(0x1234, -2);
  struct Case {
    uint32_t type;
    bool right;
    std::vector<uint8_t> want;
  };
  // The value is first widened to the container's bit count, then stored right-aligned. For 18
  // bits 0x1234 << 2 is 0x48D0, for 20 bits 0x1234 << 4 is 0x12340, and for 24 bits -2 << 8 is
  // 0xFFFFFE00.
  const Case cases[] = {
      {AsioInt16LSB, false, {0x34, 0x12}},
      {AsioInt16MSB, false, {0x12, 0x34}},
      {AsioInt16LSB, true, {0xFE, 0xFF}},
      {AsioInt24LSB, false, {0x00, 0x34, 0x12}},
      {AsioInt24MSB, false, {0x12, 0x34, 0x00}},
      {AsioInt32LSB, false, {0x00, 0x00, 0x34, 0x12}},
      {AsioInt32MSB, false, {0x12, 0x34, 0x00, 0x00}},
      // The 32-bit containers hold the value right-aligned and sign-extended.
      {AsioInt32LSB16, false, {0x34, 0x12, 0x00, 0x00}},
      {AsioInt32LSB16, true, {0xFE, 0xFF, 0xFF, 0xFF}},
      {AsioInt32MSB16, false, {0x00, 0x00, 0x12, 0x34}},
      {AsioInt32LSB18, false, {0xD0, 0x48, 0x00, 0x00}},
      {AsioInt32LSB20, false, {0x40, 0x23, 0x01, 0x00}},
      {AsioInt32LSB24, false, {0x00, 0x34, 0x12, 0x00}},
      {AsioInt32MSB24, true, {0xFF, 0xFF, 0xFE, 0x00}},
      {AsioFloat32LSB, false, Bytes(static_cast<float>(0x1234 / 32768.0))},
  };
  for (const Case& c : cases) EXPECT_EQ(OutputBytes(c.type, pcm, kPcm16, c.right), c.want) << c.type;
  // -2 / 32768 is a power of two, exact in both float and double, so passing through float does
  // not alter the expected value.
  std::vector<uint8_t> big = Bytes(static_cast<double>(static_cast<float>(-2 / 32768.0)));
  std::reverse(big.begin(), big.end());
  EXPECT_EQ(OutputBytes(AsioFloat64MSB, pcm, kPcm16, true), big);
}

TEST(AsioOutputConversion, EveryMixWidthIntoAWideCell) {
  // The same level in every width of the mix: 8-bit 0xC0 = 16384 in the 16-bit scale.
  const uint8_t pcm8[2] = {0xC0, 0x80};
  // The sample is 0x400077 with its low byte first. Only its upper 16 bits reach the output:
  // carrying the 0x77 along would give 0x40007700 instead of the wanted 0x40000000.
  const uint8_t pcm24[6] = {0x77, 0x00, 0x40, 0, 0, 0};
  const float half = 0.5f;
  // This is 0.5 * 2^31, or 16384 << 16, the level the other widths must also arrive at.
  const int32_t wide = 1073741824;
  std::vector<uint8_t> f(8), w(8);
  std::memcpy(f.data(), &half, 4);
  std::memcpy(w.data(), &wide, 4);
  const std::vector<uint8_t> want = Bytes(wide);
  EXPECT_EQ(OutputBytes(AsioInt32LSB, std::vector<uint8_t>(pcm8, pcm8 + 2), kPcm8, false), want);
  EXPECT_EQ(OutputBytes(AsioInt32LSB, std::vector<uint8_t>(pcm24, pcm24 + 6), kPcm24, false), want);
  EXPECT_EQ(OutputBytes(AsioInt32LSB, f, kPcmFloat, false), want);
  EXPECT_EQ(OutputBytes(AsioInt32LSB, w, kPcmInt32, false), want);
  EXPECT_EQ(OutputBytes(AsioInt16LSB, w, kPcmInt32, false), Bytes(static_cast<int16_t>(16384)));
  // A float mix at full scale saturates instead of wrapping round.
  const float full = 1.0f;
  // 1.0 scales to 32768 and 2147483648, each one above the largest value of its integer type, so
  // without the clamp it would come out as full negative.
  std::memcpy(f.data(), &full, 4);
  EXPECT_EQ(OutputBytes(AsioInt16LSB, f, kPcmFloat, false), Bytes(static_cast<int16_t>(32767)));
  EXPECT_EQ(OutputBytes(AsioInt32LSB, f, kPcmFloat, false), Bytes(static_cast<int32_t>(2147483647)));
}

TEST(AsioOutputConversion, WritesFromTheOffsetAndClearsOnlyItsSamples) {
  std::vector<uint8_t> pcm;
  for (int16_t v : {100, -100, 200, -200, 300, -300}) {
    pcm.push_back(static_cast<uint8_t>(v));
    pcm.push_back(static_cast<uint8_t>(v >> 8));
  }
  // The sevens mark cells outside the written range; the offset counts samples of the ASIO buffer,
  // while the PCM is still read from its first frame.
  int16_t out[6] = {7, 7, 7, 7, 7, 7};
  uint32_t work[3];
  ASSERT_TRUE(ConvertAsioOutput(out, pcm.data(), AsioInt16LSB, 3, 2, true, kPcm16, false, 0, work));
  EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{7, 7, -100, -200, -300, 7}));
  // The count comes before the offset: two samples from index 3 are cleared, so -100 at index 2
  // survives.
  ClearAsioBuffer(out, AsioInt16LSB, 2, 3);
  EXPECT_EQ(std::vector<int16_t>(out, out + 6), (std::vector<int16_t>{7, 7, -100, 0, 0, 7}));
}

TEST(AsioMonitorAdd, GainAndClampsPerType) {
  const std::vector<uint8_t> pcm = Stereo16(16384, 0);
  uint32_t work[1];
  // Float32 at master 255 and main volume 127 adds the sample at unit gain; main volume 0 adds nothing.
  float f = 0.25f;
  // The added sample is 16384 / 32768 = 0.5, giving 0.25 + 0.5 = 0.75. The next two calls keep
  // working on the same f, so their order matters: a zero gain leaves 0.75, then 1.25 is clamped.
  ASSERT_TRUE(ConvertAsioOutput(&f, pcm.data(), AsioFloat32LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 127), work));
  EXPECT_FLOAT_EQ(f, 0.75f);
  ASSERT_TRUE(ConvertAsioOutput(&f, pcm.data(), AsioFloat32LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 0), work));
  EXPECT_FLOAT_EQ(f, 0.75f);
  ASSERT_TRUE(ConvertAsioOutput(&f, pcm.data(), AsioFloat32LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 127), work));
  EXPECT_FLOAT_EQ(f, 1.0f);  // clamped
  int16_t s = 20000;
  // 20000 + 16384 is 36384, beyond the 16-bit range.
  ASSERT_TRUE(ConvertAsioOutput(&s, pcm.data(), AsioInt16LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 127), work));
  EXPECT_EQ(s, 32767);
  s = 1000;
  ASSERT_TRUE(ConvertAsioOutput(&s, pcm.data(), AsioInt16LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 64), work));
  // The scaled sample is truncated: 64 * 16384 / 127 gives 8256, so s ends at 9256.
  EXPECT_EQ(s, 1000 + 64 * 16384 / 127);
  // 24-bit: the upper 16 bits take the sum; the lowest byte stays.
  uint8_t s24[3] = {0x5A, 0x00, 0x10};  // upper 16 bits 0x1000
  ASSERT_TRUE(ConvertAsioOutput(s24, pcm.data(), AsioInt24LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 127), work));
  EXPECT_EQ(s24[0], 0x5A);
  EXPECT_EQ(s24[1] | (s24[2] << 8), 0x1000 + 16384);
  // A right-aligned container adds at full scale and stays right-aligned.
  int32_t c = 1000;
  ASSERT_TRUE(ConvertAsioOutput(&c, pcm.data(), AsioInt32LSB16, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 127), work));
  EXPECT_EQ(c, 1000 + 16384);
  int32_t full = 2000000000;
  ASSERT_TRUE(ConvertAsioOutput(&full, pcm.data(), AsioInt32LSB, 1, 0, false, kPcm16, true, AsioMonitorGain(255, 127), work));
  // The sum would be 2000000000 + 1073741824. It stops at 32767 << 16, not at 2147483647, so the
  // ceiling when adding is lower than that of the plain float conversion.
  EXPECT_EQ(full, 2147418112);
}

// One sample of an ASIO input into the left channel of a one-frame take.
template <class T>
std::vector<uint8_t> InputSample(uint32_t type, const std::vector<uint8_t>& asio, AsioPcmFormat format, T start) {
  // T has to match the width of the format, since the conversion writes through an untyped
  // pointer. Only the left sample is returned; the right one is not examined here.
  T take[2] = {start, start};
  uint32_t work[1];
  EXPECT_TRUE(ConvertAsioInput(asio.data(), take, type, 1, 0, false, format, false, work));
  return Bytes(take[0]);
}

TEST(AsioInputConversion, TheValuesTakesRecord) {
  const std::vector<uint8_t> max24{0xFF, 0xFF, 0x7F};
  EXPECT_EQ(InputSample<int16_t>(AsioInt24LSB, max24, kPcm16, 0), Bytes(static_cast<int16_t>(32767)));
  // The 24 bits move to the top of the 32-bit sample and the low byte is filled with zero.
  EXPECT_EQ(InputSample<int32_t>(AsioInt24LSB, max24, kPcmInt32, 0), Bytes(static_cast<int32_t>(0x7FFFFF00)));
  const std::vector<uint8_t> half = Bytes(0.5f);
  EXPECT_EQ(InputSample<int16_t>(AsioFloat32LSB, half, kPcm16, 0), Bytes(static_cast<int16_t>(16384)));
  // 8-bit takes are unsigned around 128: 16384 / 256 + 128 = 192.
  EXPECT_EQ(InputSample<uint8_t>(AsioFloat32LSB, half, kPcm8, 0), Bytes(static_cast<uint8_t>(192)));
  EXPECT_EQ(InputSample<int32_t>(AsioFloat32LSB, half, kPcmInt32, 0), Bytes(static_cast<int32_t>(1073741824)));
  std::vector<uint8_t> bigHalf = Bytes(0.5);
  std::reverse(bigHalf.begin(), bigHalf.end());
  EXPECT_EQ(InputSample<float>(AsioFloat64MSB, bigHalf, kPcmFloat, 0.f), Bytes(0.5f));
  // MSB and right-aligned inputs.
  EXPECT_EQ(InputSample<int16_t>(AsioInt16MSB, {0x12, 0x34}, kPcm16, 0), Bytes(static_cast<int16_t>(0x1234)));
  EXPECT_EQ(InputSample<int16_t>(AsioInt32LSB16, {0xFE, 0xFF, 0xFF, 0xFF}, kPcm16, 0), Bytes(static_cast<int16_t>(-2)));
  // The big-endian cell holds 0x12340; dropping the 4 bits below the upper 16 of its 20 leaves
  // 0x1234.
  EXPECT_EQ(InputSample<int16_t>(AsioInt32MSB20, {0x00, 0x01, 0x23, 0x40}, kPcm16, 0), Bytes(static_cast<int16_t>(0x1234)));
  // A 24-bit take gets the upper 16 bits; its low byte stays.
  uint8_t take24[6] = {0x11, 0, 0, 0x22, 0, 0};
  uint32_t work[1];
  const std::vector<uint8_t> s16{0x34, 0x12};
  ASSERT_TRUE(ConvertAsioInput(s16.data(), take24, AsioInt16LSB, 1, 0, false, kPcm24, false, work));
  EXPECT_EQ(std::vector<uint8_t>(take24, take24 + 6), (std::vector<uint8_t>{0x11, 0x34, 0x12, 0x22, 0, 0}));
}

TEST(AsioInputConversion, AddingToATakeClamps) {
  uint32_t work[1];
  const std::vector<uint8_t> loud = Bytes(static_cast<int16_t>(30000));
  int16_t take16[2] = {10000, 5};
  // 10000 + 30000 exceeds the range and is clamped, while the 5 in the right channel must stay as
  // it was.
  ASSERT_TRUE(ConvertAsioInput(loud.data(), take16, AsioInt16LSB, 1, 0, false, kPcm16, true, work));
  EXPECT_EQ(take16[0], 32767);
  EXPECT_EQ(take16[1], 5);
  uint8_t take8[2] = {0xC0, 0x80};  // 16384
  ASSERT_TRUE(ConvertAsioInput(loud.data(), take8, AsioInt16LSB, 1, 0, false, kPcm8, true, work));
  // 16384 + 30000 clamps to 32767 in the 16-bit scale before going back to 8 bits, which gives 127
  // + 128 = 255.
  EXPECT_EQ(take8[0], 32767 / 256 + 128);
  float takeF[2] = {0.75f, 0.f};
  const std::vector<uint8_t> half = Bytes(0.5f);
  ASSERT_TRUE(ConvertAsioInput(half.data(), takeF, AsioFloat32LSB, 1, 0, false, kPcmFloat, true, work));
  EXPECT_FLOAT_EQ(takeF[0], 1.0f);
  int32_t takeI[2] = {2000000000, 0};
  ASSERT_TRUE(ConvertAsioInput(half.data(), takeI, AsioFloat32LSB, 1, 0, false, kPcmInt32, true, work));
  // As in the monitoring add, an integer sum that is too large stops at 32767 << 16.
  EXPECT_EQ(takeI[0], 2147418112);
}

TEST(AsioConversion, EveryTypeCarriesA16BitSignalOutAndBackIn) {
  std::vector<int16_t> frames;
  // The first frame holds both extremes, -32768 on the left and 32767 on the right, and the
  // channels then run in opposite directions, so mixing them up is noticed.
  for (int i = 0; i < 64; ++i) {
    frames.push_back(static_cast<int16_t>(i * 1031 - 32768));
    frames.push_back(static_cast<int16_t>(32767 - i * 977));
  }
  const uint32_t types[] = {AsioInt16MSB,   AsioInt24MSB,   AsioInt32MSB,   AsioFloat32MSB, AsioFloat64MSB,
                            AsioInt32MSB16, AsioInt32MSB18, AsioInt32MSB20, AsioInt32MSB24, AsioInt16LSB,
                            AsioInt24LSB,   AsioInt32LSB,   AsioFloat32LSB, AsioFloat64LSB, AsioInt32LSB16,
                            AsioInt32LSB18, AsioInt32LSB20, AsioInt32LSB24};
  for (uint32_t type : types) {
    for (bool right : {false, true}) {
      // Eight bytes per sample is room for the widest type, the 64-bit float.
      std::vector<uint8_t> asio(64 * 8);
      std::vector<int16_t> back(128, 0);
      uint32_t work[64];
      ASSERT_TRUE(ConvertAsioOutput(asio.data(), frames.data(), type, 64, 0, right, kPcm16, false, 0, work));
      ASSERT_TRUE(ConvertAsioInput(asio.data(), back.data(), type, 64, 0, right, kPcm16, false, work));
      for (int i = 0; i < 64; ++i) {
        // The bool serves as the channel index, 0 or 1. Equality is exact because each type holds
        // at least 16 bits. A mistake made alike in both directions would cancel out here, which
        // is why the byte tests above are needed as well.
        ASSERT_EQ(back[2 * i + right], frames[2 * i + right]) << "type " << type << " frame " << i;
        ASSERT_EQ(back[2 * i + !right], 0) << "type " << type;
      }
    }
  }
}

TEST(AsioDriverGuid, ParsesTheRegistryText) {
  AsioGuid g{};
  ASSERT_TRUE(ParseAsioGuid("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", &g));
  EXPECT_EQ(g.data1, 0x0A1B2C3Du);
  EXPECT_EQ(g.data2, 0x4E5F);
  EXPECT_EQ(g.data3, 0x6071);
  // The last two groups of the text are stored as eight bytes in written order, so data4 begins
  // with 0x82 and ends with 0xF9.
  EXPECT_EQ(g.data4[0], 0x82);
  EXPECT_EQ(g.data4[7], 0xF9);
  // In turn: empty, one digit short, an underscore for a hyphen, a digit that is not hexadecimal,
  // and a text without braces padded to the right length of 38, which a length check alone would
  // let through.
  for (const char* bad : {"", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}", "{0A1B2C3D-4E5F-6071-8293_A4B5C6D7E8F9}",
                          "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9xx"})
    EXPECT_FALSE(ParseAsioGuid(bad, &g)) << bad;
}

}  // namespace
