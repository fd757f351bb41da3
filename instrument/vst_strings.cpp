/*
 * Formats numbers into fixed eight-character texts for parameter displays. The decibel, frequency
 * and millisecond helpers convert their input first and hand the result to the float formatter, so
 * its limits and its overflow text apply to them too. The integer helper formats on its own. No
 * state is shared; the caller owns the buffer.
 */
#include "instrument/vst_strings.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/safe_divide.h"

namespace {

// Eight visible characters plus the terminator, so copying sizeof kHugeText bytes also ends the
// string.
const char kHugeText[] = " Huge!  ";
const int kTextWidth = 8;

void WriteHuge(char* text) { std::memcpy(text, kHugeText, sizeof kHugeText); }

}  // namespace

void float2string(float value, char* text) {
  if (!text) return;
  double v = value;
  if (!std::isfinite(v)) {
    WriteHuge(text);
    return;
  }
  const bool negative = v < 0.0;
  if (negative) v = -v;
  // The minus sign takes one of the eight places, so a negative value may have seven integer
  // digits and a positive one eight.
  if ((negative && v > 9999999.0) || (!negative && v > 99999999.0)) {
    WriteHuge(text);
    return;
  }

  // Integer digits, least significant first; the limits above keep them within 8 characters.
  char digits[kTextWidth];
  int digitCount = 0;
  double integer = std::floor(v);
  // The body runs once even for an integer part of 0, which gives 0.25 its leading "0".
  do {
    digits[digitCount++] = static_cast<char>('0' + static_cast<int>(std::fmod(integer, 10.0)));
    integer = std::floor(integer / 10.0);
  } while (integer >= 1.0 && digitCount < kTextWidth);

  int used = 0;
  if (negative) text[used++] = '-';
  while (digitCount > 0) text[used++] = digits[--digitCount];
  // The point only where it still fits: an integer part of 8 characters shows whole.
  if (used < kTextWidth) text[used++] = '.';

  const int fractionDigits = kTextWidth - used;
  if (fractionDigits > 0) {
    // Scales the fraction so that its digits become an integer, then fills from the right. For
    // 1.5, "1." leaves 6 places: 0.5 becomes 500000 and the text reads "1.500000". Digits beyond
    // the last place are cut, not rounded.
    double fraction = std::fmod(v, 1.0) * std::pow(10.0, fractionDigits);
    for (int k = kTextWidth - 1; k >= used; --k) {
      if (fraction <= 0.0) {
        text[k] = '0';
      } else {
        text[k] = static_cast<char>('0' + static_cast<int>(std::fmod(fraction, 10.0)));
        fraction = std::floor(fraction / 10.0);
      }
    }
    used = kTextWidth;
  }
  text[used] = '\0';
}

void long2string(int32_t value, char* text) {
  if (!text) return;
  if (value >= 100000000) {
    WriteHuge(text);
    return;
  }
  char wide[16];
  std::snprintf(wide, sizeof wide, "%7d", static_cast<int>(value));
  // Up to seven characters, the eighth byte copied is the terminator from snprintf; an eight-digit
  // value fills all eight, and the next line ends it.
  std::memcpy(text, wide, kTextWidth);
  text[kTextWidth] = '\0';
}

void dB2string(float value, char* text) {
  if (!text) return;
  // Written as a negated test so that NaN also takes this branch instead of reaching the
  // logarithm.
  if (!(value > 0.0f)) {
    std::strcpy(text, "  -oo   ");
    return;
  }
  float2string(static_cast<float>(20.0 * std::log10(value)), text);
}

void Hz2string(float samples, float sampleRate, char* text) {
  if (samples == 0.0f) {
    float2string(0.0f, text);
    return;
  }
  float2string(sampleRate / samples, text);
}

void ms2string(float samples, float sampleRate, char* text) {
  // A zero rate gives the large safe quotient, which shows as " Huge!  ".
  float2string(SafeDivide(samples * 1000.0f, sampleRate), text);
}
