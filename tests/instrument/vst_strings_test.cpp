/*
 * Checks the helpers that turn plugin values into short display texts. One table lists a helper,
 * its input and the exact text expected, and Render picks the helper, converts the input to its
 * type and returns what was written. Padding blanks are part of the comparison.
 */
#include "instrument/vst_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

enum class Helper { Float, Long, Decibel, Hertz, Millis };

// The sample rate is read only by the Hertz and Millis helpers; the other cases leave it at 0.
struct StringCase {
  Helper helper;
  double value;
  float sampleRate;
  const char* expected;
};

std::string Render(const StringCase& c) {
  char text[32];
  // The buffer is filled with a visible letter so that a zero byte already in memory cannot hide a
  // missing terminator.
  std::memset(text, 'x', sizeof text);
  switch (c.helper) {
    case Helper::Float: float2string(static_cast<float>(c.value), text); break;
    case Helper::Long: long2string(static_cast<int32_t>(c.value), text); break;
    case Helper::Decibel: dB2string(static_cast<float>(c.value), text); break;
    case Helper::Hertz: Hz2string(static_cast<float>(c.value), c.sampleRate, text); break;
    case Helper::Millis: ms2string(static_cast<float>(c.value), c.sampleRate, text); break;
  }
  // Every text fits the 9-character buffers hosts hand over.
  EXPECT_LE(std::strlen(text), 8u);
  return text;
}

// Hertz takes a period in samples: 44100 / 100 = 441, while a period of 0 gives 0. Millis computes
// 441 x 1000 / 44100 = 10, and a rate of 0 ends in the overflow text. Decibel is 20 x log10 of the
// value, with zero and negative input shown as minus infinity. Long treats the two signs
// differently: nine positive digits give the overflow text, but a long negative number is cut to
// eight characters.
TEST(VstStrings, EightCharacterTexts) {
  const StringCase cases[] = {
      {Helper::Float, 1.5, 0, "1.500000"},
      {Helper::Float, -2.25, 0, "-2.25000"},
      {Helper::Float, 0.0, 0, "0.000000"},
      {Helper::Float, 0.125, 0, "0.125000"},
      {Helper::Float, -0.5, 0, "-0.50000"},
      {Helper::Float, 440.0, 0, "440.0000"},
      {Helper::Float, 0.05, 0, "0.050000"},
      {Helper::Float, 1234567.0, 0, "1234567."},
      // Integer parts of 8 characters show whole, without the point.
      {Helper::Float, 12345678.0, 0, "12345678"},
      {Helper::Float, -1234567.0, 0, "-1234567"},
      {Helper::Float, -9999999.0, 0, "-9999999"},
      {Helper::Float, 123456789.0, 0, " Huge!  "},
      {Helper::Float, -10000000.0, 0, " Huge!  "},
      {Helper::Float, 1.0 / 0.0, 0, " Huge!  "},
      {Helper::Long, 5, 0, "      5"},
      {Helper::Long, 0, 0, "      0"},
      {Helper::Long, -42, 0, "    -42"},
      {Helper::Long, 99999999, 0, "99999999"},
      {Helper::Long, 100000000, 0, " Huge!  "},
      {Helper::Long, -123456789, 0, "-1234567"},
      {Helper::Decibel, 1.0, 0, "0.000000"},
      {Helper::Decibel, 10.0, 0, "20.00000"},
      {Helper::Decibel, 0.1, 0, "-20.0000"},
      {Helper::Decibel, 0.0, 0, "  -oo   "},
      {Helper::Decibel, -1.0, 0, "  -oo   "},
      {Helper::Hertz, 100.0, 44100.0f, "441.0000"},
      {Helper::Hertz, 0.0, 44100.0f, "0.000000"},
      {Helper::Millis, 441.0, 44100.0f, "10.00000"},
      {Helper::Millis, 22050.0, 44100.0f, "500.0000"},
      {Helper::Millis, 100.0, 0.0f, " Huge!  "},
  };
  for (const StringCase& c : cases) {
    EXPECT_EQ(Render(c), c.expected) << "helper " << static_cast<int>(c.helper) << " value "
                                     << c.value;
  }
}

}  // namespace
