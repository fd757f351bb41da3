// Gathering a track's plain note adds and adding them in one pass (see the header). The
// destination is cut at every add's start, end and fade edges; within each stretch every add that
// covers it is either in its fades (added on its own, frame by frame, with the weights a single add
// gives) or at its plain gain, and the adds at their plain gain that follow each other are summed
// into each sample together: d = ((d + a x ga) + b x gb) + ..., the order the adds came in.
#include "engine/track_render_adds.h"

#include <atomic>

#include "engine/mix_kernels.h"

namespace {

std::atomic<bool> g_gathered{true};

// dst += src[0] x gain[0], then += src[1] x gain[1] ..., over n values, for N sources.
template <int N>
void AddSources(float* __restrict dst, const float* const* src, const float* gain, int64_t n) {
  const float* __restrict s0 = src[0];
  const float* __restrict s1 = src[N > 1 ? 1 : 0];
  const float* __restrict s2 = src[N > 2 ? 2 : 0];
  const float* __restrict s3 = src[N > 3 ? 3 : 0];
  const float g0 = gain[0], g1 = gain[N > 1 ? 1 : 0], g2 = gain[N > 2 ? 2 : 0],
              g3 = gain[N > 3 ? 3 : 0];
  for (int64_t i = 0; i < n; ++i) {
    float d = dst[i] + s0[i] * g0;
    if (N > 1) d = d + s1[i] * g1;
    if (N > 2) d = d + s2[i] * g2;
    if (N > 3) d = d + s3[i] * g3;
    dst[i] = d;
  }
}

// The run of adds at their plain gain waiting to be summed over one stretch.
struct Run {
  const float* src[4];
  float gain[4];
  int count;
};

void AddRun(Run& run, float* dst, int64_t frames) {
  const int64_t n = frames * 2;
  switch (run.count) {
    case 1: AddSources<1>(dst, run.src, run.gain, n); break;
    case 2: AddSources<2>(dst, run.src, run.gain, n); break;
    case 3: AddSources<3>(dst, run.src, run.gain, n); break;
    case 4: AddSources<4>(dst, run.src, run.gain, n); break;
    default: break;
  }
  run.count = 0;
}

// Frames first..last of an add's fade (from the add's own start) over dst, the weights as the
// single add computes them: frame i of the fade-in gain x (i + 1) / in, frame k of the fade-out
// gain x (out - 1 - k) / out.
void AddFade(const GatheredAdd& add, float* base, int64_t first, int64_t last) {
  const float* src = add.src;
  float* dst = base + add.start * 2;
  const int32_t outStart = add.frames - add.out;
  for (int64_t i = first; i < last; ++i) {
    float w;
    if (i < add.in)
      w = add.gain * static_cast<float>(i + 1) / static_cast<float>(add.in);
    else
      w = add.gain * static_cast<float>(add.out - 1 - (i - outStart)) / static_cast<float>(add.out);
    dst[i * 2] += src[i * 2] * w;
    dst[i * 2 + 1] += src[i * 2 + 1] * w;
  }
}

}  // namespace

void SetStereoAddsGathered(bool on) { g_gathered.store(on, std::memory_order_relaxed); }

void GatherStereoAdd(GatheredAdds& adds, float* base, int64_t start, const float* src,
                     int32_t frames, bool fadeIn, bool fadeOut, float gain) {
  if (frames <= 0) return;
  if (!g_gathered.load(std::memory_order_relaxed)) {
    AddStereoFramesFaded(base + start * 2, src, frames, fadeIn, fadeOut, gain, 0, 1.0f);
    return;
  }
  if (adds.count > 0 && (adds.base != base || adds.count >= GatheredAddCapacity))
    FlushGatheredAdds(adds);
  GatheredAdd& add = adds.adds[adds.count++];
  adds.base = base;
  add.start = start;
  add.src = src;
  add.frames = frames;
  add.in = fadeIn ? (frames < SoundFadeFrames ? frames : SoundFadeFrames) : 0;
  const int32_t rest = frames - add.in;
  add.out = fadeOut ? (rest < SoundFadeFrames ? rest : SoundFadeFrames) : 0;
  add.gain = gain;
}

void FlushGatheredAdds(GatheredAdds& adds) {
  const int count = adds.count;
  adds.count = 0;
  if (count <= 0 || !adds.base) return;
  float* const base = adds.base;
  // Every edge of every add, in order, once.
  int64_t edges[GatheredAddCapacity * 4];
  int edgeCount = 0;
  for (int j = 0; j < count; ++j) {
    const GatheredAdd& a = adds.adds[j];
    const int64_t each[4] = {a.start, a.start + a.in, a.start + a.frames - a.out, a.start + a.frames};
    for (int64_t e : each) {
      int k = edgeCount;
      while (k > 0 && edges[k - 1] > e) --k;
      if (k > 0 && edges[k - 1] == e) continue;
      for (int m = edgeCount; m > k; --m) edges[m] = edges[m - 1];
      edges[k] = e;
      ++edgeCount;
    }
  }
  for (int s = 0; s + 1 < edgeCount; ++s) {
    const int64_t from = edges[s], to = edges[s + 1];
    float* dst = base + from * 2;
    Run run{};
    for (int j = 0; j < count; ++j) {
      const GatheredAdd& a = adds.adds[j];
      if (from < a.start || to > a.start + a.frames) continue;
      const int64_t local = from - a.start;
      if (local < a.in || local >= a.frames - a.out) {
        AddRun(run, dst, to - from);
        AddFade(a, base, local, local + (to - from));
        continue;
      }
      if (run.count == 4) AddRun(run, dst, to - from);
      run.src[run.count] = a.src + local * 2;
      run.gain[run.count] = a.gain;
      ++run.count;
    }
    AddRun(run, dst, to - from);
  }
}
