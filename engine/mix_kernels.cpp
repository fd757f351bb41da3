/*
 * Works on interleaved stereo floats in 16-bit scale, from adding sounds into a mix to writing a
 * device's bytes. For a finished buffer the order matters: the peak is measured first,
 * ApplyMasterLevel derives its knee from that peak, and the conversion comes last, because its 16,
 * 24 and 32-bit cases do not clamp. No function keeps state between calls.
 */
#include "engine/mix_kernels.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "samples/sample_convert.h"

// With __restrict the compiler may assume that dst and src do not overlap, so callers must pass
// separate buffers.
void AddStereoFrames(float* __restrict dst, const float* __restrict src, int32_t frames) {
  const int32_t n = frames * 2;
  for (int32_t i = 0; i < n; ++i) dst[i] += src[i];
}

namespace {

// dst += src x gain over n values.
void AddScaled(float* __restrict dst, const float* __restrict src, int32_t n, float gain) {
  for (int32_t i = 0; i < n; ++i) dst[i] += src[i] * gain;
}

}  // namespace

int32_t EndAtZeroCrossing(const float* src, int32_t frames) {
  // Sounds this short keep their length; 400 frames is just room for a full fade-in and a full
  // fade-out of 200 each.
  if (frames <= 400) return frames;
  const float last = src[(frames - 1) * 2];
  if (last == 0.0f) return frames;
  const bool negative = last < 0.0f;
  int32_t end = frames - 1;  // the frame the search stands on
  // Each pass looks at the frame before end and steps onto it only if its left sample has the last
  // one's sign. With 1000 frames and the sign change at frame 990, end stops at 991 and 992 frames
  // are returned; without a change, 50 steps give 950.
  for (int32_t moved = 0; moved < ZeroCrossingSearchFrames && end - 1 > 400; ++moved) {
    const float left = src[(end - 1) * 2];
    if ((left < 0.0f) != negative || left == 0.0f) break;
    --end;
  }
  // The sound ends one frame after the frame where the search stopped.
  return end + 1 < frames ? end + 1 : frames;
}

void AddStereoFramesFaded(float* dst, const float* src, int32_t frames, bool fadeIn, bool fadeOut,
                          float gain, int32_t rampFrames, float rampFrom) {
  if (frames <= 0) return;
  int32_t i = 0;
  int32_t in = 0, out = 0;
  if (fadeIn) in = frames < SoundFadeFrames ? frames : SoundFadeFrames;
  if (fadeOut) {
    // The fade-in takes its frames first, so the fades never overlap: 300 frames with both give
    // 200 in and 100 out, 150 frames give 150 in and none out.
    int32_t rest = frames - in;
    out = rest < SoundFadeFrames ? rest : SoundFadeFrames;
  }
  for (; i < in; ++i) {
    // Counting from i + 1 makes the last fade-in frame reach the full gain, so the body follows
    // without a step.
    const float w = gain * static_cast<float>(i + 1) / static_cast<float>(in);
    dst[i * 2] += src[i * 2] * w;
    dst[i * 2 + 1] += src[i * 2 + 1] * w;
  }
  const int32_t bodyEnd = frames - out;
  if (rampFrames > 0) {
    const int32_t body = bodyEnd - i;
    int32_t count = rampFrames < body ? rampFrames : body;
    float g = rampFrom;
    // The slope comes from the whole rampFrames even when the body is shorter, so a short body
    // covers only part of the ramp. From 0.5 to 1 over 4 frames the gains are 0.625, 0.75, 0.875
    // and 1.
    const float step = (gain - rampFrom) / static_cast<float>(rampFrames);
    for (int32_t k = 0; k < count; ++k, ++i) {
      g += step;
      dst[i * 2] += src[i * 2] * g;
      dst[i * 2 + 1] += src[i * 2 + 1] * g;
    }
  }
  if (bodyEnd > i) {
    // At unit gain the plain add gives the same result without the multiplication.
    if (gain == 1.0f)
      AddStereoFrames(dst + i * 2, src + i * 2, bodyEnd - i);
    else
      AddScaled(dst + i * 2, src + i * 2, (bodyEnd - i) * 2, gain);
    i = bodyEnd;
  }
  for (int32_t k = 0; k < out; ++k, ++i) {
    // The last frame gets weight 0, so the sound ends in silence; with out = 200 the weights run
    // from 0.995 down.
    const float w = gain * static_cast<float>(out - 1 - k) / static_cast<float>(out);
    dst[i * 2] += src[i * 2] * w;
    dst[i * 2 + 1] += src[i * 2 + 1] * w;
  }
}

float PeakOfSamples(const float* samples, size_t count) {
  float peak = 0.0f;
  size_t i = 0;
#if defined(__SSE2__)
  // Four samples at a time: the largest finite magnitude of each lane, then of the lanes. The
  // comparisons are exact, so the order in which the maxima are taken changes nothing.
  if (count >= 4) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 largest = _mm_set1_ps(3.402823466e+38f);
    __m128 lanes = _mm_setzero_ps();
    for (; i + 4 <= count; i += 4) {
      const __m128 a = _mm_and_ps(_mm_loadu_ps(samples + i), magnitude);
      // Comparisons with a NaN are false and infinity fails the second one, so such lanes keep
      // their previous maximum.
      const __m128 take = _mm_and_ps(_mm_cmpgt_ps(a, lanes), _mm_cmple_ps(a, largest));
      lanes = _mm_or_ps(_mm_and_ps(take, a), _mm_andnot_ps(take, lanes));
    }
    float each[4];
    _mm_storeu_ps(each, lanes);
    for (float e : each)
      if (e > peak) peak = e;
  }
#endif
  // A sample that is not a number or infinite (a faulty plug-in's) is silenced by the master
  // level: it does not set the knee of the rest.
  for (; i < count; ++i) {
    const float a = std::fabs(samples[i]);
    if (a > peak && std::isfinite(a)) peak = a;
  }
  return peak;
}

bool ApplyMasterLevel(float* samples, size_t count, float peak, float gain) {
  const float loudest = peak * gain;
  if (loudest > 32767.0f) {
    // loudest is above 32767 here, so the divisor exceeds 1000 and k stays below 1. A loudest of
    // 33767 gives k = 0.5, which maps 33767 to 32767 and 32767 to 32267. This holds only if peak
    // was taken from these same samples.
    const float k = 1000.0f / (loudest - MasterKneeStart);
    size_t i = 0;
#if defined(__SSE2__)
    // Four samples at a time, with the same operations in the same order as below: both sides
    // of the knee are worked out and the one that applies is chosen.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 largest = _mm_set1_ps(3.402823466e+38f);
    const __m128 g4 = _mm_set1_ps(gain), k4 = _mm_set1_ps(k);
    const __m128 start = _mm_set1_ps(MasterKneeStart), negStart = _mm_set1_ps(-MasterKneeStart);
    for (; i + 4 <= count; i += 4) {
      const __m128 s = _mm_loadu_ps(samples + i);
      const __m128 finite = _mm_cmple_ps(_mm_and_ps(s, magnitude), largest);
      // The mask turns the product of a non-finite sample into 0, as the scalar loop does.
      const __m128 g = _mm_and_ps(finite, _mm_mul_ps(s, g4));
      const __m128 above = _mm_add_ps(start, _mm_mul_ps(k4, _mm_sub_ps(g, start)));
      const __m128 below = _mm_add_ps(negStart, _mm_mul_ps(k4, _mm_add_ps(g, start)));
      const __m128 isAbove = _mm_cmpgt_ps(g, start);
      const __m128 isBelow = _mm_cmplt_ps(g, negStart);
      __m128 r = _mm_or_ps(_mm_and_ps(isBelow, below), _mm_andnot_ps(isBelow, g));
      r = _mm_or_ps(_mm_and_ps(isAbove, above), _mm_andnot_ps(isAbove, r));
      _mm_storeu_ps(samples + i, r);
    }
#endif
    for (; i < count; ++i) {
      float g = std::isfinite(samples[i]) ? samples[i] * gain : 0.0f;
      if (g > MasterKneeStart)
        g = MasterKneeStart + k * (g - MasterKneeStart);
      else if (g < -MasterKneeStart)
        g = -MasterKneeStart + k * (g + MasterKneeStart);
      samples[i] = g;
    }
    return true;
  }
  // Runs even at a gain of 1, because it also silences samples that are not finite.
  for (size_t i = 0; i < count; ++i) samples[i] = std::isfinite(samples[i]) ? samples[i] * gain : 0.0f;
  return false;
}

void ConvertSamplesToPcm(const float* samples, size_t count, uint8_t* pcm, int bits,
                         bool floatOutput) {
  switch (bits) {
    case 8:
      for (size_t i = 0; i < count; ++i)
        pcm[i] = Pcm8FromScale16(samples[i]);
      break;
    case 24:
      for (size_t i = 0; i < count; ++i) {
        // A full-scale 32767 becomes 8388352, which still fits a signed 24-bit value; the three
        // low bytes of v are then its two's complement form.
        const int32_t v = static_cast<int32_t>(samples[i] * 256.0f);
        pcm[i * 3] = static_cast<uint8_t>(v & 0xFF);
        pcm[i * 3 + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        pcm[i * 3 + 2] = static_cast<uint8_t>((v >> 16) & 0xFF);
      }
      break;
    case 32:
      if (floatOutput) {
        for (size_t i = 0; i < count; ++i) {
          const float v = samples[i] / 32768.0f;
          // pcm is a byte pointer with no promised alignment, so the value is copied rather than
          // stored through a cast pointer.
          std::memcpy(pcm + i * 4, &v, 4);
        }
      } else {
        for (size_t i = 0; i < count; ++i) {
          const int32_t v = static_cast<int32_t>(static_cast<double>(samples[i]) * 65536.0);
          std::memcpy(pcm + i * 4, &v, 4);
        }
      }
      break;
    // Every width other than 8, 24 and 32 is written as 16 bits.
    default:
      for (size_t i = 0; i < count; ++i) {
        const int16_t v = static_cast<int16_t>(static_cast<int32_t>(samples[i]));
        std::memcpy(pcm + i * 2, &v, 2);
      }
      break;
  }
}
