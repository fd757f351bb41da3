/*
 * Reads raw frames into samples, then finds where each sound begins and derives its pitch from
 * rising zero crossings.
 */
#include "testkit/capture/heard_pitches.h"

#include <cstdio>
#include <cstdlib>

namespace corvina_testkit {

std::vector<int16_t> ReadRecordedLeft(const std::string& path) {
  std::vector<int16_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  unsigned char frame[4];
  while (std::fread(frame, 1, 4, f) == 4) out.push_back(static_cast<int16_t>(frame[0] | (frame[1] << 8)));
  std::fclose(f);
  return out;
}

std::vector<double> PitchesAfterQuiet(const std::vector<int16_t>& pcm, int rate, int skipMs) {
  std::vector<double> pitches;
  // A full second, so that a sound at the very first sample counts as an onset.
  int64_t quiet = rate;
  const int64_t n = static_cast<int64_t>(pcm.size());
  for (int64_t i = 0; i < n; ++i) {
    if (std::abs(pcm[static_cast<size_t>(i)]) > 1500) {
      if (quiet >= rate / 10) {
        const int64_t from = i + static_cast<int64_t>(rate) * skipMs / 1000, to = from + rate * 15 / 100;
        // A window cut off by the recording's end is not measured.
        if (to >= n) break;
        int crossings = 0;
        int64_t first = -1, last = -1;
        for (int64_t k = from + 1; k < to; ++k)
          if (pcm[static_cast<size_t>(k - 1)] < 0 && pcm[static_cast<size_t>(k)] >= 0) {
            if (first < 0) first = k;
            last = k;
            ++crossings;
          }
        // Crossings bound one period fewer: 66 of them over 6,500 samples at 44,100 Hz give 65 *
        // 44,100 / 6,500 = 441 Hz.
        if (crossings > 1) pitches.push_back((crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first));
        i = to;
      }
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return pitches;
}

}  // namespace corvina_testkit
