// The ASIO sample conversions against sox, a converter we did not write: every sample type a card
// can ask for, out of a 16-bit mix and into a take, must hold what sox makes of the same signal in
// that format (byte-exact for the integer types, within one step of a float's last bit at full scale). The
// right-aligned 32-bit containers are compared with sox's 16- and 24-bit samples sign-extended, and
// the 18- and 20-bit ones with its 32-bit samples shifted down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/asio_driver.h"
#include "engine/asio_formats.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::CommandOutput;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;

constexpr int kFrames = 2205;  // 50 ms at 44100 Hz

struct SoxType {
  uint32_t type;
  const char* encoding;  // sox -e
  int bits;              // sox -b
  int shift;             // a right-aligned container: bits the value is shifted down by
};

const SoxType kTypes[] = {
    {AsioInt16LSB, "signed", 16, 0},          {AsioInt16MSB, "signed", 16, 0},
    {AsioInt24LSB, "signed", 24, 0},          {AsioInt24MSB, "signed", 24, 0},
    {AsioInt32LSB, "signed", 32, 0},          {AsioInt32MSB, "signed", 32, 0},
    {AsioFloat32LSB, "floating-point", 32, 0}, {AsioFloat32MSB, "floating-point", 32, 0},
    {AsioFloat64LSB, "floating-point", 64, 0}, {AsioFloat64MSB, "floating-point", 64, 0},
    {AsioInt32LSB16, "signed", 16, 0},        {AsioInt32MSB16, "signed", 16, 0},
    {AsioInt32LSB18, "signed", 32, 14},       {AsioInt32MSB18, "signed", 32, 14},
    {AsioInt32LSB20, "signed", 32, 12},       {AsioInt32MSB20, "signed", 32, 12},
    {AsioInt32LSB24, "signed", 24, 0},        {AsioInt32MSB24, "signed", 24, 0},
};

bool BigEndian(uint32_t type) { return type < AsioInt16LSB; }
bool Container(uint32_t type) { return (type >= 8 && type <= 11) || (type >= 24 && type <= 27); }

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// sox's raw samples of a mono raw file in a format, as the ASIO buffer of the type holds them.
std::string SoxRaw(const std::string& input, const char* inFormat, const SoxType& t, const TempFolder& dir) {
  const std::string out = dir.File("sox_" + std::to_string(t.type) + ".raw");
  const std::string command = "sox -D -t raw -r 44100 -c 1 " + std::string(inFormat) + " " + Quote(input) +
                              " -t raw -e " + t.encoding + " -b " + std::to_string(t.bits) +
                              (BigEndian(t.type) ? " -B " : " -L ") + Quote(out) + " 2>&1";
  const std::string said = CommandOutput(command);
  EXPECT_EQ(said, "") << command;
  std::string bytes = ReadWholeFile(out);
  if (!Container(t.type)) return bytes;
  // Into a 32-bit container: sign-extended from sox's width, or sox's 32 bits shifted down.
  const int width = t.bits / 8;
  const bool big = BigEndian(t.type);
  std::string wide;
  for (size_t at = 0; at + width <= bytes.size(); at += width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[at + (big ? i : width - 1 - i)]);
      v = (v << 8) | b;
    }
    int32_t value = static_cast<int32_t>(v << (32 - 8 * width)) >> (32 - 8 * width);
    value >>= t.shift;
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) wide += static_cast<char>(u >> (8 * (big ? 3 - i : i)));
  }
  return wide;
}

// A stereo 16-bit test signal: a tone on the left, a softer one and a sweep on the right, made by sox.
std::vector<int16_t> MakeSignal(const TempFolder& dir) {
  const std::string path = dir.File("signal.raw");
  const std::string said = CommandOutput("sox -D -n -t raw -r 44100 -c 2 -e signed -b 16 -L " + Quote(path) +
                                         " synth 0.05 sine 997 sine 200-9000 vol 0.95 2>&1");
  EXPECT_EQ(said, "");
  const std::string bytes = ReadWholeFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  EXPECT_EQ(samples.size(), static_cast<size_t>(2 * kFrames));
  return samples;
}

// Compares integer bytes exactly, floats within one step of their last bit.
void ExpectSame(const std::string& ours, const std::string& sox, const SoxType& t) {
  ASSERT_EQ(ours.size(), sox.size()) << t.type;
  if (std::strcmp(t.encoding, "floating-point") != 0) {
    EXPECT_TRUE(ours == sox) << "type " << t.type << " differs from sox";
    return;
  }
  // sox carries samples as 32-bit integers inside and rounds on the way, so floats are compared
  // within one step of a float's last bit at full scale (2^-24).
  const int n = t.bits / 8;
  const bool big = BigEndian(t.type);
  for (size_t at = 0; at < ours.size(); at += n) {
    uint64_t a = 0, b = 0;
    for (int i = 0; i < n; ++i) {
      const int k = big ? i : n - 1 - i;
      a = (a << 8) | static_cast<uint8_t>(ours[at + k]);
      b = (b << 8) | static_cast<uint8_t>(sox[at + k]);
    }
    double x = 0, y = 0;
    if (n == 4) {
      float fa, fb;
      const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
      std::memcpy(&fa, &ua, 4);
      std::memcpy(&fb, &ub, 4);
      x = fa;
      y = fb;
    } else {
      std::memcpy(&x, &a, 8);
      std::memcpy(&y, &b, 8);
    }
    ASSERT_LE(std::fabs(x - y), 1.0 / 16777216.0) << "type " << t.type << " sample " << at / n << ": " << x << " vs " << y;
  }
}

TEST(AsioFormatsAgainstSox, EveryTypeOutOfA16BitMix) {
  TempFolder dir;
  const std::vector<int16_t> signal = MakeSignal(dir);
  ASSERT_FALSE(signal.empty());
  for (int channel = 0; channel < 2; ++channel) {
    // The channel alone, for sox.
    std::vector<int16_t> mono(kFrames);
    for (int i = 0; i < kFrames; ++i) mono[i] = signal[2 * i + channel];
    const std::string monoPath = dir.File("mono.raw");
    ASSERT_TRUE(corvina_test::WriteWholeFile(
        monoPath, std::string(reinterpret_cast<const char*>(mono.data()), mono.size() * 2)));
    for (const SoxType& t : kTypes) {
      int32_t bytes = 0, kind = 0;
      ASSERT_TRUE(GetAsioSampleFormat(t.type, &bytes, &kind));
      std::string ours(static_cast<size_t>(kFrames) * bytes, '\0');
      std::vector<uint32_t> work(kFrames);
      ASSERT_TRUE(ConvertAsioOutput(ours.data(), signal.data(), t.type, kFrames, 0, channel == 1,
                                    AsioPcmFormat{16, false}, false, 0, work.data()));
      ExpectSame(ours, SoxRaw(monoPath, "-e signed -b 16 -L", t, dir), t);
    }
  }
}

TEST(AsioFormatsAgainstSox, EveryTypeIntoA32BitTake) {
  // A float signal finer than 16 bits, which sox puts into each type; the take (32-bit integer for
  // the integer types, float for the float types) must hold what sox makes of that input.
  TempFolder dir;
  const std::string source = dir.File("fine.raw");
  ASSERT_EQ(CommandOutput("sox -D -n -t raw -r 44100 -c 1 -e floating-point -b 64 -L " + Quote(source) +
                          " synth 0.05 sine 331 vol 0.9 2>&1"),
            "");
  for (const SoxType& t : kTypes) {
    const std::string asio = SoxRaw(source, "-e floating-point -b 64 -L", t, dir);
    int32_t bytes = 0, kind = 0;
    ASSERT_TRUE(GetAsioSampleFormat(t.type, &bytes, &kind));
    ASSERT_EQ(asio.size(), static_cast<size_t>(kFrames) * bytes) << t.type;
    const bool isFloat = kind == AsioKindFloat;
    std::vector<uint8_t> take(static_cast<size_t>(kFrames) * 8, 0);
    std::vector<uint32_t> work(kFrames);
    ASSERT_TRUE(ConvertAsioInput(asio.data(), take.data(), t.type, kFrames, 0, true, AsioPcmFormat{32, isFloat},
                                 false, work.data()));
    std::string ours;
    for (int i = 0; i < kFrames; ++i) {
      ours.append(reinterpret_cast<const char*>(take.data()) + 8 * i + 4, 4);
      ASSERT_EQ(std::memcmp(take.data() + 8 * i, "\0\0\0\0", 4), 0) << "the left channel was touched";
    }
    // sox's reading of the same ASIO samples at the take's format; a container's value is
    // compared at full scale.
    std::string expected;
    if (Container(t.type)) {
      const bool big = BigEndian(t.type);
      const int valueBits = t.type == AsioInt32LSB16 || t.type == AsioInt32MSB16 ? 16
                            : t.type == AsioInt32LSB18 || t.type == AsioInt32MSB18 ? 18
                            : t.type == AsioInt32LSB20 || t.type == AsioInt32MSB20 ? 20 : 24;
      for (size_t at = 0; at + 4 <= asio.size(); at += 4) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(asio[at + (big ? i : 3 - i)]);
        const uint32_t full = v << (32 - valueBits);
        for (int i = 0; i < 4; ++i) expected += static_cast<char>(full >> (8 * i));
      }
    } else {
      const std::string asioPath = dir.File("asio.raw");
      ASSERT_TRUE(corvina_test::WriteWholeFile(asioPath, asio));
      const std::string in = std::string("-e ") + t.encoding + " -b " + std::to_string(t.bits) +
                             (BigEndian(t.type) ? " -B" : " -L");
      const SoxType takeType = isFloat ? SoxType{AsioFloat32LSB, "floating-point", 32, 0}
                                       : SoxType{AsioInt32LSB, "signed", 32, 0};
      expected = SoxRaw(asioPath, in.c_str(), takeType, dir);
    }
    ExpectSame(ours, expected, isFloat ? SoxType{AsioFloat32LSB, "floating-point", 32, 0} : SoxType{AsioInt32LSB, "signed", 32, 0});
  }
}

}  // namespace
