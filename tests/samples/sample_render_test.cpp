// The segment renderers: plain copies with gains, rate changes, key copies, treatments, the
// envelope and release of the bars of a long sound, short and empty reads, and the failures that
// must leave nothing allocated. Every case runs through both renderers where they share it.
#include "samples/sample_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "app/transport.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "tests/samples/stream_fixture.h"

namespace stream_test {
namespace {

enum Renderer { FloatRender, Int16Render };

const char* NameOf(Renderer r) { return r == FloatRender ? "float" : "16-bit"; }

// 16-bit file values of one channel count from a list of per-frame values (repeated per channel
// with +c added for channel c).
std::string Values16(const std::vector<int>& frames, int channels) {
  std::string s;
  for (int v : frames)
    for (int c = 0; c < channels; ++c) {
      const int16_t x = static_cast<int16_t>(v + c);
      s.append(reinterpret_cast<const char*>(&x), 2);
    }
  return s;
}

std::vector<int> Constant(int frames, int value) { return std::vector<int>(frames, value); }

class RenderTest : public StreamTest {
 protected:
  void TearDown() override {
    for (auto& s : segments_)
      if (s.second.Buffer) HeapFreeNull(s.first == FloatRender ? SampleHeap : PlaybackHeap, &s.second.Buffer);
    FileLockWaiting.store(0);
    StreamTest::TearDown();
  }

  // Opens a 16-bit WAV of the given frames; the stream stays open until the test ends.
  void OpenWav(const std::vector<int>& frames, int channels) {
    WavShape shape;
    shape.channels = static_cast<uint16_t>(channels);
    shape.data = Values16(frames, channels);
    const std::string file = Write("songs\\s" + std::to_string(++files_) + ".wav", MakeWav(shape));
    CloseStream(&stream_);
    ASSERT_EQ(Open(file, &stream_), 1);
  }

  // A request for `length` output frames from `source` frames at the window's start; by default
  // a middle bar of a long sound: neither envelope nor release, unit gains.
  SampleRenderRequest Request(int32_t length, int32_t source) {
    segment_ = SampleSegment{nullptr, length, 0, 2, 0, source};
    SampleRenderRequest r{};
    r.Stream = &stream_;
    r.Segment = &segment_;
    r.Bar = 0;
    r.LeftGain = r.RightGain = 1.0f;
    r.LengthCode = 40;
    r.Attack = -1;
    r.SlotLength = static_cast<int32_t>(SamplesPerBar(0));
    return r;
  }

  // Runs a renderer; the segment is kept for freeing and its values returned as doubles.
  int Render(Renderer which, const SampleRenderRequest& r, std::vector<double>* values = nullptr) {
    const int result = which == FloatRender ? RenderTrackSampleForFile(r) : RenderTrackSampleForPlay(r);
    segments_.push_back({which, *r.Segment});
    r.Segment->Buffer = nullptr;  // owned by segments_ from here on
    const SampleSegment& s = segments_.back().second;
    if (values && s.Buffer) {
      const int64_t n = static_cast<int64_t>(s.AllocatedBytes) / (which == FloatRender ? 4 : 2);
      values->resize(static_cast<size_t>(n));
      for (int64_t i = 0; i < n; ++i)
        (*values)[static_cast<size_t>(i)] = which == FloatRender ? static_cast<const float*>(s.Buffer)[i]
                                                                 : static_cast<const int16_t*>(s.Buffer)[i];
    }
    return result;
  }
  const SampleSegment& Last() const { return segments_.back().second; }

  TrackStream stream_{};
  SampleSegment segment_{};
  int files_ = 0;
  std::vector<std::pair<Renderer, SampleSegment>> segments_;
};

std::vector<int> Ramp(int frames, int base, int step) {
  std::vector<int> v;
  for (int f = 0; f < frames; ++f) v.push_back(base + f * step);
  return v;
}

TEST_F(RenderTest, EqualLengthCopiesWithTheGainsAndWidensMono) {
  ASSERT_GT(SamplesPerBar(0), 0);
  struct Case {
    Renderer which;
    int channels;
    float left, right;
    // Expected output value of a source value v on the left and the right.
    double (*l)(double), (*r)(double);
  } cases[] = {
      {FloatRender, 1, 1.0f, 1.0f, [](double v) { return v; }, [](double v) { return v; }},
      {FloatRender, 1, 0.5f, 2.0f, [](double v) { return v * 0.5; }, [](double v) { return v * 2.0; }},
      {FloatRender, 2, 0.25f, 1.0f, [](double v) { return v * 0.25; }, [](double v) { return v + 1; }},
      {Int16Render, 1, 1.0f, 1.0f, [](double v) { return v; }, [](double v) { return v; }},
      // Integer gains: trunc(0.999 x 256) = 255 and (255 x v) >> 8, which rounds down.
      {Int16Render, 1, 0.999f, 0.5f, [](double v) { return std::floor(255 * v / 256); },
       [](double v) { return std::floor(128 * v / 256); }},
      {Int16Render, 2, 1.0f, 0.3f, [](double v) { return v; },
       [](double v) { return std::floor(76 * (v + 1) / 256); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << NameOf(c.which) << " channels " << c.channels << " gains " << c.left
                                    << "/" << c.right);
    const std::vector<int> frames = Ramp(200, -301, 3);
    OpenWav(frames, c.channels);
    SampleRenderRequest r = Request(200, 200);
    r.LeftGain = c.left;
    r.RightGain = c.right;
    std::vector<double> out;
    ASSERT_EQ(Render(c.which, r, &out), 1);
    ASSERT_EQ(Last().Length, 200);
    ASSERT_EQ(out.size(), 400u);
    for (int i = 0; i < 200; ++i) {
      ASSERT_DOUBLE_EQ(out[2 * i], c.l(frames[i])) << "frame " << i;
      ASSERT_NEAR(out[2 * i + 1], c.r(frames[i]), c.which == FloatRender ? 1e-3 : 0) << "frame " << i;
    }
  }
}

TEST_F(RenderTest, RateChangeInterpolatesAndUsesTheFrameAfterTheWindow) {
  for (Renderer which : {FloatRender, Int16Render}) {
    SCOPED_TRACE(NameOf(which));
    // 120 frames of 100 + 2f; the window holds the first 100.
    OpenWav(Ramp(120, 100, 2), 2);
    SetStreamWindow(&stream_, 0, 100, 0, 0);
    std::vector<double> out;
    // Twice as fast: every second source frame.
    ASSERT_EQ(Render(which, Request(50, 100), &out), 1);
    EXPECT_EQ(Last().Length, 50);
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(out[2 * i], 100 + 4 * i);
      ASSERT_EQ(out[2 * i + 1], 101 + 4 * i);
    }
    // Half as fast: half-way values between neighbours; the last output frame lies between the
    // window's last frame and the one after it.
    ASSERT_EQ(Render(which, Request(200, 100), &out), 1);
    EXPECT_EQ(Last().Length, 200);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(out[2 * i], 100 + i) << "frame " << i;
    EXPECT_EQ(out[399], 101 + 199);
    // A window that reaches the file's end has nothing after it: the last frame is held.
    SetStreamWindow(&stream_, 20, 0, 0, 0);
    ASSERT_EQ(Render(which, Request(200, 100), &out), 1);
    EXPECT_EQ(out[2 * 198], 140 + 99 * 2);
    EXPECT_EQ(out[2 * 199], 140 + 99 * 2);
  }
}

TEST_F(RenderTest, KeyModeRendersOneCopyPerUsedKeyAtItsPitch) {
  constexpr int L = 2000;
  struct Case {
    std::vector<int> keys;
    int32_t keyLength;
    std::vector<int> steps;  // value step per output frame of each key's copy, ascending keys
  } cases[] = {
      {{48, 24, 36}, L, {1, 2, 4}},
      {{60}, L / 2, {8}},   // reads four times as fast from a render only twice as long
      {{36}, L, {2}},
  };
  for (Renderer which : {FloatRender, Int16Render}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << NameOf(which) << " keys " << c.keys.size() << " first " << c.keys[0]);
      OpenWav(Ramp(2 * L + 10, 100, 2), 1);
      SampleRenderRequest r = Request(L, L);
      r.KeyMode = 1;
      r.Attack = 0;
      for (int k : c.keys) r.KeyMap[k] = 1;
      std::vector<double> out;
      ASSERT_EQ(Render(which, r, &out), 1);
      ASSERT_EQ(Last().Length, c.keyLength);
      ASSERT_EQ(out.size(), 2u * c.keyLength * c.steps.size());
      for (size_t k = 0; k < c.steps.size(); ++k)
        for (int i = 0; i < 400; ++i) {
          const double want = 100 + c.steps[k] * i;
          ASSERT_EQ(out[2 * (k * c.keyLength + i)], want) << "copy " << k << " frame " << i;
          ASSERT_EQ(out[2 * (k * c.keyLength + i) + 1], want) << "copy " << k << " frame " << i;
        }
      // Each copy ends in its release.
      EXPECT_EQ(out[2 * c.keyLength - 1], 0);
    }
  }
}

TEST_F(RenderTest, KeyModeEdgesNoKeyAndTheOwnPitchWithoutEnvelope) {
  OpenWav(Ramp(300, 100, 2), 2);
  // No used key: a valid empty segment.
  SampleRenderRequest r = Request(200, 200);
  r.KeyMode = 1;
  ASSERT_EQ(Render(FloatRender, r), 1);
  EXPECT_EQ(Last().Length, 0);
  EXPECT_NE(Last().Buffer, nullptr);
  // The own pitch alone with a negative attack: the sound untouched, release included.
  r = Request(200, 200);
  r.KeyMode = 1;
  r.KeyMap[36] = 1;
  r.Attack = -1;
  std::vector<double> out;
  ASSERT_EQ(Render(FloatRender, r, &out), 1);
  ASSERT_EQ(Last().Length, 200);
  EXPECT_EQ(out[398], 100 + 199 * 2);
  EXPECT_EQ(out[399], 101 + 199 * 2);
}

TEST_F(RenderTest, TreatmentsApplyBeforeTheRateChange) {
  const std::vector<int> frames = {20000, -10000, 5000, 0, 15000, -20000};
  struct Case {
    int mode;
    std::vector<double> left;  // expected left values (right: the mode applied to v + 1)
  } cases[] = {
      {0, {20000, -10000, 5000, 0, 15000, -20000}},
      {3, {-20000, 10000, -5000, 0, -15000, 20000}},
      // Normalise: the peak 20001 (a right value) becomes 32767.
      {2, {20000 * 32767.0 / 20001, -10000 * 32767.0 / 20001, 5000 * 32767.0 / 20001, 0,
           15000 * 32767.0 / 20001, -20000 * 32767.0 / 20001}},
      // Double with soft limit: Q = 2 x 20001 - 31767; doubled values beyond 31767 bend toward 32767.
      {1, {31767 + 1000 * (40000 - 31767) / 8235.0, -20000, 10000, 0, 30000,
           -31767 + 1000 * (-40000 + 31767) / 8235.0}},
  };
  for (Renderer which : {FloatRender, Int16Render}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << NameOf(which) << " mode " << c.mode);
      std::vector<int> file;
      for (int v : frames)
        for (int i = 0; i < 4; ++i) file.push_back(v);  // four frames each
      OpenWav(file, 2);
      SampleRenderRequest r = Request(24, 24);
      r.Treatment = static_cast<uint8_t>(c.mode);
      std::vector<double> out;
      ASSERT_EQ(Render(which, r, &out), 1);
      for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_NEAR(out[2 * (4 * f)], c.left[f], which == FloatRender ? 0.01 : 1.0) << "value " << f;
    }
  }
}

TEST_F(RenderTest, BarsOfALongSoundShareTheEnvelopeAndTheRelease) {
  constexpr int N = 1000;
  struct Case {
    int32_t slot;     // 0: not one bar
    int16_t variant, code, decay, sustain, releaseEnable;
    double first;     // the first output value
    double last;      // the last one
  } cases[] = {
      {1, 1, 40, 0, 0, 1, 0, 10000},                       // first bar: fade-in only
      {1, 2, 40, 64, 64, 1, 10000 * (64 / 127.0), 10000 * (64 / 127.0)},  // held at sustain
      {1, 8, 40, 0, 0, 1, 10000, 0},                       // last bar (code 40 = 8 bars): release
      {1, 3, 8, 0, 0, 1, 10000, 0},                        // a step sound always releases
      {0, 2, 40, 0, 0, 1, 0, 0},                           // not one bar: both
      {1, 8, 40, 0, 0, 0, 10000, -1},                      // 16-bit: release only when enabled
  };
  for (Renderer which : {FloatRender, Int16Render}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << NameOf(which) << " variant " << c.variant << " code " << c.code
                                      << " slot " << c.slot << " enable " << c.releaseEnable);
      OpenWav(Constant(N, 10000), 1);
      SampleRenderRequest r = Request(N, N);
      if (!c.slot) r.SlotLength = 0;
      segment_.Variant = c.variant;
      r.LengthCode = c.code;
      r.Decay = c.decay;
      r.Sustain = c.sustain;
      r.Attack = 64;
      r.Release = 20;
      r.ReleaseEnable = c.releaseEnable;
      std::vector<double> out;
      ASSERT_EQ(Render(which, r, &out), 1);
      ASSERT_EQ(out.size(), 2u * N);
      const double tolerance = which == FloatRender ? 0.5 : 1.0;
      EXPECT_NEAR(out[0], c.first, tolerance);
      const double last = c.last >= 0 ? c.last : (which == FloatRender ? 0 : 10000);
      EXPECT_NEAR(out[2 * N - 1], last, tolerance);
    }
  }
}

TEST_F(RenderTest, ShortAndEmptyReads) {
  for (Renderer which : {FloatRender, Int16Render}) {
    SCOPED_TRACE(NameOf(which));
    // The window reaches 100 frames past the file's end (the file shrank after it was opened):
    // 50 of 150 wanted arrive, the output shrinks in proportion and the sound ends in its release.
    OpenWav(Constant(50, 8000), 1);
    stream_.ReadLength += 200;
    std::vector<double> out;
    SampleRenderRequest r = Request(300, 150);
    r.ReleaseEnable = 1;
    ASSERT_EQ(Render(which, r, &out), 1);
    EXPECT_EQ(Last().Length, 100);
    EXPECT_EQ(Last().SourceFrames, 50);
    EXPECT_EQ(out[0], 8000);
    EXPECT_EQ(out[2 * 99], 0) << "released";
    // Nothing to read: a valid empty segment.
    for (int32_t source : {0, 4}) {
      ASSERT_EQ(Render(which, Request(100, source)), 1) << "source " << source;
      EXPECT_EQ(Last().Length, 0);
      EXPECT_NE(Last().Buffer, nullptr);
    }
  }
}

bool OneFullSlot(int slot, CacheSlotSummary* out) {
  *out = slot == 0 ? CacheSlotSummary{0, 1, 12000, 1 << 20} : CacheSlotSummary{-1, -1, 0, 0};
  return true;
}
void NoFree(int) {}

// The read and the working copy of a span are kept for the next render: the next one asks only
// for its output block and gives the same frames, and a shorter span after a longer one (read
// into blocks that still hold the longer one) renders as it does into fresh blocks.
TEST_F(RenderTest, TheSpanBlocksAreKeptForTheNextRender) {
  static int requests;
  for (Renderer which : {FloatRender, Int16Render}) {
    SCOPED_TRACE(NameOf(which));
    FreeKeptRenderBlocks();
    const auto counted = [&](const SampleRenderRequest& r, std::vector<double>* values) {
      requests = 0;
      SetHeapFailureHook([](int, size_t) { ++requests; return false; });
      const int result = Render(which, r, values);
      SetHeapFailureHook(nullptr);
      return result;
    };
    OpenWav(Ramp(3000, 100, 3), 2);
    std::vector<double> first, again, shorter, fresh;
    ASSERT_EQ(counted(Request(3000, 3000), &first), 1);
    EXPECT_EQ(requests, 3);
    ASSERT_EQ(counted(Request(3000, 3000), &again), 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(again, first);
    // A mono file shorter than the window asked for, brought to a longer output.
    OpenWav(Ramp(1000, -900, 1), 1);
    ASSERT_EQ(counted(Request(2400, 1200), &shorter), 1);
    EXPECT_EQ(requests, 1);
    FreeKeptRenderBlocks();
    ASSERT_EQ(counted(Request(2400, 1200), &fresh), 1);
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(shorter, fresh);
    EXPECT_EQ(Last().Length, 2000);
  }
}

TEST_F(RenderTest, RefusedMemoryAndAWaitingLockFailWithNothingKept) {
  OpenWav(Ramp(200, 100, 2), 2);
  // A waiting File-thread lock stops the cache's render, not the preview's.
  FileLockWaiting.store(1);
  ASSERT_EQ(Render(FloatRender, Request(100, 100)), 0);
  EXPECT_EQ(Last().Buffer, nullptr);
  EXPECT_EQ(Render(Int16Render, Request(100, 100)), 1);
  FileLockWaiting.store(0);
  // The budget refuses the output block.
  SetCacheSlotSource({OneFullSlot, NoFree});
  const uint64_t budget = AudioMemoryBudget.load();
  AudioMemoryBudget = 0;
  const int16_t playing = IsPlaying.load();
  IsPlaying = 0;
  EXPECT_EQ(Render(FloatRender, Request(100, 100)), 0);
  EXPECT_EQ(Last().Buffer, nullptr);
  AudioMemoryBudget = budget;
  IsPlaying = playing;
  SetCacheSlotSource({nullptr, nullptr});
}


// A float file may hold anything in the frame after its window (65536.0, 1e30, NaN): the 16-bit
// renderer interpolates toward it held at the 16-bit range, as it holds the data.
TEST_F(RenderTest, TheFrameAfterAFloatWindowIsHeldAtTheRangeIn16Bit) {
  struct Case {
    float hostile;
    double low, high;  // where the last output frame must lie
  } cases[] = {
      {2.0f, 16384, 32767},  // 65536 in 16-bit scale
      {1e30f, 16384, 32767},
      {-1e30f, -32768, 16384},
      {std::nanf(""), 0, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostile);
    WavShape shape;
    shape.tag = 3;
    shape.bits = 32;
    for (int f = 0; f < 10; ++f) {
      const float v = 0.5f;
      shape.data.append(reinterpret_cast<const char*>(&v), 4);
    }
    shape.data.append(reinterpret_cast<const char*>(&c.hostile), 4);
    const std::string file = Write("songs\\f" + std::to_string(++files_) + ".wav", MakeWav(shape));
    CloseStream(&stream_);
    ASSERT_EQ(Open(file, &stream_), 1);
    SetStreamWindow(&stream_, 0, 10, 0, 0);
    std::vector<double> out;
    // Four times slower: the last frames lie between the window's last frame and the next.
    ASSERT_EQ(Render(Int16Render, Request(40, 10), &out), 1);
    ASSERT_EQ(Last().Length, 40);
    EXPECT_EQ(out[0], 16384);
    EXPECT_GE(out[2 * 39], c.low);
    EXPECT_LE(out[2 * 39], c.high);
    // The float renderer keeps the file's values as they are.
    ASSERT_EQ(Render(FloatRender, Request(40, 10), &out), 1);
    EXPECT_EQ(out[0], 16384);
  }
}

// More source frames asked for than a window without a loop holds: the sound ends where the data
// ends at the speed asked (the output shrinks as for a short read), not slowed to fill the output.
TEST_F(RenderTest, AWindowShorterThanTheRequestEndsTheSoundAtTheAskedSpeed) {
  for (Renderer which : {FloatRender}) {
    SCOPED_TRACE(NameOf(which));
    OpenWav(Ramp(120, 100, 2), 1);
    SetStreamWindow(&stream_, 0, 100, 0, 0);
    std::vector<double> out;
    SampleRenderRequest r = Request(200, 150);  // 0.75 source frames a frame
    r.ReleaseEnable = 1;
    ASSERT_EQ(Render(which, r, &out), 1);
    EXPECT_EQ(Last().Length, 133);  // 200 x 100 / 150
    EXPECT_EQ(Last().SourceFrames, 100);
    for (int i = 0; i < 100; ++i) ASSERT_NEAR(out[2 * i], 100 + 2 * (i * 0.75), 1.5) << "frame " << i;
    EXPECT_EQ(out[2 * 132], 0) << "released";
  }
}

}  // namespace
}  // namespace stream_test
