// Per-step reverse and pitch of a sample track's render: "Reverse" and "Pitch Shift" with option 1
// act on the track's own audio, step by step, following the effect state at each step.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "samples/effect_curves.h"
#include "samples/effect_kernels.h"
#include "samples/effect_state.h"

namespace {

bool Abort() { return MixAbortRequested.load(std::memory_order_relaxed) != 0; }

// The value of one code at a step of the bar, -1 none; *effect gets the track that gave it.
int StepValue(int16_t track, int songBar, int step, int code, int device, int16_t* effect) {
  EffectStepState st;
  GetEffectStateAtStep(track, songBar, step, code, &st, device, -1, -1, false);
  if (effect) *effect = st.TrackOut;
  return st.Value == EffectStateNoValue ? -1 : st.Value;
}

}  // namespace

bool ApplyStepReverse(int16_t track, float* source, const float* slotData, int64_t offset,
                      int64_t length, int step96, int64_t frames, int songBar, int device,
                      int64_t bufferFrames) {
  if (!source || !slotData || frames <= 0 || offset < 0 || length <= 0) return true;
  // Frame i of the span stands at offset + i of the region; read backwards from its end.
  int64_t n = std::min(frames, length - offset);
  if (n <= 0) return true;
  // Each frame of the span is read once, just before it is rewritten: it is mixed in place, so
  // that the mixer's render allocates nothing here.
  int64_t barFrames = bufferFrames * std::max<int>(1, BuffersPerBar());
  int64_t perStep = std::max<int64_t>(1, barFrames / 96);
  int previous = -1;  // the backward copy's weight in 1/256
  bool ok = true;
  int64_t done = 0;
  for (int step = step96; done < n; ++step) {
    if (Abort()) {
      ok = false;
      break;
    }
    int64_t count = std::min(perStep, n - done);
    int r = StepValue(track, songBar, step, EffectReverse, device, nullptr);
    int wet = r < 0 ? 0 : r * 256 / 127;
    if (previous < 0) previous = wet;
    int64_t ramp = wet != previous ? std::min<int64_t>(count, 250) : 0;
    for (int64_t i = 0; i < count; ++i) {
      int w = i < ramp ? previous + static_cast<int>((wet - previous) * (i + 1) / ramp) : wet;
      int64_t f = done + i;
      const float* back = slotData + 2 * (length - 1 - (offset + f));
      for (int c = 0; c < 2; ++c) source[2 * f + c] = (source[2 * f + c] * (256 - w) + back[c] * w) / 256;
    }
    previous = wet;
    done += count;
  }
  return ok;
}

bool ApplyStepPitchShift(int16_t track, const float* source, int64_t length, float* work,
                         int64_t* produced, int step96, int bar, int device, int64_t start,
                         int64_t end, int* endFlag, int64_t stepFrames) {
  if (produced) *produced = 0;
  if (endFlag) *endFlag = 0;
  if (!source || !work || length <= 0) return true;
  stepFrames = std::max<int64_t>(1, stepFrames);
  int64_t last = end > 0 ? std::min(end, length) : length;
  int64_t first = std::clamp<int64_t>(start, 0, last);
  std::fill(work, work + 2 * first, 0.0f);
  // The source position of output frame `first`, stepping through the pitch of each step.
  double pos = 0;
  int64_t out = 0;
  int step = step96;
  while (out < last) {
    if (Abort()) return false;
    int16_t effect = -1;
    int p = StepValue(track, bar, step, EffectPitchShift, device, &effect);
    int range = 12;
    if (effect >= 0 && effect < SongHead.TrackCount && Track(effect).Pitch > 0) range = Track(effect).Pitch;
    range = std::min(range, MaxPitchShiftRange);
    double semitones = 0;
    if (p >= 0 && p != 64) semitones = p < 64 ? (p - 64) * range / 64.0 : (p - 63) * range / 64.0;
    double ratio = std::pow(2.0, semitones / 12);
    int64_t n = std::min(stepFrames, last - out);
    for (int64_t i = 0; i < n; ++i, ++out, pos += ratio) {
      if (pos >= length) {
        if (endFlag) *endFlag = 1;
        if (produced) *produced = out;
        return true;
      }
      if (out < first) continue;
      int64_t j = static_cast<int64_t>(pos);
      double frac = pos - j;
      for (int c = 0; c < 2; ++c) {
        float x0 = source[2 * j + c];
        float x1 = j + 1 < length ? source[2 * (j + 1) + c] : x0;
        work[2 * out + c] = static_cast<float>(x0 + (x1 - x0) * frac);
      }
    }
    ++step;
  }
  if (produced) *produced = out;
  return true;
}
