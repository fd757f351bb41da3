// The segment renderers: read a span of a track's sample, treat it, bring it to the wanted length
// with its gains, make the key copies and shape it with the tone control, envelope and release.
// One algorithm serves both output kinds; the kinds differ in their heaps, sample type, gains,
// fades and in whether the render cooperates with the File thread's lock.
#include "samples/sample_render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/effect_chain.h"
#include "samples/sample_convert.h"
#include "samples/sample_stream.h"

namespace {

// Float frames for the cache: the sample heap through the memory budget, breadcrumbs in the File
// thread's slot and an early end whenever a File-thread lock is waiting.
struct FloatKind {
  using Value = float;
  using Gain = float;
  static constexpr int kHeap = SampleHeap;
  static constexpr int kFileThread = 1;
  static constexpr bool kEnvelopeNeedsAttack = true;
  static constexpr bool kReleaseNeedsEnable = false;

  static void* AllocateOutput(size_t bytes) { return AllocateSampleMemory(bytes); }
  static FollowingFrameRecord Following(const FollowingFrameRecord& f) { return f; }
  static void Step(int step) { SetBreadcrumb(BreadcrumbFileThread, 1029u + static_cast<uint32_t>(step)); }
  static bool Abandoned() { return FileLockWaiting.load() != 0; }
  static Gain MakeGain(float g) { return g; }
  static bool IsUnity(Gain g) { return g == 1.0f; }
  static Value Scale(Gain g, double v) { return static_cast<float>(g * v); }
  static double Lerp(double a, double b, double f) { return a + (b - a) * f; }
  static void Convert(const uint8_t* s, Value* d, int32_t n, int bits, int tag) { ConvertPcmToFloat(s, d, n, bits, tag); }
  static void Treat(Value* v, int32_t n, int mode) { ApplySampleTreatment(v, n, mode); }
  static void Tone(Value* v, int32_t frames, uint8_t bass, uint8_t treble) {
    ApplyBassTreble(v, frames, static_cast<int8_t>(bass), static_cast<int8_t>(treble));
  }
  static void Envelope(Value* v, int32_t frames, const SampleRenderRequest& r, int attack) {
    FadeFramesInOutFloat(v, frames, attack, r.Decay, r.Sustain, 1);
  }
  static void Release(Value* v, int32_t frames, const SampleRenderRequest& r) {
    FadeOutFloatFrames(v, frames, r.Release, 400, 1);
  }
  static void KeyCopy(const Value* src, int32_t srcFrames, Value* dst, int32_t frames, int key, bool mono,
                      int32_t* produced) {
    ResampleFramesFloat(src, srcFrames, dst, frames, key - RenderOwnPitchKey, produced, mono ? 1 : 0, 0, 0,
                        nullptr);
  }
};

// 16-bit frames for the previews: the preview heap, integer gains in 1/256 and no abandonment.
struct Int16Kind {
  using Value = int16_t;
  using Gain = int32_t;
  static constexpr int kHeap = PlaybackHeap;
  static constexpr int kFileThread = 0;
  static constexpr bool kEnvelopeNeedsAttack = false;
  static constexpr bool kReleaseNeedsEnable = true;

  static void* AllocateOutput(size_t bytes) { return HeapAllocZero(PlaybackHeap, bytes); }
  // The frame after the span is held at the 16-bit range as the data are (a float file may hold
  // any value there, NaN too).
  static float Hold16(float v) { return v == v ? std::clamp(v, -32768.0f, 32767.0f) : 0.0f; }
  static FollowingFrameRecord Following(const FollowingFrameRecord& f) {
    return FollowingFrameRecord{Hold16(f.Left), Hold16(f.Right), f.Valid};
  }
  static void Step(int) {}
  static bool Abandoned() { return false; }
  static Gain MakeGain(float g) { return TruncToInt32(static_cast<double>(g) * 256.0); }
  static bool IsUnity(Gain g) { return g == 256; }
  // (gain x v) >> 8, held at the 16-bit range so that a gain above 1 cannot wrap a loud value.
  static Value Scale(Gain g, double v) {
    const int64_t scaled = (static_cast<int64_t>(g) * TruncToInt32(v)) >> 8;
    return static_cast<Value>(std::clamp<int64_t>(scaled, -32768, 32767));
  }
  static double Lerp(double a, double b, double f) { return std::trunc(a + (b - a) * f); }
  static void Convert(const uint8_t* s, Value* d, int32_t n, int bits, int tag) { ConvertPcmTo16(s, d, n, bits, tag); }
  static void Treat(Value* v, int32_t n, int mode) { ApplySampleTreatment16(v, n, mode); }
  static void Tone(Value* v, int32_t frames, uint8_t bass, uint8_t treble) {
    ApplyBassTreble16(v, frames, static_cast<int8_t>(bass), static_cast<int8_t>(treble));
  }
  static void Envelope(Value* v, int32_t frames, const SampleRenderRequest& r, int attack) {
    FadeFramesInOut(v, frames, attack, r.Decay, r.Sustain, 0, 1);
  }
  static void Release(Value* v, int32_t frames, const SampleRenderRequest& r) {
    FadeOutFrames(v, frames, r.Release, 0, 1);
  }
  static void KeyCopy(const Value* src, int32_t srcFrames, Value* dst, int32_t frames, int key, bool mono,
                      int32_t* produced) {
    ResampleFrames16(src, srcFrames, dst, frames, key - RenderOwnPitchKey, produced, mono ? 1 : 0);
  }
};

// A block of one heap, freed when the render ends unless handed on.
template <int Heap>
struct HeapBlock {
  void* block = nullptr;
  HeapBlock() = default;
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  ~HeapBlock() { HeapFreeNull(Heap, &block); }
  void* Release() {
    void* b = block;
    block = nullptr;
    return b;
  }
};

// The read and the working-scale copy of a span are kept from one render to the next, one pair
// per heap, so that bar after bar renders into memory that is already there (a fresh block of
// that size costs far more than the render's own work). A render that finds the pair in use (a
// second thread rendering meanwhile) or needs more than kKeptBytes uses blocks of its own.
constexpr size_t kKeptBytes = size_t{4} << 20;

struct KeptBlocks {
  std::atomic<bool> taken{false};
  void* read = nullptr;
  size_t readBytes = 0;
  void* values = nullptr;
  size_t valueBytes = 0;
};
KeptBlocks g_kept[PrivateHeapCount];

// The two blocks of one render: the kept pair when it can be had, zero-filled as fresh blocks are.
template <int Heap>
class SpanBlocks {
 public:
  SpanBlocks(size_t readBytes, size_t valueBytes) {
    KeptBlocks& kept = g_kept[Heap];
    if (readBytes <= kKeptBytes && valueBytes <= kKeptBytes && !kept.taken.exchange(true)) {
      kept_ = &kept;
      if (!Fit(&kept.read, &kept.readBytes, readBytes) || !Fit(&kept.values, &kept.valueBytes, valueBytes)) return;
      read = kept.read;
      values = kept.values;
      return;
    }
    own_.read = HeapAllocZero(Heap, readBytes);
    own_.values = HeapAllocZero(Heap, valueBytes);
    read = own_.read;
    values = own_.values;
  }
  SpanBlocks(const SpanBlocks&) = delete;
  SpanBlocks& operator=(const SpanBlocks&) = delete;
  ~SpanBlocks() { Done(); }
  // Gives the blocks back (the kept pair stays for the next render).
  void Done() {
    HeapFreeNull(Heap, &own_.read);
    HeapFreeNull(Heap, &own_.values);
    if (kept_) kept_->taken.store(false);
    kept_ = nullptr;
    read = values = nullptr;
  }

  void* read = nullptr;
  void* values = nullptr;

 private:
  // A kept block of at least `bytes`, zero-filled over them: grown when it is smaller.
  static bool Fit(void** block, size_t* size, size_t bytes) {
    if (*block && *size >= bytes) {
      std::memset(*block, 0, bytes);
      return true;
    }
    HeapFreeNull(Heap, block);
    *size = 0;
    *block = HeapAllocZero(Heap, bytes);
    if (!*block) return false;
    *size = bytes;
    return true;
  }

  KeptBlocks* kept_ = nullptr;
  struct {
    void* read = nullptr;
    void* values = nullptr;
  } own_;
};

template <class Kind>
bool GiveEmptySegment(SampleSegment* segment) {
  void* block = Kind::AllocateOutput(1);
  if (!block) return false;
  segment->Buffer = block;
  segment->Length = 0;
  segment->AllocatedBytes = 1;
  return true;
}

// Output frame i of `frames` read at i x ratio from a source of `srcFrames` frames of
// `channels` values. Where the next frame lies past the source the frame after the span read
// stands in when it arrived, else the last frame is held.
template <class Kind>
void InterpolateFrame(const typename Kind::Value* src, int32_t srcFrames, int channels, double x,
                      typename Kind::Gain left, typename Kind::Gain right, const FollowingFrameRecord& next,
                      typename Kind::Value* out) {
  int64_t j = static_cast<int64_t>(x);
  double f = x - static_cast<double>(j);
  double a[2], b[2];
  if (j + 1 < srcFrames) {
    for (int c = 0; c < channels; ++c) {
      a[c] = src[j * channels + c];
      b[c] = src[(j + 1) * channels + c];
    }
  } else {
    if (j >= srcFrames) {
      j = srcFrames - 1;
      f = 1.0;
    }
    for (int c = 0; c < channels; ++c) {
      a[c] = src[j * channels + c];
      b[c] = next.Valid ? (c == 0 ? next.Left : next.Right) : a[c];
    }
  }
  const double l = Kind::Lerp(a[0], b[0], f);
  const double r = channels == 2 ? Kind::Lerp(a[1], b[1], f) : l;
  out[0] = Kind::Scale(left, l);
  out[1] = Kind::Scale(right, r);
}

template <class Kind>
int RenderSegment(const SampleRenderRequest& request) {
  using Value = typename Kind::Value;
  TrackStream* stream = request.Stream;
  SampleSegment* segment = request.Segment;
  if (!stream || !segment) return 0;
  const int32_t askedLength = segment->Length;
  int attack = request.Attack;

  // 1. A window that starts inside the data gets a short fade-in for its key copies.
  Kind::Step(1);
  if (stream->ReadPosition != stream->DataOffset && attack == 0 && request.KeyMode) attack = 1;

  // 2. Key mode: the render is made long enough for the highest key to read fast.
  Kind::Step(2);
  int lo = -1, hi = -1, usedKeys = 0;
  for (int k = 0; k < RenderKeyCount; ++k)
    if (request.KeyMap[k]) {
      if (lo < 0) lo = k;
      hi = k;
      ++usedKeys;
    }
  double lowRatio = 1.0;
  if (request.KeyMode) {
    if (usedKeys == 0) return GiveEmptySegment<Kind>(segment) ? 1 : 0;
    const double highRatio = std::min(std::pow(2.0, (hi - RenderOwnPitchKey) / 12.0), 2.0);
    lowRatio = std::pow(2.0, (lo - RenderOwnPitchKey) / 12.0);
    segment->Length = TruncToInt32(segment->Length * highRatio + 0.01);
    segment->SourceFrames = TruncToInt32(segment->SourceFrames * highRatio + 0.01);
  }
  if (Kind::Abandoned()) return 0;

  // 3. A segment of one bar of a longer sound: the envelope belongs to its first bar and the
  // release to its last; later bars hold the sustain level instead.
  Kind::Step(3);
  bool withEnvelope = true, withRelease = true;
  float leftGain = request.LeftGain, rightGain = request.RightGain;
  if (!request.KeyMode && request.SlotLength == SamplesPerBar(request.Bar)) {
    withEnvelope = segment->Variant == 1;
    if (!withEnvelope && request.Decay != 0 && request.Sustain != 0) {
      leftGain *= request.Sustain / 127.0f;
      rightGain *= request.Sustain / 127.0f;
    }
    withRelease = request.LengthCode < 33 || request.LengthCode - 32 == segment->Variant;
  }
  if (Kind::Abandoned()) return 0;

  // 4. Read the span.
  Kind::Step(4);
  const int channels = stream->Format.Channels == 2 ? 2 : 1;
  const int bits = stream->Format.BitsPerSample;
  const int32_t frameBytes = StreamBytesPerFrame(stream);
  if (frameBytes <= 0 || segment->SourceStart < 0) return 0;
  int32_t srcFrames = std::max(segment->SourceFrames, 0);
  const int32_t askedFrames = srcFrames;
  if (stream->LoopLength <= 0) {
    const int64_t held = (static_cast<int64_t>(stream->ReadLength) - stream->ReadOffset) / frameBytes -
                         segment->SourceStart;
    srcFrames = static_cast<int32_t>(std::clamp<int64_t>(held, 0, srcFrames));
  }
  segment->SourceFrames = srcFrames;
  // The window holds less than asked: the output ends with the data, at the asked speed.
  if (srcFrames < askedFrames && askedFrames > 0) {
    segment->Length = static_cast<int32_t>(static_cast<int64_t>(std::max(segment->Length, 0)) * srcFrames / askedFrames);
    withRelease = true;
  }
  const int64_t wantedBytes = static_cast<int64_t>(srcFrames) * frameBytes;
  if (wantedBytes > std::numeric_limits<int32_t>::max()) return 0;
  SpanBlocks<Kind::kHeap> span(static_cast<size_t>(wantedBytes) * (bits == 8 ? 2 : 1),
                               sizeof(Value) * static_cast<size_t>(srcFrames) * channels);
  if (!span.read || !span.values) return 0;
  const int32_t got = ReadSampleFrames(stream, span.read, srcFrames, segment->SourceStart,
                                       request.LengthCode, frameBytes, Kind::kFileThread);
  if (got < 0) return 0;
  const FollowingFrameRecord next = Kind::Following(FollowingFrame());
  if (Kind::Abandoned()) return 0;

  // 5. A file shorter than its window ends the sound where the file ends.
  Kind::Step(5);
  const int32_t framesRead = got / frameBytes;
  if (framesRead == 0) return GiveEmptySegment<Kind>(segment) ? 1 : 0;
  int32_t outLength = std::max(segment->Length, 0);
  int64_t outFrames = outLength;
  if (framesRead < srcFrames) {
    withRelease = true;
    outLength = static_cast<int32_t>(static_cast<int64_t>(outLength) * framesRead / srcFrames);
    outFrames = std::max(outLength, framesRead);
    srcFrames = framesRead;
    segment->SourceFrames = srcFrames;
  }
  if (Kind::Abandoned()) return 0;

  // 6. The output block, and the read data in the working scale.
  Kind::Step(6);
  HeapBlock<Kind::kHeap> outBlock;
  const size_t outBytes = static_cast<size_t>(outFrames) * 2 * sizeof(Value);
  outBlock.block = Kind::AllocateOutput(outBytes);
  if (!outBlock.block) return 0;
  Value* values = static_cast<Value*>(span.values);
  const int32_t valueCount = srcFrames * channels;
  Kind::Convert(static_cast<const uint8_t*>(span.read), values, valueCount, bits, stream->Format.FormatTag);
  if (Kind::Abandoned()) return 0;

  // 7. The track's treatment.
  Kind::Step(7);
  Kind::Treat(values, valueCount, request.Treatment);
  if (Kind::Abandoned()) return 0;

  // 8. To the output length, with the gains, mono widened; in four blocks that may be abandoned.
  Kind::Step(8);
  Value* out = static_cast<Value*>(outBlock.block);
  const auto left = Kind::MakeGain(leftGain), right = Kind::MakeGain(rightGain);
  const bool monoEqual = channels == 1 && left == right;
  if (srcFrames == outLength) {
    const bool gained = !Kind::IsUnity(left) || !Kind::IsUnity(right);
    for (int64_t i = 0; i < outLength; ++i) {
      const Value l = values[i * channels], r = values[i * channels + channels - 1];
      out[2 * i] = gained ? Kind::Scale(left, l) : l;
      out[2 * i + 1] = gained ? Kind::Scale(right, r) : r;
    }
  } else if (outLength > 0) {
    const double ratio = static_cast<double>(srcFrames) / outLength;
    int64_t i = 0;
    for (int block = 1; block <= 4; ++block) {
      const int64_t end = static_cast<int64_t>(outLength) * block / 4;
      for (; i < end; ++i)
        InterpolateFrame<Kind>(values, srcFrames, channels, static_cast<double>(i) * ratio, left, right, next,
                               out + 2 * i);
      if (Kind::Abandoned()) return 0;
    }
  }
  span.Done();
  int32_t length = outLength;

  if (request.KeyMode) {
    // 9. One copy for every used key, lowest first, each at its pitch.
    Kind::Step(9);
    if (usedKeys == 1 && lo == RenderOwnPitchKey) {
      if (request.KeyLengthsOut) request.KeyLengthsOut[RenderOwnPitchKey] = length;
      Kind::Tone(out, length, request.Bass, request.Treble);
      if (!Kind::kEnvelopeNeedsAttack || attack >= 0) {
        Kind::Envelope(out, length, request, attack);
        Kind::Release(out, length, request);
      }
    } else {
      const int32_t keyLength =
          std::max<int32_t>(0, std::min<int32_t>(askedLength, TruncToInt32(length / lowRatio)));
      HeapBlock<Kind::kHeap> keyBlock;
      keyBlock.block = Kind::AllocateOutput(static_cast<size_t>(keyLength) * usedKeys * 2 * sizeof(Value));
      if (!keyBlock.block) return 0;
      Value* copy = static_cast<Value*>(keyBlock.block);
      for (int k = lo; k <= hi; ++k) {
        if (!request.KeyMap[k]) continue;
        int32_t produced = 0;
        Kind::KeyCopy(out, length, copy, keyLength, k, monoEqual, &produced);
        if (request.KeyLengthsOut) request.KeyLengthsOut[k] = produced;
        Kind::Tone(copy, produced, request.Bass, request.Treble);
        Kind::Envelope(copy, produced, request, attack);
        Kind::Release(copy, produced, request);
        copy += 2 * static_cast<size_t>(keyLength);
        if (Kind::Abandoned()) return 0;
      }
      HeapFreeNull(Kind::kHeap, &outBlock.block);
      outBlock.block = keyBlock.Release();
      outFrames = static_cast<int64_t>(keyLength) * usedKeys;
      length = keyLength;
    }
  } else {
    // 10. Tone, then the envelope and the release chosen above.
    Kind::Step(10);
    Kind::Tone(out, length, request.Bass, request.Treble);
    if (withEnvelope) Kind::Envelope(out, length, request, attack);
    if (withRelease && (!Kind::kReleaseNeedsEnable || request.ReleaseEnable)) Kind::Release(out, length, request);
  }
  if (Kind::Abandoned()) return 0;

  // 11. The segment takes the buffer.
  Kind::Step(11);
  segment->AllocatedBytes = static_cast<int32_t>(outFrames * 2 * static_cast<int64_t>(sizeof(Value)));
  segment->Length = length;
  segment->Buffer = outBlock.Release();
  return 1;
}

}  // namespace

void FreeKeptRenderBlocks() {
  for (int heap = 0; heap < PrivateHeapCount; ++heap) {
    KeptBlocks& kept = g_kept[heap];
    // A pair in use stays for the render that holds it; it is freed the next time.
    if (kept.taken.exchange(true)) continue;
    HeapFreeNull(heap, &kept.read);
    HeapFreeNull(heap, &kept.values);
    kept.readBytes = kept.valueBytes = 0;
    kept.taken.store(false);
  }
}

int RenderTrackSampleForFile(const SampleRenderRequest& request) { return RenderSegment<FloatKind>(request); }

int RenderTrackSampleForPlay(const SampleRenderRequest& request) { return RenderSegment<Int16Kind>(request); }
