// The per-step reverse and pitch of a sample track's render.
#include <gtest/gtest.h>

#include <vector>

#include "base/heaps.h"
#include "samples/effect_chain.h"
#include "samples/effect_state.h"
#include "engine/transport_timing.h"
#include "tests/samples/effect_fixture.h"

namespace effect_test {
namespace {

class StepEffectTest : public EffectFixture {
 protected:
  static std::vector<float> Ramp(int frames) {
    std::vector<float> b(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) b[2 * i] = b[2 * i + 1] = static_cast<float>(i);
    return b;
  }
};

TEST_F(StepEffectTest, StepReverseReadsTheRegionBackwardsWhereTheValueSaysSo) {
  SoundTrack(0).Steps = 16;
  TrackRecord& r = EffectTrack(1, "Reverse", EffectReverse);
  r.TrackParameter = 1;
  StepPattern(r);
  SetStepEntry(1, 0, 0, 0);
  SetStepEntry(1, 192, 127, 0);  // the second half of the bar reversed
  SetValue(1, 0, 127);
  BuildEffectPresenceMap(0);
  const int frames = static_cast<int>(SamplesPerBar(0));
  MixBuffersPerBar.store(1);
  const std::vector<float> region = Ramp(frames);
  std::vector<float> b(static_cast<size_t>(frames) * 2, 1000.0f);  // the span as rendered so far
  // It runs on the Mixer thread: it asks for no memory, so a refused allocation changes nothing.
  static int requests;
  requests = 0;
  SetHeapFailureHook([](int, size_t) { ++requests; return true; });
  bool ok = ApplyStepReverse(0, b.data(), region.data(), 0, frames, 0, frames, 0, 0, frames);
  SetHeapFailureHook(nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(requests, 0);
  EXPECT_FLOAT_EQ(b[2 * 1000], 1000);  // forward
  const int half = frames / 2;
  EXPECT_NEAR(b[2 * (half + 500)], frames - 1 - (half + 500), 1);  // the region backwards
  EXPECT_NEAR(b[2 * (half + 500) + 1], frames - 1 - (half + 500), 1);
  // Inside the 250-frame ramp the two are mixed.
  float mid = b[2 * (half + 124)], backward = static_cast<float>(frames - 1 - (half + 124));
  EXPECT_GT(mid, std::min(1000.0f, backward) + 100);
  EXPECT_LT(mid, std::max(1000.0f, backward) - 100);
}

TEST_F(StepEffectTest, StepPitchResamplesByTheValueAtEachStep) {
  SoundTrack(0).Steps = 16;
  TrackRecord& p = EffectTrack(1, "Pitch Shift", EffectPitchShift);
  p.TrackParameter = 1;
  p.Pitch = 12;
  SetValue(1, 0, 64);
  BuildEffectPresenceMap(0);
  const int frames = 9600;
  std::vector<float> source = Ramp(frames), work(frames * 2, -1.0f);
  int64_t produced = 0;
  int end = 0;
  ASSERT_TRUE(ApplyStepPitchShift(0, source.data(), frames, work.data(), &produced, 0, 0, 0, 0, 0, &end, 100));
  EXPECT_EQ(produced, frames);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(work, source);
  SetValue(1, 0, 127);  // an octave up: the source is read twice as fast and runs out half way
  ASSERT_TRUE(ApplyStepPitchShift(0, source.data(), frames, work.data(), &produced, 0, 0, 0, 0, 0, &end, 100));
  EXPECT_EQ(produced, frames / 2);
  EXPECT_EQ(end, 1);
  EXPECT_FLOAT_EQ(work[2 * 1000], 2000);
}

}  // namespace
}  // namespace effect_test
