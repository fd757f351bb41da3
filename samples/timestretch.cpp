// The grain stretch and its three forms. One planner walks the pieces (shortening) or segments
// (lengthening) of a stretch and hands each part to a writer: the float and 16-bit writers fill
// frames, the range writer only records which source frames a window reads, so that the pitched
// window form resamples no more of its source than the window needs.
#include "samples/timestretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "samples/sample_cache.h"
#include "samples/sample_convert.h"

int16_t PreviewRhythmSetting = 0;
int16_t PreviewFadeSetting = 0;

namespace {

int MapSettingLevel(int index) {
  if (index == 0) return 2;
  if (index == 1) return 0;
  if (index == 2) return 1;
  return index;
}

}  // namespace

void GetTimestretchSettings(int16_t track, int* rhythmLevel, int* fadeLevel) {
  int rhythm = 0, fade = 0;
  if (track & PreviewTrackBit) {
    rhythm = PreviewRhythmSetting;
    fade = PreviewFadeSetting;
  } else if (TrackTable && track >= 0 && track < SongHead.TrackCount) {
    rhythm = Track(track).Rhythm;
    fade = Track(track).FadeTime;
  }
  if (rhythmLevel) *rhythmLevel = MapSettingLevel(rhythm);
  if (fadeLevel) *fadeLevel = MapSettingLevel(fade);
}

void GetTimestretchParams(int16_t track, int* slices, int* fadeDivisor) {
  int rhythm = 2, fade = 2;
  GetTimestretchSettings(track, &rhythm, &fade);
  static const int kSlices[] = {64, 32, 16, 8, 4};
  static const int kDivisors[] = {16, 4, 2, 1};
  if (slices) *slices = rhythm >= 0 && rhythm <= 4 ? kSlices[rhythm] : 16;
  if (fadeDivisor) *fadeDivisor = fade >= 0 && fade <= 3 ? kDivisors[fade] : 2;
}

int32_t TimestretchGrain(int32_t input, int32_t output, int64_t barFrames, int slices) {
  if (slices <= 0) slices = 16;
  const int32_t lo = std::min(input, output), hi = std::max(input, output);
  float r = hi > 0 ? static_cast<float>(static_cast<double>(lo) / hi) : 1.0f;
  if (r < 0.4f) r = r / 2.0f;
  if (r < 0.8f) r = r / 2.0f;
  int64_t grain = output >= input ? static_cast<int64_t>(static_cast<double>(barFrames) * static_cast<double>(r) / slices)
                                  : barFrames / slices;
  grain = std::min<int64_t>(grain, input / 2);
  // A grain of 0 would make every pass yield nothing.
  return static_cast<int32_t>(std::max<int64_t>(grain, 1));
}

int32_t TimestretchCrossFade(int32_t n, int fadeDivisor) {
  if (fadeDivisor <= 0) fadeDivisor = 2;
  if (n <= 100 * fadeDivisor) return n;
  return fadeDivisor == 1 ? n - 100 : n / fadeDivisor;
}

namespace {

// Frame writers. Every part names the output frame it starts at, its frames and where it reads;
// source positions are held inside the input.
template <class V>
struct FrameWriter;

template <>
struct FrameWriter<float> {
  static float Blend(float a, float wa, float b, float wb) { return a * wa + b * wb; }
  static float Scale(float a, float w) { return a * w; }
  static float Add(float a, float b) { return a + b; }
};

template <>
struct FrameWriter<int16_t> {
  static int16_t Hold(float v) { return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)); }
  static int16_t Blend(int16_t a, float wa, int16_t b, float wb) { return Hold(a * wa + b * wb); }
  static int16_t Scale(int16_t a, float w) { return Hold(a * w); }
  static int16_t Add(int16_t a, int16_t b) { return Hold(static_cast<float>(a) + b); }
};

// Writes frames of one value type into the destination.
template <class V>
class Frames {
 public:
  Frames(const V* src, int32_t input, V* dst, int32_t output) : src_(src), input_(input), dst_(dst), output_(output) {}

  // A segment body: `len` frames of the source from `start`; the first `blend` frames fade in
  // over the continuation of the previous segment from `prev`, the last `tail` frames fade out.
  void Body(int32_t out, int32_t start, int32_t len, int32_t blend, int32_t prev, int32_t tail) {
    const int32_t tailFrom = len - tail;
    for (int32_t i = 0; i < len; ++i) {
      if (out + i < 0 || out + i >= output_) continue;
      for (int c = 0; c < 2; ++c) {
        V v = At(start + i, c);
        if (i < blend) {
          const float up = static_cast<float>(i + 1) / blend;
          const float down = static_cast<float>(blend - 1 - i) / blend;
          v = FrameWriter<V>::Blend(At(prev + i, c), down, v, up);
        }
        if (i >= tailFrom) v = FrameWriter<V>::Scale(v, static_cast<float>(len - 1 - i) / tail);
        dst_[2 * static_cast<int64_t>(out + i) + c] = v;
      }
    }
  }
  // The lead-in of a segment: `len` frames of the source from `start` added with rising weight.
  void LeadIn(int32_t out, int32_t start, int32_t len) {
    for (int32_t i = 0; i < len; ++i) {
      if (out + i < 0 || out + i >= output_) continue;
      const float up = static_cast<float>(i + 1) / len;
      for (int c = 0; c < 2; ++c) {
        V& d = dst_[2 * static_cast<int64_t>(out + i) + c];
        d = FrameWriter<V>::Add(d, FrameWriter<V>::Scale(At(start + i, c), up));
      }
    }
  }
  // A piece of a shortening: its first len - fade frames copied from `start`; its last `fade`
  // frames blend the continuation with the source from `far` on.
  void Piece(int32_t out, int32_t start, int32_t len, int32_t fade, int32_t far) {
    const int32_t copy = len - fade;
    for (int32_t i = 0; i < len; ++i) {
      if (out + i < 0 || out + i >= output_) continue;
      for (int c = 0; c < 2; ++c) {
        V v = At(start + i, c);
        if (i >= copy) {
          const int32_t k = i - copy;
          v = FrameWriter<V>::Blend(v, static_cast<float>(fade - 1 - k) / fade, At(far + k, c),
                                    static_cast<float>(k + 1) / fade);
        }
        dst_[2 * static_cast<int64_t>(out + i) + c] = v;
      }
    }
  }

 private:
  V At(int32_t frame, int c) const {
    frame = std::clamp(frame, 0, input_ - 1);
    return src_[2 * static_cast<int64_t>(frame) + c];
  }
  const V* src_;
  int32_t input_;
  V* dst_;
  int32_t output_;
};

// Records the lowest and highest source frame the written parts read.
class ReadRange {
 public:
  explicit ReadRange(int32_t input) : input_(input) {}
  void Body(int32_t, int32_t start, int32_t len, int32_t blend, int32_t prev, int32_t) {
    Note(start, len);
    if (blend > 0) Note(prev, blend);
  }
  void LeadIn(int32_t, int32_t start, int32_t len) { Note(start, len); }
  void Piece(int32_t, int32_t start, int32_t len, int32_t fade, int32_t far) {
    Note(start, len);
    if (fade > 0) Note(far, fade);
  }
  bool Any() const { return lo_ <= hi_; }
  int32_t Low() const { return lo_; }
  int32_t High() const { return hi_; }

 private:
  void Note(int32_t start, int32_t len) {
    if (len <= 0) return;
    lo_ = std::min(lo_, std::clamp(start, 0, input_ - 1));
    hi_ = std::max(hi_, std::clamp(start + len - 1, 0, input_ - 1));
  }
  int32_t input_;
  int32_t lo_ = 0x7fffffff, hi_ = -1;
};

// Walks a stretch of `input` frames to `output` frames and hands every part that reaches into the
// window [skip, wanted) to the writer. Needs input >= 2 and grain >= 1.
template <class Writer>
void PlanStretch(Writer& w, int32_t input, int32_t output, int32_t grain, int fade, int32_t skip, int32_t wanted) {
  const int32_t G = std::max(grain, 1);
  auto written = [&](int32_t out, int32_t len) { return out + len > skip; };
  if (output < input) {
    // Shortening: pieces of G frames, each jumping J frames further through the input.
    const int32_t J = static_cast<int32_t>((static_cast<double>(input) / output - 1.0) * G);
    int32_t out = 0, p = 0;
    while (out < output && out < wanted) {
      int32_t n = G, jump = J;
      const int32_t left = output - out;
      if (left <= G + 50) n = left;
      const int32_t X = TimestretchCrossFade(n, fade);
      if (n == left) jump = input - (p + n - X) - X;  // the blend ends at the input's end
      if (written(out, n)) w.Piece(out, p, n, X, p + n - X + jump);
      out += n;
      p += n + jump;
    }
    return;
  }
  // Lengthening: each pass of c + 1 segments repeats G input frames c times and E frames once.
  int32_t E = static_cast<int32_t>((static_cast<double>(output) / input - 1.0) * G);
  int32_t c = 1;
  while (E > G) {
    ++c;
    E -= G;
  }
  int32_t out = 0, src = 0;
  int32_t prevTail = 0;                  // tail frames the last segment faded out
  bool blendNext = false;                // the next segment opens with a blend instead
  int32_t prevEnd = 0;                   // where the last segment's source continues
  for (int pass = 0; out < output; ++pass) {
    for (int32_t k = c; k >= 0 && out < output; --k) {
      int32_t len = k >= 1 ? G : E;
      const int32_t back = k >= 2 ? G : (k == 1 ? E : 0);
      if (len <= 0) continue;
      if (out - prevTail >= wanted) return;
      len = std::min(len, output - out);
      int32_t start = src;
      if (start + len > input) start = std::max(input - len, 0);
      const bool endsOutput = out + len >= output;
      const int32_t T = TimestretchCrossFade(len, fade);
      const int32_t end = start + len;
      int32_t tail = 0;
      bool blendAfter = false;
      if (!endsOutput && !(k == 0 && pass == 0)) {
        if (end < back + T)
          blendAfter = true;
        else
          tail = T;
      }
      if (prevTail > 0 && written(out - prevTail, prevTail)) w.LeadIn(out - prevTail, start - prevTail, prevTail);
      const int32_t blend = blendNext ? TimestretchCrossFade(len, fade) : 0;
      if (written(out, len)) w.Body(out, start, len, blend, prevEnd, tail);
      out += len;
      prevTail = tail;
      blendNext = blendAfter;
      prevEnd = end;
      src = end - back;
    }
  }
}

template <class V>
void StretchWindow(const V* source, int32_t input, V* dest, int32_t output, int32_t grain, int fade, int32_t skip,
                   int32_t wanted) {
  if (output <= 0) return;
  if (input < 2) {
    // Too short to cut into grains: the frame there is, then silence.
    const int32_t copied = std::max(std::min(input, output), 0);
    if (copied) std::memcpy(dest, source, sizeof(V) * 2 * static_cast<size_t>(copied));
    std::memset(dest + 2 * static_cast<int64_t>(copied), 0, sizeof(V) * 2 * static_cast<size_t>(output - copied));
    return;
  }
  Frames<V> writer(source, input, dest, output);
  PlanStretch(writer, input, output, grain, fade, skip, wanted);
}

int64_t BarFramesNow() { return SamplesPerBar(-1); }

}  // namespace

void StretchFramesFloat(const float* source, int32_t input, float* dest, int32_t output, int32_t grain,
                        int fadeDivisor) {
  StretchWindow(source, input, dest, output, grain, fadeDivisor, 0, output);
}

void StretchFrames16(const int16_t* source, int32_t input, int16_t* dest, int32_t output, int32_t grain,
                     int fadeDivisor) {
  StretchWindow(source, input, dest, output, grain, fadeDivisor, 0, output);
}

int TimestretchFrames(int16_t track, const float* source, int32_t frames, float* dest, float pitch,
                      int32_t* inputLength, int32_t skip, int32_t wanted) {
  return TimestretchFrames(track, source, frames, dest, pitch, inputLength, skip, wanted, nullptr, 0);
}

int32_t TimestretchScratchFrames(int32_t frames, float pitch) {
  if (pitch == 0.0f || frames <= 0) return 0;
  return static_cast<int32_t>(std::pow(2.0, -pitch / 12.0) * frames);
}

int TimestretchFrames(int16_t track, const float* source, int32_t frames, float* dest, float pitch,
                      int32_t* inputLength, int32_t skip, int32_t wanted, float* scratch,
                      int32_t scratchFrames) {
  if (!source || !dest || !inputLength || frames <= 0) return 1;
  int slices = 16, fade = 2;
  GetTimestretchParams(track, &slices, &fade);
  skip = std::max(skip, 0);
  wanted = std::min(wanted, frames);
  const int64_t bar = BarFramesNow();
  if (pitch == 0.0f) {
    const int32_t input = std::max(*inputLength, 0);
    if (wanted > skip) {
      const int32_t grain = TimestretchGrain(input, frames, bar, slices);
      StretchWindow(source, input, dest, frames, grain, fade, skip, wanted);
    }
    *inputLength = frames;
    return 1;
  }
  // Pitched: the N source frames become I frames at the new pitch, stretched back to N.
  const int32_t input = TimestretchScratchFrames(frames, pitch);
  if (wanted > skip && input > 0) {
    // The caller's scratch when it is large enough (the mixer's, made before playback), else our own.
    void* own = nullptr;
    float* pitched = scratch;
    if (!pitched || scratchFrames < input) {
      own = HeapAllocZero(GeneralHeap, sizeof(float) * 2 * static_cast<size_t>(input));
      if (!own) return 0;
      pitched = static_cast<float*>(own);
    }
    const int32_t grain = TimestretchGrain(input, frames, bar, slices);
    if (input >= 2) {
      ReadRange range(input);
      PlanStretch(range, input, frames, grain, fade, skip, wanted);
      if (range.Any())
        ResampleFramesFloat(source, frames, pitched, input, pitch, nullptr, 0, range.Low(), range.High() + 1, nullptr);
    } else {
      ResampleFramesFloat(source, frames, pitched, input, pitch, nullptr, 0, 0, 0, nullptr);
    }
    StretchWindow(pitched, input, dest, frames, grain, fade, skip, wanted);
    HeapFreeNull(GeneralHeap, &own);
  }
  *inputLength = frames;
  return 1;
}

namespace {

template <class V>
struct SegmentKind;

template <>
struct SegmentKind<float> {
  static constexpr int kHeap = SampleHeap;
  static void* Allocate(size_t bytes) { return AllocateSampleMemory(bytes); }
  static void Pitch(const float* src, int32_t frames, float* dst, int32_t out, int semitones, int32_t* produced) {
    ResampleFramesFloat(src, frames, dst, out, semitones, produced, 0, 0, 0, nullptr);
  }
};

template <>
struct SegmentKind<int16_t> {
  static constexpr int kHeap = PlaybackHeap;
  static void* Allocate(size_t bytes) { return HeapAllocZero(PlaybackHeap, bytes); }
  static void Pitch(const int16_t* src, int32_t frames, int16_t* dst, int32_t out, int semitones, int32_t* produced) {
    ResampleFrames16(src, frames, dst, out, semitones, produced, 0);
  }
};

// Stretches a segment's copies to `target` frames each; on success the segment holds the new
// buffer and the per-key produced lengths (when asked) are the target.
template <class V>
int StretchSegment(int16_t track, SampleSegment* seg, int32_t target, int keyFlag, int copies, const uint8_t* keyMap) {
  using Kind = SegmentKind<V>;
  const int64_t bar = BarFramesNow();
  if (target < bar / 64 && !keyFlag) return 1;
  if (!seg->Buffer || target <= 0) return 1;
  int slices = 16, fade = 2;
  GetTimestretchParams(track, &slices, &fade);
  const int32_t slotLength = seg->Length;
  int lo = -1, used = 0;
  if (keyFlag) {
    for (int k = 0; k < RenderKeyCount; ++k)
      if (keyMap && keyMap[k]) {
        if (lo < 0) lo = k;
        ++used;
      }
    copies = used;
  }
  if (copies <= 0) return 1;
  const size_t outBytes = sizeof(V) * 2 * static_cast<size_t>(target) * static_cast<size_t>(copies);
  void* outBlock = Kind::Allocate(outBytes);
  if (!outBlock) return 0;
  V* out = static_cast<V*>(outBlock);
  const V* first = static_cast<const V*>(seg->Buffer);
  if (keyFlag) {
    // One scratch long enough for the lowest key's (longest) pitched copy.
    const double lowRatio = std::pow(2.0, (lo - RenderOwnPitchKey) / 12.0);
    const int64_t scratchFrames = static_cast<int64_t>(slotLength / lowRatio) + 1;
    void* scratchBlock = HeapAllocZero(Kind::kHeap, sizeof(V) * 2 * static_cast<size_t>(scratchFrames));
    if (!scratchBlock) {
      HeapFreeNull(Kind::kHeap, &outBlock);
      return 0;
    }
    V* scratch = static_cast<V*>(scratchBlock);
    int j = 0;
    for (int w = 0; w < RenderKeyCount; ++w) {
      if (!keyMap[w]) continue;
      V* place = out + 2 * static_cast<int64_t>(target) * j++;
      if (w == RenderOwnPitchKey) {
        const int32_t grain = TimestretchGrain(slotLength, target, bar, slices);
        StretchWindow(first, slotLength, place, target, grain, fade, 0, target);
        continue;
      }
      const int32_t length = std::min<int64_t>(
          scratchFrames, static_cast<int64_t>(std::pow(2.0, (RenderOwnPitchKey - w) / 12.0) * slotLength));
      int32_t produced = 0;
      Kind::Pitch(first, slotLength, scratch, length, w - RenderOwnPitchKey, &produced);
      const int32_t grain = TimestretchGrain(produced, target, bar, slices);
      StretchWindow(scratch, produced, place, target, grain, fade, 0, target);
    }
    HeapFreeNull(Kind::kHeap, &scratchBlock);
  } else {
    const int32_t grain = TimestretchGrain(slotLength, target, bar, slices);
    for (int c = 0; c < copies; ++c)
      StretchWindow(first + 2 * static_cast<int64_t>(slotLength) * c, slotLength,
                    out + 2 * static_cast<int64_t>(target) * c, target, grain, fade, 0, target);
  }
  HeapFreeNull(Kind::kHeap, &seg->Buffer);
  seg->Buffer = outBlock;
  seg->Length = target;
  seg->AllocatedBytes = static_cast<int32_t>(std::min<size_t>(outBytes, 0x7fffffff));
  return 1;
}

}  // namespace

int TimestretchSegment(int16_t track, SampleCacheSlot* slot, int32_t target, int keyFlag, int copies,
                       const uint8_t* keyMap) {
  if (!slot) return 0;
  return StretchSegment<float>(track, &slot->Segment, target, keyFlag, copies, keyMap);
}

int TimestretchSegment16(int16_t track, SampleSegment* segment, int32_t target, int keyFlag, int copies,
                         const uint8_t* keyMap) {
  if (!segment) return 0;
  return StretchSegment<int16_t>(track, segment, target, keyFlag, copies, keyMap);
}
