// A tone for a test to play, and what a test heard of one: the frequency of the loud part of a
// recording of the sound sink.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace corvina_test {

// A second of a 440 Hz sine of an amplitude at rate, 16-bit stereo frames.
inline std::vector<int16_t> SecondOf440(double amplitude, int rate) {
  std::vector<int16_t> frames(static_cast<size_t>(rate) * 2);
  for (int i = 0; i < rate; ++i)
    frames[2 * static_cast<size_t>(i)] = frames[2 * static_cast<size_t>(i) + 1] =
        static_cast<int16_t>(amplitude * std::sin(2 * 3.14159265358979323846 * 440.0 * i / rate));
  return frames;
}

// The frequency of the loud part of a recording (16-bit stereo at rate, left channel), from the
// median span between rising zero crossings while the signal passes a quarter of the tone's
// amplitude (a gap the loaded machine leaves in the sink does not count); 0 when too little was
// heard.
inline double HeardToneFrequency(const std::string& pcmPath, double amplitude, int rate) {
  const std::string bytes = ReadWholeFile(pcmPath);
  std::vector<int16_t> left(bytes.size() / 4);
  for (size_t i = 0; i < left.size(); ++i)
    left[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * i]) | (static_cast<uint8_t>(bytes[4 * i + 1]) << 8));
  std::vector<size_t> spans;
  size_t previous = 0;
  int loud = 0;  // frames since the signal last passed a quarter of the tone's amplitude
  for (size_t i = 1; i < left.size(); ++i) {
    loud = std::abs(left[i]) > amplitude / 4 ? 0 : loud + 1;
    if (loud > 200) previous = 0;  // quiet: the next crossing starts afresh
    if (left[i - 1] < 0 && left[i] >= 0 && loud < 200) {
      if (previous) spans.push_back(i - previous);
      previous = i;
    }
  }
  if (spans.size() < 10) return 0;
  std::sort(spans.begin(), spans.end());
  return static_cast<double>(rate) / static_cast<double>(spans[spans.size() / 2]);
}

// How long a tone was heard in a recording's left channel, in seconds: the 10 ms blocks whose
// loudest sample passes half the tone's amplitude (a gap the loaded machine leaves in the sink
// counts for none).
inline double HeardLoudSeconds(const std::vector<int16_t>& left, double amplitude, int rate) {
  const size_t block = static_cast<size_t>(rate) / 100;
  int loud = 0;
  for (size_t at = 0; block && at + block <= left.size(); at += block) {
    int peak = 0;
    for (size_t i = at; i < at + block; ++i) peak = std::max(peak, std::abs(static_cast<int>(left[i])));
    if (peak > amplitude / 2) ++loud;
  }
  return loud / 100.0;
}

}  // namespace corvina_test
