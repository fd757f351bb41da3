// Gathering a track's plain note adds and adding them in one pass (see the header). The
// destination is cut at every add's start, end and fade edges; within each stretch every add that
// covers it is either in its fades (added on its own, frame by frame, with the weights a single add
// gives) or at its plain gain, and the adds at their plain gain that follow each other are summed
// into each sample together: d = ((d + a x ga) + b x gb) + ..., the order the adds came in.
#include "engine/track_render_adds.h"

#include <atomic>

#include "engine/mix_kernels.h"

// The adds are gathered where single-precision arithmetic is done in SSE registers (every 64-bit
// build): there every sum rounds to single precision at each add, as one add per note's does.
// The 32-bit build's x87 arithmetic would hold a gathered sum at a higher precision between two
// notes' adds, so there each note is added at once.
#if defined(__SSE2__) && defined(__SSE2_MATH__)
#define GATHERED_ADDS 1
#else
#define GATHERED_ADDS 0
#endif

#if GATHERED_ADDS
#include <immintrin.h>
#endif

namespace {

std::atomic<bool> g_gathered{true};
std::atomic<bool> g_wideAllowed{true};

// dst += src[0] x gain[0], then += src[1] x gain[1] ..., over n values, for N sources, four and
// (where the processor has them) eight values at a time: the same single-precision multiply and
// add per value, in the same order, as a scalar add gives.
template <int N>
inline __attribute__((always_inline)) void AddSourcesTail(float* dst, const float* const* src,
                                                          const float* gain, int64_t i, int64_t n) {
  for (; i < n; ++i) {
    float d = dst[i];
    for (int k = 0; k < N; ++k) d = d + src[k][i] * gain[k];
    dst[i] = d;
  }
}

#if GATHERED_ADDS
template <int N>
void AddSources(float* dst, const float* const* src, const float* gain, int64_t n) {
  __m128 g[N];
  for (int k = 0; k < N; ++k) g[k] = _mm_set1_ps(gain[k]);
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128 d = _mm_loadu_ps(dst + i);
    for (int k = 0; k < N; ++k) d = _mm_add_ps(d, _mm_mul_ps(_mm_loadu_ps(src[k] + i), g[k]));
    _mm_storeu_ps(dst + i, d);
  }
  AddSourcesTail<N>(dst, src, gain, i, n);
}

template <int N>
__attribute__((target("avx"))) void AddSourcesWide(float* dst, const float* const* src,
                                                    const float* gain, int64_t n) {
  __m256 g[N];
  for (int k = 0; k < N; ++k) g[k] = _mm256_set1_ps(gain[k]);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 d = _mm256_loadu_ps(dst + i);
    for (int k = 0; k < N; ++k)
      d = _mm256_add_ps(d, _mm256_mul_ps(_mm256_loadu_ps(src[k] + i), g[k]));
    _mm256_storeu_ps(dst + i, d);
  }
  AddSourcesTail<N>(dst, src, gain, i, n);
}

// Whether the processor and the system keep the eight-value registers.
const bool g_wide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

template <int N>
void AddSourcesHere(float* dst, const float* const* src, const float* gain, int64_t n) {
  if (g_wide && g_wideAllowed.load(std::memory_order_relaxed)) AddSourcesWide<N>(dst, src, gain, n);
  else AddSources<N>(dst, src, gain, n);
}
#else
template <int N>
void AddSourcesHere(float* dst, const float* const* src, const float* gain, int64_t n) {
  AddSourcesTail<N>(dst, src, gain, 0, n);
}
#endif

// The run of adds at their plain gain waiting to be summed over one stretch.
struct Run {
  const float* src[4];
  float gain[4];
  int count;
};

void AddRun(Run& run, float* dst, int64_t frames) {
  const int64_t n = frames * 2;
  switch (run.count) {
    case 1: AddSourcesHere<1>(dst, run.src, run.gain, n); break;
    case 2: AddSourcesHere<2>(dst, run.src, run.gain, n); break;
    case 3: AddSourcesHere<3>(dst, run.src, run.gain, n); break;
    case 4: AddSourcesHere<4>(dst, run.src, run.gain, n); break;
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

void SetStereoAddsGathered(bool on, bool wide) {
  g_gathered.store(on, std::memory_order_relaxed);
  g_wideAllowed.store(wide, std::memory_order_relaxed);
}

void GatherStereoAdd(GatheredAdds& adds, float* base, int64_t start, const float* src,
                     int32_t frames, bool fadeIn, bool fadeOut, float gain) {
  if (frames <= 0) return;
  if (!GATHERED_ADDS || !g_gathered.load(std::memory_order_relaxed)) {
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
