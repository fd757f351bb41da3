// The plain adds of one track's render, gathered and added in one pass: the notes of a step
// sequence overlap (a note sounds on while the next ones start), and adding each note on its own
// reads and writes the destination once per note. Gathered, every stretch of the destination is
// read and written once for all the notes that sound in it. Each sample still receives the same
// float operations in the same order as one add per note would give it, so the sum is the same
// bit for bit.
#pragma once

#include <cstdint>

// At most this many adds wait at a time; one more adds those gathered first.
constexpr int GatheredAddCapacity = 32;

struct GatheredAdd {
  int64_t start;     // the first destination frame
  const float* src;  // stereo frames, never inside the destination
  int32_t frames;
  int32_t in, out;   // frames of the fade-in at the start and of the fade-out at the end
  float gain;
};

// The adds waiting for one destination (stereo frames from base). Kept by the caller's render,
// so that renders on several threads never share it.
struct GatheredAdds {
  float* base;
  int count;
  GatheredAdd adds[GatheredAddCapacity];
};

// What AddStereoFramesFaded without a ramp does to base + start x 2, gathered: it is done by the
// next FlushGatheredAdds, which the caller runs before anything else reads or writes base. A
// different destination, or a full list, flushes first.
void GatherStereoAdd(GatheredAdds& adds, float* base, int64_t start, const float* src,
                     int32_t frames, bool fadeIn, bool fadeOut, float gain);
// Adds every gathered add into its destination and empties the list.
void FlushGatheredAdds(GatheredAdds& adds);

// Off, every add is made at once, one note at a time (the comparison of the tests); without wide,
// the gathered adds are summed four values at a time even where eight could be.
void SetStereoAddsGathered(bool on, bool wide = true);
