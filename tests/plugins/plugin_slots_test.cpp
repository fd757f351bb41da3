// How the song's plug-in tracks get their instances: every track its own slot of its plug-in,
// instruments from slot 1 and effects from slot 0, a slot another track has already claimed
// searched again, and the instance of a track that is gone released; and how an instance is
// unloaded: closed (but for the one plug-in that must not be), a fault told and the plug-in
// disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "samples/progress_dialog.h"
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

namespace {

// A plug-in of the test's own that records the host's calls; it can throw from effClose.
std::vector<int32_t> g_unloadCalls;
bool g_throwAtClose = false;
intptr_t UnloadDispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  g_unloadCalls.push_back(opcode);
  if (opcode == effClose && g_throwAtClose) throw std::runtime_error("the plug-in fails to close");
  return 0;
}

class PluginUnloadTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.dispatcher = UnloadDispatch;
    g_unloadCalls.clear();
    g_throwAtClose = false;
  }
  bool Closed() const {
    return std::find(g_unloadCalls.begin(), g_unloadCalls.end(), effClose) != g_unloadCalls.end();
  }
  AEffect effect_;
};

TEST_F(PluginUnloadTest, EveryPlugInButOneIsClosedAtItsUnload) {
  const struct {
    const char* name;
    bool closed;
  } cases[] = {{"Some Synth", true}, {"beatz", false}, {"BEATZ", false}, {"beatz 2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_unloadCalls.clear();
    PluginInstance* in = UseMemoryInstance(&effect_, PluginKindVstInstrument, 1, -1);
    std::snprintf(PluginTable[0].EffectName, sizeof PluginTable[0].EffectName, "%s", c.name);
    UnloadVstPlugin(&PluginTable[0], 1, 0);
    EXPECT_EQ(Closed(), c.closed);
    EXPECT_EQ(in->State, InstanceFree);
    EXPECT_EQ(in->Effect, nullptr);
    ForgetMemoryInstance(in);
  }
}

TEST_F(PluginUnloadTest, AFaultWhileUnloadingIsToldAndThePlugInDisabled) {
  g_throwAtClose = true;
  for (int fromSetup : {0, 1}) {
    SCOPED_TRACE(fromSetup);
    Messages().clear();
    PluginInstance* in = UseMemoryInstance(&effect_, PluginKindVstEffect, 0, -1);
    UnloadVstPlugin(&PluginTable[0], 0, fromSetup);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0],
              std::string("VST Plugins|memory.dll has caused an unexpected memory error.\r\n\r\n") +
                  (fromSetup ? "You should rerun the plugin settings option to configure any remaining plugins."
                             : "You should restart Corvina as soon as possible to avoid any further problems."));
    EXPECT_EQ(Setting("Plugin Exceptions", "memory.dll"), "1");
    EXPECT_EQ(ProgressDialogState.Cancel.load(), 1);
    EXPECT_EQ(in->Effect, nullptr);
    ForgetMemoryInstance(in);
  }
}

}  // namespace
