/*
 * Converts audio between PCM bytes of 8, 16, 24 or 32 bits and working values, then resamples,
 * fades and re-levels them in place. Float values keep the 16-bit scale, full level near 32767
 * rather than 1.0, so both number forms share their arithmetic; only float PCM is scaled by 32768
 * on the way in and out. Frames are stereo pairs, left first, so frame i starts at value 2 x i;
 * functions taking `count` count single values, those taking `frames` count pairs. No state is
 * kept between calls: a sound handled in pieces needs its position passed in.
 */
#include "samples/sample_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "base/heaps.h"

namespace {

// Built from single bytes, low byte first, so the pointer needs no alignment; 24-bit samples are
// read through it at odd addresses.
inline int16_t Read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

inline int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

inline float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return f;
}

// The range is symmetric, so -32768 becomes -32767 and counts as clipped. The flag is only ever
// set, which lets one flag gather the result of a whole loop.
inline int32_t Clamp16(int64_t v, int* clipped) {
  if (v > 32767) {
    *clipped = 1;
    return 32767;
  }
  if (v < -32767) {
    *clipped = 1;
    return -32767;
  }
  return static_cast<int32_t>(v);
}

// Unlike Clamp16 this keeps -32768 and reports nothing; it guards the narrowing cast, which would
// otherwise wrap a loud value to the opposite sign.
inline int16_t Hold16(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// The fade shape: linear, or log10(1 + 9t) with the curve flag.
inline double Shape(double t, int curve) { return curve ? std::log10(1.0 + 9.0 * t) : t; }

inline void Scale16(int16_t* frame, double g) {
  frame[0] = Hold16(TruncToInt32(frame[0] * g));
  frame[1] = Hold16(TruncToInt32(frame[1] * g));
}

inline void ScaleFloat(float* frame, double g) {
  frame[0] = static_cast<float>(frame[0] * g);
  frame[1] = static_cast<float>(frame[1] * g);
}

// Frames i of a slower-reading resample whose right neighbour still lies in the source:
// trunc(i x ratio) + 1 < source frames. Counted from 0, at most `limit`.
int32_t FramesBeforeSourceEnd(int32_t source_frames, double ratio, int32_t limit) {
  // Interpolation needs two frames, so a shorter source yields none.
  if (source_frames < 2 || limit <= 0) return 0;
  double bound = (source_frames - 1) / ratio;
  // The quotient is compared with the limit before the cast, since a very small ratio can push it
  // beyond the integer range. Five source frames at ratio 0.5 give 4 / 0.5 = 8: frame 7 reads at
  // 3.5 and needs source frame 4, the last one, while frame 8 would need frame 5. The two loops
  // below then correct a rounding error in the division.
  int64_t n = bound >= static_cast<double>(limit) ? limit : static_cast<int64_t>(std::ceil(bound));
  if (n > limit) n = limit;
  if (n < 0) n = 0;
  while (n > 0 && static_cast<int64_t>((n - 1) * ratio) + 1 >= source_frames) --n;
  while (n < limit && static_cast<int64_t>(n * ratio) + 1 < source_frames) ++n;
  return static_cast<int32_t>(n);
}

// The last frame index that a faster-reading resample can fill without a bound test:
// trunc((source frames - 2) / ratio); -1 when the source has fewer than two frames.
int64_t BoundFreeEnd(int32_t source_frames, double ratio) {
  if (source_frames < 2) return -1;
  // Ten source frames at ratio 2 give 8 / 2 = 4: output frame 4 reads source frames 8 and 9, the
  // last pair. The result is an index, so loops run up to and including it.
  double end = (source_frames - 2) / ratio;
  return end >= 2147483647.0 ? 2147483647 : static_cast<int64_t>(end);
}

// Reads source frames j and j + 1, so the caller must make sure that j + 1 exists. Both results
// are computed before anything is stored, because source and dest may be the same buffer. In mono
// the left channel alone is read and goes to both sides.
inline void Interpolate16(const int16_t* source, int16_t* dest, int32_t i, double ratio, bool mono) {
  double x = i * ratio;
  int32_t j = static_cast<int32_t>(x);
  float f = static_cast<float>(x - j);
  const int16_t* a = source + 2 * static_cast<int64_t>(j);
  float left = a[0] + (a[2] - a[0]) * f;
  int16_t l = static_cast<int16_t>(left);
  int16_t* d = dest + 2 * static_cast<int64_t>(i);
  if (mono) {
    d[0] = l;
    d[1] = l;
  } else {
    float right = a[1] + (a[3] - a[1]) * f;
    d[0] = l;
    d[1] = static_cast<int16_t>(right);
  }
}

inline void InterpolateFloat(const float* source, float* dest, int32_t i, double ratio, bool mono) {
  double x = i * ratio;
  int32_t j = static_cast<int32_t>(x);
  float f = static_cast<float>(x - j);
  const float* a = source + 2 * static_cast<int64_t>(j);
  float left = a[0] + (a[2] - a[0]) * f;
  float* d = dest + 2 * static_cast<int64_t>(i);
  if (mono) {
    d[0] = left;
    d[1] = left;
  } else {
    // The right value is stored first: when dest overlaps the frames being read, this store
    // touches only right values, and the left result is already held in a local.
    d[1] = a[1] + (a[3] - a[1]) * f;
    d[0] = left;
  }
}

}  // namespace

int32_t TruncToInt32(double value) {
  // Only NaN differs from itself; it becomes 0. Together with the two limits below this keeps the
  // cast defined for every input, as casting an out-of-range double is undefined.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

// Any channel count other than 2 is taken as mono.
int32_t FileBytesPerFrame(int channels, int bits) { return (channels == 2 ? 2 : 1) * (bits / 8); }

float PcmValueToScale16(const uint8_t* p, int bits, int format_tag) {
  switch (bits) {
    case 8:
      // 8-bit PCM is unsigned with silence at 128, so 128 gives 0 and 0 gives -32768.
      return (p[0] - 128) * 256.0f;
    case 16:
      return Read16(p);
    case 24:
      // The upper two bytes are the signed whole part and the low byte adds 256ths. Bytes 80 FF FF
      // (hex, low byte first) give -1 + 0.5 = -0.5, so the fraction is added for negative values
      // too.
      return Read16(p + 1) + p[0] / 256.0f;
    case 32:
      if (format_tag == WaveFormatFloat) return ReadFloat(p) * 32768.0f;
      return Read32(p) / 65536.0f;
    default:
      return 0.0f;
  }
}

int16_t PcmValueTo16(const uint8_t* p, int bits, int format_tag) {
  switch (bits) {
    case 8:
      return static_cast<int16_t>((p[0] - 128) * 256);
    case 16:
      return Read16(p);
    case 24:
      return Read16(p + 1);
    case 32:
      // Float samples may exceed full scale, so they are held at the 16-bit limits instead of
      // wrapping.
      if (format_tag == WaveFormatFloat) return Hold16(TruncToInt32(ReadFloat(p) * 32768.0));
      // Division truncates towards zero, while the 24-bit case drops its low byte and so rounds
      // down: a 32-bit -1 becomes 0, a 24-bit -1 becomes -1.
      return static_cast<int16_t>(Read32(p) / 65536);
    default:
      return 0;
  }
}

void ConvertPcmToFloat(const uint8_t* source, float* dest, int32_t count, int bits, int format_tag) {
  const int step = bits / 8;
  // The commonest step-free case: 16-bit values need no scaling, so the loop skips the per-value
  // switch on the format.
  if (bits == 16) {
    for (int32_t i = 0; i < count; ++i) dest[i] = Read16(source + 2 * static_cast<int64_t>(i));
    return;
  }
  for (int32_t i = 0; i < count; ++i)
    dest[i] = PcmValueToScale16(source + static_cast<int64_t>(i) * step, bits, format_tag);
}

void ConvertPcmTo16(const uint8_t* source, int16_t* dest, int32_t count, int bits, int format_tag) {
  const int step = bits / 8;
  for (int32_t i = 0; i < count; ++i)
    dest[i] = PcmValueTo16(source + static_cast<int64_t>(i) * step, bits, format_tag);
}

// Values are expected within the 16-bit range. The 16- and 24-bit cases store just the low bytes
// of the truncated number, without limiting it; integer 32-bit output is saturated by
// TruncToInt32, so 32768 x 65536 becomes 2147483647.
void ConvertFloatToPcm(const float* values, void* dest, int32_t frames, int bits, int float_flag) {
  const int64_t count = static_cast<int64_t>(frames) * 2;
  uint8_t* out = static_cast<uint8_t*>(dest);
  for (int64_t i = 0; i < count; ++i) {
    const float x = values[i];
    switch (bits) {
      case 8:
        out[i] = Pcm8FromScale16(x);
        break;
      case 16: {
        uint16_t v = static_cast<uint16_t>(TruncToInt32(x));
        out[2 * i] = static_cast<uint8_t>(v);
        out[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case 24: {
        uint32_t v = static_cast<uint32_t>(TruncToInt32(x * 256.0));
        out[3 * i] = static_cast<uint8_t>(v);
        out[3 * i + 1] = static_cast<uint8_t>(v >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(v >> 16);
        break;
      }
      case 32:
        if (float_flag) {
          float f = x / 32768.0f;
          std::memcpy(out + 4 * i, &f, 4);
        } else {
          uint32_t v = static_cast<uint32_t>(TruncToInt32(x * 65536.0));
          std::memcpy(out + 4 * i, &v, 4);
        }
        break;
      default:
        return;
    }
  }
}

// Adds 16-bit values to what the buffer already holds, working at 16-bit precision whatever the
// buffer's format. Returns 1 when at least one sum had to be limited. An unsupported bit depth
// leaves the buffer as it was.
int MixPcmIntoBuffer(const int16_t* values, void* dest, int32_t frames, int bits, int32_t ramp_length,
                     int float_format) {
  if (frames <= 0) return 0;
  int64_t count = static_cast<int64_t>(frames) * 2;
  int64_t n = 0;
  if (ramp_length > 0) {
    n = std::min<int64_t>(ramp_length, frames);
    count = n;
  }
  int clipped = 0;
  uint8_t* out = static_cast<uint8_t*>(dest);
  for (int64_t k = 0; k < count; ++k) {
    int64_t v = values[k];
    // The weight falls to exactly 0 on the last value mixed: n = 4 gives 3/4, 2/4, 1/4 and 0.
    // Multiplying before dividing keeps the integer result from collapsing to 0.
    if (n > 0) v = v * (n - 1 - k) / n;
    switch (bits) {
      case 8: {
        int64_t s = Clamp16((out[k] - 128) * 256 + v, &clipped);
        out[k] = Pcm8FromScale16(static_cast<double>(s));
        break;
      }
      case 16: {
        int16_t* d = reinterpret_cast<int16_t*>(out) + k;
        int16_t cur;
        std::memcpy(&cur, d, 2);
        int16_t s = static_cast<int16_t>(Clamp16(cur + v, &clipped));
        std::memcpy(d, &s, 2);
        break;
      }
      case 24: {
        uint8_t* d = out + 3 * k;
        // The sum uses the upper two bytes; the low byte is then cleared, so the finer part of the
        // old sample is dropped.
        int32_t s = Clamp16(Read16(d + 1) + v, &clipped);
        d[0] = 0;
        d[1] = static_cast<uint8_t>(s);
        d[2] = static_cast<uint8_t>(static_cast<uint32_t>(s) >> 8);
        break;
      }
      case 32: {
        uint8_t* d = out + 4 * k;
        if (float_format) {
          float cur = ReadFloat(d);
          float s = Clamp16(static_cast<int64_t>(TruncToInt32(cur * 32768.0)) + v, &clipped) / 32768.0f;
          std::memcpy(d, &s, 4);
        } else {
          // Limiting before scaling back matters: 32767 x 65536 still fits 32 bits, while a larger
          // sum would overflow.
          int32_t s = Clamp16(Read32(d) / 65536 + v, &clipped) * 65536;
          std::memcpy(d, &s, 4);
        }
        break;
      }
      default:
        return clipped;
    }
  }
  return clipped;
}

// Mode 2 takes `pitch` as the speed ratio itself; otherwise it is in semitones, 12 doubling the
// speed. Mode 1 spreads the left channel to both sides. Output frames that the source cannot fill
// are zeroed, and `produced` gets the number really filled. The result is 1 in every case, so
// callers learn of a short source from `produced`.
int ResampleFrames16(const int16_t* source, int32_t source_frames, int16_t* dest, int32_t dest_frames,
                     double pitch, int32_t* produced, int mode) {
  int32_t done = 0;
  if (dest_frames > 0) {
    const double ratio = mode == 2 ? pitch : std::pow(2.0, pitch / 12.0);
    const bool copy = mode == 2 ? ratio == 1.0 : pitch == 0.0;
    const bool mono = mode == 1;
    if (source_frames < 0) source_frames = 0;
    if (copy) {
      done = std::min(source_frames, dest_frames);
      // memmove, because the two buffers may overlap.
      if (dest != source) std::memmove(dest, source, static_cast<size_t>(done) * 4);
    } else if (!(ratio > 0.0) || !std::isfinite(ratio)) {
      done = 0;
    } else if (ratio > 1.0) {
      // Reading faster than writing, the source position never falls behind the output frame, so
      // going forwards also works with source and dest the same buffer.
      int32_t i = 0;
      const int64_t free_end = std::min<int64_t>(BoundFreeEnd(source_frames, ratio), dest_frames - 1);
      for (; i <= free_end; ++i) Interpolate16(source, dest, i, ratio, mono);
      // The bound-free range stops slightly early, so the remaining frames are tested singly. Ten
      // source frames at ratio 1.7 give free_end 4; frame 5 reads at 8.5 and still has its
      // neighbour 9, frame 6 would read at 10.2 and ends the loop.
      for (; i < dest_frames; ++i) {
        if (static_cast<int64_t>(i * ratio) >= source_frames - 1) break;
        Interpolate16(source, dest, i, ratio, mono);
      }
      done = i;
    } else {
      done = FramesBeforeSourceEnd(source_frames, ratio, dest_frames);
      std::memset(dest + 2 * static_cast<int64_t>(done), 0, static_cast<size_t>(dest_frames - done) * 4);
      // Runs backwards so that a resample in place does not overwrite source frames still to be
      // read: frame i reads no further than frame i. Frame 0 is the exception, reading the already
      // written frame 1, but with weight 0.
      for (int32_t i = done - 1; i >= 0; --i) Interpolate16(source, dest, i, ratio, mono);
      if (produced) *produced = done;
      return 1;
    }
    std::memset(dest + 2 * static_cast<int64_t>(done), 0, static_cast<size_t>(dest_frames - done) * 4);
  }
  if (produced) *produced = done;
  return 1;
}

// The float form can fill a buffer in pieces: it writes frames from `first_frame` up to
// `frame_limit` (0 or less for no limit). Indexes are absolute in both buffers, so pieces join
// without a seam, and `produced` is the index after the last filled frame, not a count for this
// piece. Lowering the pitch in several pieces needs a separate source, as an earlier piece would
// overwrite frames that a later one reads.
int ResampleFramesFloat(const float* source, int32_t source_frames, float* dest, int32_t dest_frames,
                        double semitones, int32_t* produced, int mono, int32_t first_frame,
                        int32_t frame_limit, int* end_reached) {
  int32_t limit = dest_frames;
  if (frame_limit > 0 && frame_limit < limit) limit = frame_limit;
  const int32_t first = std::max<int32_t>(first_frame, 0);
  if (source_frames < 0) source_frames = 0;
  int32_t done = first;
  if (first < limit) {
    const double ratio = std::pow(2.0, semitones / 12.0);
    if (semitones == 0.0) {
      int32_t n = std::min(source_frames, limit);
      if (n > first && dest != source)
        std::memmove(dest + 2 * static_cast<int64_t>(first), source + 2 * static_cast<int64_t>(first),
                     static_cast<size_t>(n - first) * 8);
      done = std::max(n, first);
    } else if (!(ratio > 0.0) || !std::isfinite(ratio)) {
      done = first;
    } else if (ratio > 1.0) {
      const int64_t end = BoundFreeEnd(source_frames, ratio);
      // Only ever set here, so the caller must clear it beforehand.
      if (end_reached && frame_limit > 0 && frame_limit == end) *end_reached = 1;
      int32_t i = first;
      const int64_t free_end = std::min<int64_t>(end, limit - 1);
      for (; i <= free_end; ++i) InterpolateFloat(source, dest, i, ratio, mono != 0);
      for (; i < limit; ++i) {
        if (static_cast<int64_t>(i * ratio) >= source_frames - 1) break;
        InterpolateFloat(source, dest, i, ratio, mono != 0);
      }
      done = i;
    } else {
      int32_t n = std::max(FramesBeforeSourceEnd(source_frames, ratio, limit), first);
      std::memset(dest + 2 * static_cast<int64_t>(n), 0, static_cast<size_t>(limit - n) * 8);
      for (int32_t i = n - 1; i >= first; --i) InterpolateFloat(source, dest, i, ratio, mono != 0);
      if (produced) *produced = n;
      return 1;
    }
    // Clears up to this piece's limit only; frames beyond it are left alone.
    std::memset(dest + 2 * static_cast<int64_t>(done), 0, static_cast<size_t>(limit - done) * 8);
  }
  if (produced) *produced = done;
  return 1;
}

// With length 0 the fade covers level/128 of the sound but at least 500 frames: 8000 frames at
// level 32 fade over 2000, at level 4 over 500 instead of 250.
void FadeOutFrames(int16_t* buffer, int32_t frames, int level, int32_t length, int curve) {
  int64_t n = length;
  if (n == 0) {
    n = static_cast<int64_t>(level) * frames / 128;
    if (n < 500) n = 500;
  }
  // k counts back from the last frame, which gets gain 0; the gain would reach 1 at k = m, so that
  // frame is left untouched. One frame or none gives m <= 0 and no change.
  const int64_t m = std::min<int64_t>(frames, n) - 1;
  for (int64_t k = 0; k < m; ++k)
    Scale16(buffer + 2 * (frames - 1 - k), Shape(static_cast<double>(k) / m, curve));
}

void FadeOutFloatFrames(float* buffer, int32_t frames, int level, int32_t minimum, int curve) {
  int64_t n = static_cast<int64_t>(level) * frames / 128;
  // The twentieth keeps the minimum from swallowing a short sound: 4000 frames at level 0 with a
  // minimum of 500 fade over 200.
  if (n < minimum) n = std::min<int64_t>(minimum, frames / 20);
  const int64_t m = std::min<int64_t>(frames, n) - 1;
  for (int64_t k = 0; k < m; ++k)
    ScaleFloat(buffer + 2 * (frames - 1 - k), Shape(static_cast<double>(k) / m, curve));
}

namespace {

// The attack, decay and sustain stages shared by both envelope forms.
template <typename Frame, typename ScaleFn>
void Envelope(Frame* buffer, int32_t frames, int64_t a, int decay, int sustain, int curve, ScaleFn scale) {
  if (frames <= 0) return;
  a = std::max<int64_t>(0, std::min<int64_t>(a, frames));
  for (int64_t i = 0; i < a; ++i) scale(buffer + 2 * i, Shape(static_cast<double>(i) / a, curve));
  // A zero in either leaves everything after the attack at full level; sustain 0 therefore means
  // no decay stage, not silence.
  if (decay == 0 || sustain == 0) return;
  int64_t d = static_cast<int64_t>(frames) * decay / 256;
  // The decay gets at most the frames that the attack has left.
  d = std::max<int64_t>(0, std::min<int64_t>(d, frames - a));
  const double floor_gain = sustain / 127.0;
  const double span = (127 - sustain) / 127.0;
  for (int64_t s = 0; s < d; ++s) {
    // t ends at 0, so the last decay frame already has the sustain gain and the level does not
    // jump. The decay is linear whatever the curve flag says.
    int64_t t = d - 1 - s;
    scale(buffer + 2 * (a + s), floor_gain + (static_cast<double>(t) / d) * span);
  }
  for (int64_t i = a + d; i < frames; ++i) scale(buffer + 2 * i, floor_gain);
}

}  // namespace

void FadeFramesInOut(int16_t* buffer, int32_t frames, int attack, int decay, int sustain,
                     int32_t attack_length, int curve) {
  // A nonzero attack_length is in frames and overrides `attack`, which is in 256ths of the sound.
  int64_t a = attack_length != 0 ? attack_length : static_cast<int64_t>(frames) * attack / 256;
  Envelope(buffer, frames, a, decay, sustain, curve, Scale16);
}

void FadeFramesInOutFloat(float* buffer, int32_t frames, int attack, int decay, int sustain, int curve) {
  // A negative attack switches off the whole envelope, decay and sustain included.
  if (attack < 0) return;
  Envelope(buffer, frames, static_cast<int64_t>(frames) * attack / 256, decay, sustain, curve, ScaleFloat);
}

// The first frame gets from_gain exactly, the last stops just short of to_gain, so a following
// block can begin at to_gain without repeating a step.
void RampFramesGainLog(float* buffer, int32_t frames, float from_gain, float to_gain) {
  if (frames <= 0) return;
  const double span = static_cast<double>(to_gain) - from_gain;
  for (int32_t i = 0; i < frames; ++i)
    ScaleFloat(buffer + 2 * static_cast<int64_t>(i),
               from_gain + span * std::log10(1.0 + 9.0 * i / frames));
}

void GlideIntoPitch(float* buffer, int32_t* frame_count, double semitones, int32_t glide_length,
                    int32_t start_frame, int32_t wanted, int* short_flag) {
  GlideIntoPitch(buffer, frame_count, semitones, glide_length, start_frame, wanted, short_flag, nullptr, 0);
}

// Starts at the speed ratio of `semitones` and slows or quickens evenly to normal speed, reached
// at half of glide_length. `start_frame` is the buffer's place within the glide, for sounds
// handled in blocks. An upward glide uses up source faster than it gives output, so frame_count
// shrinks and the tail is zeroed; short_flag is set when fewer than `wanted` frames remain.
void GlideIntoPitch(float* buffer, int32_t* frame_count, double semitones, int32_t glide_length,
                    int32_t start_frame, int32_t wanted, int* short_flag, float* scratch,
                    int32_t scratch_frames) {
  const int32_t have = *frame_count;
  if (have <= 0 || glide_length <= 0) {
    if (short_flag && have < wanted) *short_flag = 1;
    return;
  }
  const double ratio = std::pow(2.0, semitones / 12.0);
  const double L = glide_length;
  // The speed at t is 1 + (L - 2t) x h: the full ratio at t = 0 and 1 at L / 2. For 12 semitones
  // and L = 1000, h is 0.001; at t = 500 the source position is 750, so `gained` is 250 and both
  // branches meet there.
  const double h = (ratio - 1.0) / L;
  const double half = L / 2.0;
  // Source position of output frame t; past half the glide the speed is normal again, shifted by
  // the distance gained.
  const double gained = half * (1.0 + (L - half) * h) - half;
  auto source_at = [&](double t) { return t < half ? t * (1.0 + (L - t) * h) : t + gained; };

  // The caller's scratch when it holds the frames (the mixer's, made before playback).
  void* block = nullptr;
  float* copy = scratch;
  if (!copy || scratch_frames < have) {
    block = HeapAllocRaw(GeneralHeap, static_cast<size_t>(have) * 8);
    // Without memory the glide is skipped, leaving the frames and their count unchanged.
    if (!block) return;
    copy = static_cast<float*>(block);
  }
  // Output is written over the buffer while source positions can lie before or after it, so
  // reading must use a copy.
  std::memcpy(copy, buffer, static_cast<size_t>(have) * 8);
  int32_t out = 0;
  for (; out < have; ++out) {
    double pos = source_at(static_cast<double>(start_frame) + out) - start_frame;
    // A downward glide puts later blocks behind the buffer's first frame; that frame is repeated
    // until the position enters the buffer.
    if (pos < 0) pos = 0;
    if (pos >= have - 1) break;
    int32_t j = static_cast<int32_t>(pos);
    float f = static_cast<float>(pos - j);
    const float* a = copy + 2 * static_cast<int64_t>(j);
    buffer[2 * out] = a[0] + (a[2] - a[0]) * f;
    buffer[2 * out + 1] = a[1] + (a[3] - a[1]) * f;
  }
  HeapFreeNull(GeneralHeap, &block);
  if (out < have) std::memset(buffer + 2 * static_cast<int64_t>(out), 0, static_cast<size_t>(have - out) * 8);
  *frame_count = out;
  if (short_flag && out < wanted) *short_flag = 1;
}

namespace {

template <typename T>
double PeakOf(const T* values, int32_t count) {
  double peak = 0;
  for (int32_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(static_cast<double>(values[i])));
  return peak;
}

}  // namespace

// The peak is taken over the values of this call, so normalising or doubling a sound piece by
// piece would give each piece its own gain.
void ApplySampleTreatment(float* values, int32_t count, int mode) {
  if (mode == TreatmentInvert) {
    for (int32_t i = 0; i < count; ++i) values[i] = -values[i];
    return;
  }
  if (mode != TreatmentDouble && mode != TreatmentNormalise) return;
  const double peak = PeakOf(values, count);
  if (mode == TreatmentNormalise) {
    if (peak == 0) return;
    const double g = 32767.0 / peak;
    for (int32_t i = 0; i < count; ++i) values[i] = static_cast<float>(values[i] * g);
    return;
  }
  // Doubling is plain up to 31767; the excess is squeezed into the last 1000 steps so the peak
  // lands on 32767. With peak 20000, q is 8233: 20000 becomes 32767, and 16000 doubles to 32000
  // and becomes about 31795.
  const double q = 2 * peak - 31767;
  for (int32_t i = 0; i < count; ++i) {
    double u = 2.0 * values[i];
    if (q > 0) {
      if (u > 31767) u = 31767 + 1000 * (u - 31767) / q;
      else if (u < -31767) u = -31767 + 1000 * (u + 31767) / q;
    }
    values[i] = static_cast<float>(u);
  }
}

void ApplySampleTreatment16(int16_t* values, int32_t count, int mode) {
  if (mode == TreatmentInvert) {
    // Negated as 32 bits and then held, because -32768 has no positive 16-bit counterpart and
    // becomes 32767.
    for (int32_t i = 0; i < count; ++i) values[i] = Hold16(-static_cast<int32_t>(values[i]));
    return;
  }
  if (mode != TreatmentDouble && mode != TreatmentNormalise) return;
  const int32_t peak = static_cast<int32_t>(PeakOf(values, count));
  if (mode == TreatmentNormalise) {
    if (peak == 0) return;
    for (int32_t i = 0; i < count; ++i) values[i] = Hold16(static_cast<int64_t>(values[i]) * 32767 / peak);
    return;
  }
  const int64_t q = 2 * static_cast<int64_t>(peak) - 31767;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t v = values[i];
    int64_t u = 2 * v;
    if (q > 0) {
      // The same bend in integers: 15884 is the first value whose double, 31768, passes 31767.
      // Multiplying by 1000 before dividing by q keeps the precision.
      if (v >= 15884) u = (2 * v * 1000 - 31767000) / q + 31767;
      else if (v < -15883) u = (2 * v * 1000 + 31767000) / q - 31767;
    }
    values[i] = Hold16(u);
  }
}

// Both scales run from 0 to 127, so the result is not a factor to multiply by until divided by
// 127. Level 63.5 gives 127 x log10(5.5), about 94.
float LevelToGain(float x) {
  if (x <= 0) return 0.0f;
  if (x >= 127) return 127.0f;
  return static_cast<float>(127.0 * std::log10(1.0 + 9.0 * x / 127.0));
}

// The inverse of LevelToGain within 0 to 127: 94.03 comes back as about 63.5. Outside that range
// both functions hold at the ends, so such values do not survive a round trip.
float GainToLevel(float y) {
  if (y <= 0) return 0.0f;
  if (y >= 127) return 127.0f;
  return static_cast<float>(127.0 * (std::pow(10.0, y / 127.0) - 1.0) / 9.0);
}
