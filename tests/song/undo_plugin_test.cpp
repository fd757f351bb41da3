// Undo and redo of plug-in automation reach the plug-in: an instrument track on one of the host's
// test plug-ins, loaded as the host loads it, with an automation track of its gain below it. A
// recorded move of the gain, and a whole-song step over the automation, are undone and redone
// while playback is stopped; the plug-in's own parameter follows each time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/transport.h"
#include "base/heaps.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

#ifdef CORVINA_TEST_PLUGINS

namespace {

constexpr int kAutomationBar = 2;

std::string TestPluginLibrary(const char* name) {
#if defined(_WIN32)
  std::string path = std::string(CORVINA_TEST_PLUGINS) + "/corvina_test_" + name + ".dll";
  for (char& c : path)
    if (c == '/') c = '\\';
#else
  std::string path = std::string(CORVINA_TEST_PLUGINS) + "/corvina_test_" + name + ".so";
#endif
  return path;
}

class UndoPluginAutomationTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    UndoMemoryBudget = 64u << 20;
    ASSERT_TRUE(ResizeBarGrid(8, false));
    PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, 2 * sizeof(PluginInfo)));
    ASSERT_NE(PluginTable, nullptr);
    const std::string library = TestPluginLibrary("synthplain");
    CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, library.c_str());
    PluginTable[0].Kind = PluginKindVstInstrument;
    PluginCount = 1;
    TrackRecord& owner = MakeTrack(0, 2);
    owner.PluginIndex = 0;
    owner.InstanceIndex = -1;
    // The automation track of the plug-in's first parameter (its gain).
    TrackRecord& gain = MakeTrack(kGainTrack, 3);
    gain.SubKind = EffectAutomation;
    gain.AutomationTarget = 2;
    gain.PluginItem = 0;
    gain.TrackParameter = 0;
    SongHead.HighestUsedTrack = kGainTrack;
    ReconcilePluginInstances();
    ASSERT_TRUE(FindTrackPluginInstance(0, nullptr, &in_, nullptr)) << library << " did not load";
    // The editor is open and follows the automation, the case in which the automation is
    // applied while playback is stopped.
    in_->EditorOpen = 1;
    in_->AutomationMode = 1;
    IsPlaying.store(0);
    CurrentBar = kAutomationBar;
    SelectionFirstBar = -1;
    SelectionLastBar = -1;
  }
  void TearDown() override {
    ClearUndoHistory();
    if (in_) {
      in_->EditorOpen = 0;
      ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    }
    FreePluginTable();
    SongFixture::TearDown();
  }

  // Writes the gain's automation value at the bar and applies it, as an edit of the cell does.
  static void SetGainCell(int value) {
    GridRow(kAutomationBar)[kGainTrack] = static_cast<int16_t>(EffectCellValueBase + value);
    ApplyPluginAutomationNow(kGainTrack, 0);
  }
  // What the plug-in itself holds as its gain, in automation steps (0..127).
  int PluginGain() const {
    return static_cast<int>(std::lround(in_->Effect->getParameter(in_->Effect, 0) * 127.0f));
  }

  // Undoes the newest step and redoes it: the cell and the plug-in go to the value before and
  // back to the value after.
  void ExpectUndoAndRedoReachThePlugin(int before, int after) {
    ApplyUndoStep(0);
    EXPECT_EQ(GridRow(kAutomationBar)[kGainTrack], EffectCellValueBase + before);
    EXPECT_EQ(PluginGain(), before) << "the plug-in kept the undone value";
    ApplyUndoStep(1);
    EXPECT_EQ(GridRow(kAutomationBar)[kGainTrack], EffectCellValueBase + after);
    EXPECT_EQ(PluginGain(), after) << "the plug-in did not follow the redo";
  }

  static constexpr int kGainTrack = 1;
  PluginInstance* in_ = nullptr;
};

TEST_F(UndoPluginAutomationTest, AnUndoneParameterMoveReachesThePlugin) {
  SetGainCell(32);
  ASSERT_EQ(PluginGain(), 32);
  // A move of the gain recorded from the editor: the step is taken before the value changes.
  BeginUndoableChange(kGainTrack, 208);
  SetGainCell(96);
  CommitUndoableChange(kGainTrack);
  ASSERT_EQ(PluginGain(), 96);
  ExpectUndoAndRedoReachThePlugin(32, 96);
}

TEST_F(UndoPluginAutomationTest, AWholeSongUndoBringsEveryInstanceInLine) {
  SetGainCell(20);
  // A structural edit over the automation: the whole song is recorded before it.
  RecordBarUndo(0, 0, 0, 11);
  SetGainCell(110);
  ASSERT_EQ(PluginGain(), 110);
  ExpectUndoAndRedoReachThePlugin(20, 110);
}

}  // namespace

#endif
