// The time information a plug-in loaded from its library is given while the song plays: the test
// instrument that asks for it in every processing call is told the song's position and tempo,
// bar by bar, through a tempo change.
#include <gtest/gtest.h>

#include <vector>

#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "song/song_model.h"
#include "songview/grid_cells.h"
#include "tests/plugins/host_fixture.h"

namespace {

class TimeRecorderTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    UseTable({host_test::TestPluginPath("timerecorder")}, PluginKindVstInstrument);
    PluginTrack(0, 0, 1);
    ASSERT_TRUE(ResizeBarGrid(8, false));
    ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 1), 1);
    in_ = InstanceAt(&PluginTable[0], 1);
    ASSERT_NE(in_, nullptr);
    in_->OwnerTrack = 0;
    SetBarLoopMapping(1, 19200, 0, 0, 0);
  }
  void TearDown() override {
    IsPlaying.store(0);
    SetBarLoopMapping(0, 0, 0, 0, 0);
    CloseComLibrary();
    HostFixture::TearDown();
  }
  float Told(int index) const { return in_->Effect->getParameter(in_->Effect, index); }
  PluginInstance* in_ = nullptr;
};

TEST_F(TimeRecorderTest, ThePlugInSeesTheSongsPositionAndTempoAdvanceBarByBar) {
  SongHead.FixedTempoFlag = 0;
  SongSettings.SongTempo = 12000;
  GridRow(2)[GridTempoCell] = 9000;  // from bar 2 on: 90 BPM
  const uint16_t perBar = MixBuffersPerBar.load();
  MixBuffersPerBar.store(2);
  IsPlaying.store(1);
  std::vector<float> out(2 * 512);
  const int32_t frames = 512;  // within the plug-in's block: one processing call per buffer
  for (int bar = 0; bar < 4; ++bar)
    for (int part = 0; part < 2; ++part) ASSERT_TRUE(RenderInstrumentTrack(0, out.data(), frames, 1, bar, part));
  MixBuffersPerBar.store(perBar);
  ASSERT_EQ(static_cast<int>(Told(105)), 8);
  for (int call = 0; call < 8; ++call) {
    const int bar = call / 2, part = call % 2;
    SCOPED_TRACE(testing::Message() << "bar " << bar << " part " << part);
    EXPECT_NEAR(Told(200 + 3 * call), 4.0 * bar + 2.0 * part, 0.01);
    EXPECT_NEAR(Told(201 + 3 * call), bar >= 2 ? 90.0 : 120.0, 1e-4);
    EXPECT_NEAR(Told(202 + 3 * call), 4.0 * bar, 1e-4);
  }
}

}  // namespace
