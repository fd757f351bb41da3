// Recording plug-in automation from the editor: the parameters the active editor's plug-in reports
// and the controller messages it sends back become values of its automation tracks; the
// controller targets they are recorded under.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "mixer/song_mixer.h"
#include "plugins/host_automation.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "songview/grid_cells.h"
#include "tests/plugins/host_fixture.h"

namespace {

constexpr int kParams = 8;

// A plug-in of our own in memory: every parameter can be automated except the last.
intptr_t Dispatcher(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
  if (opcode == effCanBeAutomated) return index == kParams - 1 ? 0 : 1;
  if (opcode == effGetVstVersion) return 2400;
  return 0;
}

class HostAutomationTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.numParams = kParams;
    effect_.numPrograms = 1;
    effect_.dispatcher = Dispatcher;
    UseTable({"memory.dll"});
    PluginTable[0].Instances = static_cast<PluginInstance*>(
        HeapAllocZero(GeneralHeap, sizeof(PluginInstance) * PluginInstanceSlots));
    in_ = &PluginTable[0].Instances[0];
    in_->Effect = &effect_;
    in_->Owner = &PluginTable[0];
    in_->State = InstanceLive;
    in_->OwnerTrack = 0;
    in_->VstVersion = 2400;
    in_->AutomationMode = 1;
    in_->EditorChanged = 1;
    in_->ValueCount = kParams;
    values_.assign(kParams, 0.0f);
    sent_.assign(kParams, 0.0f);
    flags_.assign(kParams, 0);
    in_->Values = values_.data();
    in_->SentValues = sent_.data();
    in_->ValueFlags = flags_.data();
    effect_.user = in_;
    for (auto& channel : in_->ControllerValues)
      for (int16_t& v : channel) v = -1;

    ASSERT_TRUE(GrowTrackTable(12, false));
    TrackRecord& owner = Track(0);
    owner.Kind = 2;
    owner.Enabled = 1;
    owner.PluginIndex = 0;
    owner.InstanceIndex = 0;
    ASSERT_TRUE(ResizeBarGrid(16, false));
    ActiveEditorTrack = 0;
    CurrentBar = 2;
    SelectionFirstBar = -1;
    SelectionLastBar = -1;
    LoopButtonState = 0;
    SongMixerRecording = 0;
    IsPlaying.store(0);
  }
  void TearDown() override {
    ActiveEditorTrack = -1;
    // The instance was never loaded: nothing of it is unloaded.
    std::memset(in_, 0, sizeof *in_);
    HostFixture::TearDown();
  }
  // An automation track of the plug-in: kind 0 a parameter, 1 a controller target.
  static void AutomationTrack(int t, int kind, int target) {
    host_test::MakePluginAutomationTrack(t, kind, target);
  }
  intptr_t Automate(int32_t parameter, float value) {
    return HostCallback(&effect_, audioMasterAutomate, parameter, 0, nullptr, value);
  }
  // The value a cell holds (0..127), -1 a stop, -2 nothing.
  static int CellValue(int bar, int track) {
    const int cell = GetGridCell(bar, track);
    if (cell == EffectCellStop) return -1;
    return cell >= EffectCellValueBase ? cell - EffectCellValueBase : -2;
  }

  AEffect effect_;
  PluginInstance* in_ = nullptr;
  std::vector<float> values_, sent_;
  std::vector<uint8_t> flags_;
};

TEST_F(HostAutomationTest, AParameterMovedInTheEditorIsWrittenToItsAutomationTrack) {
  AutomationTrack(1, 0, 5);
  AutomationTrack(2, 0, 3);
  // The first report of the gesture reserves the parameter and finds its track.
  Automate(3, 0.25f);
  EXPECT_EQ(RecordedParams[0], 3);
  EXPECT_EQ(RecordedTracks[0], 2);
  EXPECT_EQ(CellValue(2, 2), -2);
  // Later reports write the value at the cursor's bar.
  Automate(3, 0.75f);
  EXPECT_EQ(CellValue(2, 2), static_cast<int>(0.75f * 127));
  EXPECT_FLOAT_EQ(RecordedValues[0], 0.75f);
  EXPECT_EQ(CellValue(2, 1), -2);  // the other parameter's track is left alone
  // The same value again changes nothing.
  SetGridCell(2, 2, 0);
  Automate(3, 0.75f);
  EXPECT_EQ(CellValue(2, 2), -2);
}

TEST_F(HostAutomationTest, OnlyTheActiveEditorsPluginFollowingAutomationRecords) {
  AutomationTrack(1, 0, 3);
  const struct {
    int16_t editorTrack;
    int16_t mode;
    int32_t editorChanged;
  } cases[] = {{-1, 1, 1}, {5, 1, 1}, {0, 0, 1}, {0, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editorTrack * 100 + c.mode * 10 + c.editorChanged);
    ResetRecordingGesture();
    ActiveEditorTrack = c.editorTrack;
    in_->AutomationMode = c.mode;
    in_->EditorChanged = c.editorChanged;
    Automate(3, 0.2f);
    Automate(3, 0.4f);
    EXPECT_EQ(CellValue(2, 1), -2);
    EXPECT_EQ(RecordedParams[0], -1);
  }
}

TEST_F(HostAutomationTest, AFifthParameterInOneGestureStopsTheRecording) {
  for (int p = 0; p < 5; ++p) AutomationTrack(1 + p, 0, p);
  for (int p = 0; p < 5; ++p) Automate(p, 0.1f);
  EXPECT_EQ(RecordedParams[0], -2);
  // Nothing more is written in this gesture, not even for a parameter it had taken.
  Automate(1, 0.9f);
  for (int p = 0; p < 5; ++p) EXPECT_EQ(CellValue(2, 1 + p), -2) << p;
}

TEST_F(HostAutomationTest, ValuesBecomeCellCodesOverTheAutomationRange) {
  AutomationTrack(1, 0, 4);
  const struct {
    float value;
    int cell;  // the value of the cell, -1 a stop
  } cases[] = {{0.0f, 0}, {1.0f, 127}, {0.5f, 63}, {5.0f, 127}, {-0.5f, 0}, {-1.0f, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SetGridCell(2, 1, static_cast<int16_t>(EffectCellValueBase + 40));
    EXPECT_EQ(RecordAutomationValue(0, 4, c.value, 1, -1), 1);
    EXPECT_EQ(CellValue(2, 1), c.cell);
  }
  // An unset value on a track without a value there writes nothing.
  SetGridCell(2, 1, 0);
  EXPECT_EQ(RecordAutomationValue(0, 4, -1.0f, 1, -1), 1);
  EXPECT_EQ(CellValue(2, 1), -2);
  // Over a looped selection the first bar takes the value and the later ones let it continue.
  SelectionFirstBar = 5;
  SelectionLastBar = 7;
  LoopButtonState = 1;
  for (int b = 5; b <= 8; ++b) SetGridCell(b, 1, static_cast<int16_t>(EffectCellValueBase + 9));
  EXPECT_EQ(RecordAutomationValue(0, 4, 1.0f, 0, -1), 1);
  EXPECT_EQ(CellValue(5, 1), 127);
  EXPECT_EQ(GetGridCell(6, 1), 0);
  EXPECT_EQ(GetGridCell(7, 1), 0);
  EXPECT_EQ(CellValue(8, 1), 9);  // past the range
  // Mode 2 only finds the track.
  SetGridCell(5, 1, 0);
  EXPECT_EQ(RecordAutomationValue(0, 4, 0.3f, 2, -1), 1);
  EXPECT_EQ(GetGridCell(5, 1), 0);
}

TEST_F(HostAutomationTest, AnAutomationTrackSilencedByTheSelectionIsBroughtBackWhenThatHelps) {
  AutomationTrack(1, 0, 4);
  // Only selected tracks play and another one is selected: selecting it too makes it heard.
  SoloSelectedMode = 1;
  TrackSelectFlags[5] = 1;
  EXPECT_EQ(RecordAutomationValue(0, 4, 0.5f, 1, -1), 1);
  EXPECT_EQ(TrackSelectFlags[1], 1);
  EXPECT_EQ(CellValue(2, 1), 63);
  // Selected tracks are silent and it is selected: it is unselected.
  SoloSelectedMode = 0;
  MuteSelectedMode = 1;
  EXPECT_EQ(RecordAutomationValue(0, 4, 1.0f, 1, -1), 1);
  EXPECT_EQ(TrackSelectFlags[1], 0);
  // Silent for another reason (the plug-in track is switched off): the selection is left alone.
  Track(0).Enabled = 0;
  TrackSelectFlags[1] = 1;
  EXPECT_EQ(RecordAutomationValue(0, 4, 0.0f, 1, -1), 1);
  EXPECT_EQ(TrackSelectFlags[1], 1);
  MuteSelectedMode = 0;
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
}

TEST_F(HostAutomationTest, NoTrackIsAnsweredWhereNothingMayBeRecorded) {
  AutomationTrack(1, 0, 4);
  EXPECT_EQ(RecordAutomationValue(0, -1, 0.5f, 1, -1), -1);   // no target
  EXPECT_EQ(RecordAutomationValue(0, 9, 0.5f, 1, 20), -1);    // a controller target without track
  EXPECT_EQ(RecordAutomationValue(0, kParams - 1, 0.5f, 1, -1), -1);  // cannot be automated
  EXPECT_EQ(RecordAutomationValue(0, kParams, 0.5f, 1, -1), -1);      // no such parameter
  EXPECT_EQ(RecordAutomationValue(3, 4, 0.5f, 1, -1), -1);    // not a plug-in track
  in_->AutomationMode = 0;
  EXPECT_EQ(RecordAutomationValue(0, 4, 0.5f, 1, -1), -1);
  // The search ends at the first track that is not one of the plug-in's automation tracks.
  in_->AutomationMode = 1;
  Track(1).SubKind = 4;
  AutomationTrack(2, 0, 4);
  EXPECT_EQ(FindPluginAutomationTrack(0, 0, 4), -1);
  Track(1).Enabled = 0;  // a switched-off track is passed over
  EXPECT_EQ(FindPluginAutomationTrack(0, 0, 4), 2);
  Track(2).PatternPositionMode = 5;
  EXPECT_EQ(FindPluginAutomationTrack(0, 0, 4), -1);
}

TEST_F(HostAutomationTest, TheRangeFollowsTheSelectionWhereItCounts) {
  const struct {
    int16_t first, last;
    int16_t songMixer;
    uint8_t loop;
    int16_t playing;
    int16_t cursor;
    int wantFirst, wantCount;
  } cases[] = {
      {-1, -1, 1, 1, 0, 2, 2, 1},  // no selection: the cursor's bar
      {4, 6, 1, 0, 1, 5, 4, 3},    // the song mixer records
      {4, 6, 0, 1, 1, 5, 4, 3},    // the selection loops
      {4, 6, 0, 0, 0, 9, 4, 3},    // stopped, cursor outside it
      {4, 6, 0, 0, 0, 5, 5, 1},    // stopped, cursor inside it
      {4, 6, 0, 0, 1, 9, 9, 1},    // playing without loop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    SelectionFirstBar = c.first;
    SelectionLastBar = c.last;
    SongMixerRecording = c.songMixer;
    LoopButtonState = c.loop;
    IsPlaying.store(c.playing);
    CurrentBar = c.cursor;
    int first = -9, count = -9;
    GetAutomationRange(&first, &count);
    EXPECT_EQ(first, c.wantFirst);
    EXPECT_EQ(count, c.wantCount);
  }
  IsPlaying.store(0);
}

TEST_F(HostAutomationTest, ControllerMessagesSentBackAreRecordedOnTheirTargetsTracks) {
  AutomationTrack(1, 1, 3);  // Modulation (controller 1)
  AutomationTrack(2, 1, 2);  // Pitch Bend
  VstMidiEvent cc{}, bend{}, note{}, unknown{};
  for (VstMidiEvent* e : {&cc, &bend, &note, &unknown}) {
    e->type = kVstMidiType;
    e->byteSize = sizeof(VstMidiEvent);
  }
  cc.midiData[0] = static_cast<char>(0xB2);  // channel 3
  cc.midiData[1] = 1;
  cc.midiData[2] = 100;
  bend.midiData[0] = static_cast<char>(0xE0);
  bend.midiData[1] = 5;
  bend.midiData[2] = 70;
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 90;
  unknown.midiData[0] = static_cast<char>(0xB0);
  unknown.midiData[1] = 120;  // no target
  unknown.midiData[2] = 33;
  struct {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[4];
  } list{4, 0, {reinterpret_cast<VstEvent*>(&cc), reinterpret_cast<VstEvent*>(&bend),
                reinterpret_cast<VstEvent*>(&note), reinterpret_cast<VstEvent*>(&unknown)}};
  // They reach the recording only from the active editor's plug-in.
  ActiveEditorTrack = 4;
  HostCallback(&effect_, audioMasterProcessEvents, 0, 0, &list, 0.0f);
  EXPECT_EQ(CellValue(2, 1), -2);
  ActiveEditorTrack = 0;
  HostCallback(&effect_, audioMasterProcessEvents, 0, 0, &list, 0.0f);
  EXPECT_EQ(CellValue(2, 1), 100);
  EXPECT_EQ(CellValue(2, 2), 70);
  EXPECT_EQ(in_->ControllerValues[2][3], 100);
  EXPECT_EQ(in_->ControllerValues[0][2], 70);
  EXPECT_EQ(in_->ControllerValues[0][3], -1);  // the controller came on channel 3 only
  // A controller target without its track is not given one.
  Track(2).Kind = 0;
  Track(2).SubKind = 0;
  SetGridCell(2, 2, 0);
  HostCallback(&effect_, audioMasterProcessEvents, 0, 0, &list, 0.0f);
  EXPECT_EQ(GetGridCell(2, 2), 0);
}

TEST(ControllerTargets, NamedTargetsComeFirstThenTheNumberedControllers) {
  const struct {
    int controller;
    int target;
  } cases[] = {{7, 0},   {10, 1},  {128, 2}, {127, 2},  {1, 3},   {11, 4},   {64, 5},  {71, 8},
               {74, 9},  {73, 10}, {72, 11}, {84, 12},  {91, 13}, {93, 14},  {14, 15}, {31, 32},
               {75, 37}, {94, 56}, {102, 57}, {119, 74}, {0, -1},  {32, -1}, {120, -1}, {-3, -1}};
  for (const auto& c : cases) EXPECT_EQ(ControllerToTargetIndex(c.controller), c.target) << c.controller;
  // Every target's controller leads back to it, except the numbered duplicates of named ones,
  // which lead to the named target of the same controller.
  for (int t = 0; t < ControllerTargetCount; ++t) {
    const int controller = TargetIndexToController(t);
    const int back = ControllerToTargetIndex(controller);
    if (back == t) continue;
    EXPECT_GE(t, 15) << t;
    EXPECT_LT(back, 15) << t;
    EXPECT_EQ(TargetIndexToController(back), controller) << t;
  }
  EXPECT_EQ(TargetIndexToController(33), 71);
  EXPECT_EQ(TargetIndexToController(-1), -1);
  EXPECT_EQ(TargetIndexToController(75), -1);
}

}  // namespace
