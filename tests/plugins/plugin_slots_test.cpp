// How the song's plug-in tracks get their instances: every track its own slot of its plug-in,
// instruments from slot 1 and effects from slot 0, a slot another track has already claimed
// searched again, and the instance of a track that is gone released.
#include <gtest/gtest.h>

#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "tests/plugins/host_fixture.h"

namespace {

class PluginSlotsTest : public host_test::HostFixture {
 protected:
  void TearDown() override {
    CloseComLibrary();
    HostFixture::TearDown();
  }
  static void EffectTrack(int t, int16_t plugin, int16_t slot) {
    PluginTrack(t, plugin, slot);
    Track(t).Kind = 3;
    Track(t).SubKind = EffectPlugin;
  }
  static int16_t SlotOf(int t) { return static_cast<int16_t>(Track(t).InstanceIndex); }
  static const PluginInstance* Live(int plugin, int slot) {
    const PluginInstance* in = InstanceAt(&PluginTable[plugin], slot);
    return in && in->State == InstanceLive ? in : nullptr;
  }
};

TEST_F(PluginSlotsTest, EachTrackGetsASlotOfItsOwnFromItsKindsFirstSlot) {
  UseTable({host_test::TestPluginPath("synthplain"), host_test::TestPluginPath("effect")});
  PluginTable[0].Kind = PluginKindVstInstrument;
  PluginTrack(0, 0, -1);  // an instrument: from slot 1
  PluginTrack(1, 0, -1);
  EffectTrack(2, 1, -1);  // an effect: from slot 0
  EffectTrack(3, 1, -1);
  PluginTrack(4, 0, 1);   // a slot the first track claimed already
  ReconcilePluginInstances();
  const struct {
    int track;
    int plugin;
    int16_t slot;
  } want[] = {{0, 0, 1}, {1, 0, 2}, {2, 1, 0}, {3, 1, 1}, {4, 0, 3}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.track);
    EXPECT_EQ(SlotOf(w.track), w.slot);
    const PluginInstance* in = Live(w.plugin, w.slot);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->OwnerTrack, w.track);
  }
  EXPECT_EQ(Live(0, 0), nullptr) << "no instrument takes slot 0";
  // A track that is gone gives its instance back; the others keep theirs.
  Track(1).Kind = 0;
  ReconcilePluginInstances();
  EXPECT_EQ(Live(0, 2), nullptr);
  ASSERT_NE(Live(0, 1), nullptr);
  EXPECT_EQ(Live(0, 1)->OwnerTrack, 0);
  ASSERT_NE(Live(0, 3), nullptr);
  EXPECT_EQ(Live(0, 3)->OwnerTrack, 4);
}

}  // namespace
