// VST effects on effect tracks: the chain's buffer reaches the plug-in in full scale, the wet and
// dry signals are mixed by the level curve, a change of level ramps over the first 100 frames of
// its step and the next buffer continues the level; the routed and preview renders call the
// plug-in in blocks of the size it was told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "plugins/plugin_effect_render.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "samples/effect_curves.h"
#include "tests/plugins/host_fixture.h"

namespace {

struct WetPlugin {
  AEffect effect;
  float wet = 0.5f;           // every output sample
  std::vector<float> firstIn;  // the first input sample of each call, per input
  std::vector<int32_t> calls;
};
WetPlugin* g_wet = nullptr;

intptr_t EffectDispatch(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
void EffectProcess(AEffect* e, float** in, float** out, int32_t frames) {
  g_wet->calls.push_back(frames);
  for (int c = 0; c < e->numInputs; ++c) g_wet->firstIn.push_back(in[c][0]);
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) out[c][i] = g_wet->wet * static_cast<float>(c + 1);
}

class PluginEffectTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    plugin_ = WetPlugin{};
    g_wet = &plugin_;
    AEffect& e = plugin_.effect;
    std::memset(&e, 0, sizeof e);
    e.magic = kEffectMagic;
    e.dispatcher = EffectDispatch;
    e.processReplacing = EffectProcess;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
    in_ = UseMemoryInstance(&e, PluginKindVstEffect, 0, 1);
    in_->BlockSize = 512;
    ASSERT_TRUE(GrowTrackTable(6, false));
    TrackRecord& r = Track(1);
    r.Kind = 3;
    r.SubKind = 99;
    r.Enabled = 1;
    r.PluginIndex = 0;
    r.InstanceIndex = 0;
    ASSERT_TRUE(ResizeBarGrid(8, false));
    SetBarLoopMapping(1, 19200, 0, 0, 0);
    ForgetEffectLevels();
  }
  void TearDown() override {
    SetBarLoopMapping(0, 0, 0, 0, 0);
    ForgetMemoryInstance(in_);
    HostFixture::TearDown();
  }
  // A buffer of frames stereo frames, every sample dry.
  static std::vector<float> Dry(int32_t frames, float dry) { return std::vector<float>(2 * static_cast<size_t>(frames), dry); }

  WetPlugin plugin_;
  PluginInstance* in_ = nullptr;
};

TEST_F(PluginEffectTest, TheChainsBufferReachesThePlugInInFullScale) {
  std::vector<float> buffer = Dry(1000, 20000.0f);
  buffer[1] = -8000.0f;
  std::vector<float> levels(384, 127.0f);
  ASSERT_EQ(ApplyPluginEffect(1, buffer.data(), levels.data(), 0, 1000, 384, 0, 0), 1);
  ASSERT_GE(plugin_.firstIn.size(), 2u);
  EXPECT_FLOAT_EQ(plugin_.firstIn[0], 0.5f);
  EXPECT_FLOAT_EQ(plugin_.firstIn[1], -0.2f);
  // A plug-in of one input gets the two sides summed at half that.
  plugin_.effect.numInputs = 1;
  plugin_.firstIn.clear();
  buffer = Dry(1000, 20000.0f);
  ApplyPluginEffect(1, buffer.data(), levels.data(), 1, 1000, 384, 0, 0);
  ASSERT_FALSE(plugin_.firstIn.empty());
  EXPECT_FLOAT_EQ(plugin_.firstIn[0], 0.5f);
}

TEST_F(PluginEffectTest, DryAndWetAreMixedByTheLevel) {
  const struct {
    float level;
    float left, right;  // dry 1000; wet 0.5 and 1.0 full scale
  } cases[] = {
      {127.0f, 20000.0f, 40000.0f},
      {0.0f, 1000.0f, 1000.0f},
      {-1.0f, 1000.0f, 1000.0f},  // no value counts as 0
      {63.5f, 10500.0f, 20500.0f},
  };
  int32_t position = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ForgetEffectLevels();
    std::vector<float> buffer = Dry(2000, 1000.0f);
    std::vector<float> levels(384, c.level);
    ApplyPluginEffect(1, buffer.data(), levels.data(), position += 10, 2000, 384, 0, 0);
    EXPECT_NEAR(buffer[2 * 1500], c.left, 0.5f);
    EXPECT_NEAR(buffer[2 * 1500 + 1], c.right, 0.5f);
  }
}

TEST_F(PluginEffectTest, ALevelThatJumpsRampsOverTheFirstHundredFramesOfItsStep) {
  // Two steps in the buffer: 0 for its first half, then 127.
  std::vector<float> levels(384, 127.0f);
  levels[0] = 0.0f;
  std::vector<float> buffer = Dry(1000, 1000.0f);
  ApplyPluginEffect(1, buffer.data(), levels.data(), 0, 1000, 2, 0, 0);
  const int32_t step = 1000 / 2 + 1;  // frames of one step
  auto left = [&](int32_t f) { return buffer[2 * static_cast<size_t>(f)]; };
  EXPECT_FLOAT_EQ(left(step - 1), 1000.0f);  // the dry signal up to the step
  const float v = 127.0f / 100.0f;           // the ramp's first frame
  EXPECT_NEAR(left(step), 1000.0f * (127.0f - v) / 127.0f + 20000.0f * v / 127.0f, 0.5f);
  EXPECT_LT(left(step + 50), 20000.0f);
  EXPECT_FLOAT_EQ(left(step + 99), 20000.0f);  // its end: all wet
  EXPECT_FLOAT_EQ(left(999), 20000.0f);
  // The next buffer starts where this one ended: a drop to 0 ramps down from 127.
  std::vector<float> zero(384, 0.0f);
  buffer = Dry(1000, 1000.0f);
  ApplyPluginEffect(1, buffer.data(), zero.data(), 1, 1000, 2, 0, 0);
  EXPECT_NEAR(left(0), 1000.0f * v / 127.0f + 20000.0f * (127.0f - v) / 127.0f, 0.5f);
  EXPECT_FLOAT_EQ(left(99), 1000.0f);
  // A buffer that does not follow the last one starts at its own level.
  buffer = Dry(1000, 1000.0f);
  ApplyPluginEffect(1, buffer.data(), levels.data(), 7, 1000, 2, 0, 0);
  EXPECT_FLOAT_EQ(left(0), 1000.0f);
}

TEST_F(PluginEffectTest, AnEffectTrackRoutedToItsOwnOutputIsLeftToThatOutput) {
  Track(1).AudioRouting = 3;
  std::vector<float> buffer = Dry(1000, 1000.0f);
  std::vector<float> levels(384, 127.0f);
  ApplyPluginEffect(1, buffer.data(), levels.data(), 0, 1000, 384, 0, 0);
  EXPECT_TRUE(plugin_.calls.empty());
  EXPECT_FLOAT_EQ(buffer[0], 1000.0f);
}

TEST_F(PluginEffectTest, RoutedAndPreviewRendersCallThePlugInInBlocksOfItsSize) {
  Track(1).AudioRouting = 2;
  std::vector<float> asio(2 * 1300, 0.5f);
  ASSERT_EQ(RenderRoutedPluginTrack(1, asio.data(), 127.0f, 0, 1300, 0, 0), 1);
  EXPECT_EQ(plugin_.calls, (std::vector<int32_t>{512, 512, 276}));
  EXPECT_FLOAT_EQ(plugin_.firstIn[0], 0.5f * 0.8192f);
  // Full wet, limited to full scale.
  EXPECT_FLOAT_EQ(asio[2 * 200], 0.5f * 1.220703125f);
  EXPECT_FLOAT_EQ(asio[2 * 200 + 1], 1.0f);
  plugin_.calls.clear();
  std::vector<int16_t> pcm(2 * 1100, 1000);
  ASSERT_EQ(RenderPreviewPluginTrack(1, pcm.data(), 127.0f, 0, 1100, 0, 0), 1);
  EXPECT_EQ(plugin_.calls, (std::vector<int32_t>{512, 512, 76}));
  EXPECT_EQ(pcm[2 * 300], 20000);
  EXPECT_EQ(pcm[2 * 300 + 1], 32767);
}

}  // namespace
