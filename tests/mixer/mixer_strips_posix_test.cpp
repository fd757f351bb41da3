// Natively only: the slots open in the native table of mixer_windows_posix.cpp, without a window.
// The mixers' Windows-free rules as tables: which tracks get strips, what a fader position writes,
// the strip keys, the fall of the meters and the drawing of only the changed span, the key and
// controller drags (through the same routine as the mouse) with their one undo step, MIDI learn
// and solo.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/transport.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "midi/midi_input.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_edit.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_posix.h"
#include "mixer/song_mixer.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "tests/support/song_fixture.h"
#include "ui/buttons.h"
#include "ui/recording_surface.h"
#include "ui/scheme_bitmaps.h"

namespace {

uint32_t StripTestClock = 1000;
uint32_t StripClock() { return StripTestClock; }

class MixerStripsTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ResetMixerState();
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    SoloSelectedMode = MuteSelectedMode = 0;
    TrackMixerPage = TrackMixerValue = 0;
    SongMixerView = 0;
    MixerKeyMode = 0;
    MixerMidiRelative = 0;
    CurrentBar = 0;
    SelectionFirstBar = SelectionLastBar = -1;
    StripTestClock = 1000;
    SetEngineClock(StripClock);
    std::memset(SliderPositions, 0, sizeof SliderPositions);
  }
  void TearDown() override {
    CloseAllMixerWindows();
    SetEngineClock(nullptr);
    ControlBitmaps[CbTrackMeterOff] = SchemeBitmap{};
    ControlBitmaps[CbTrackMeterOn] = SchemeBitmap{};
    MixerKeyMode = 0;
    SongFixture::TearDown();
  }
  static TrackRecord& Sample(int t, int volume = 100) {
    TrackRecord& r = MakeTrack(t, 0, "a.wav");
    r.Volume = static_cast<uint8_t>(volume);
    return r;
  }
  static TrackRecord& Effect(int t, int code) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = static_cast<uint8_t>(code);
    return r;
  }
  static std::vector<int> Strips(int slot) {
    std::vector<int> out;
    for (int t = 0; t < SongHead.TrackCount; ++t)
      if (IsTrackInMixerSlot(slot, t)) out.push_back(t);
    return out;
  }
  // The client point of a Track Mixer fader position on a strip.
  static int TrackFaderX(int position) { return FaderOriginX(0) + MixerKnobWidth(0) / 2 + position; }
  static int StripY(int strip) { return 44 + 24 * strip; }
};

TEST_F(MixerStripsTest, TrackMixerShowsTheTracksThatTakeNotes) {
  Sample(0);
  MakeTrack(1, 1);  // MIDI
  Effect(2, 1);     // an effect track takes no notes
  MakeTrack(4, 4, "Drums");  // a section with a sample below it
  Sample(5);
  MakeTrack(7, 4, "Empty");  // a section with nothing shown below
  struct Case {
    int value;
    std::vector<int> strips;
  } cases[] = {
      {0, {0, 1, 4, 5}},
      {1, {0, 1, 4, 5}},
      {2, {0, 4, 5}},  // bass: MIDI tracks have none
      {3, {0, 4, 5}},
  };
  for (const Case& c : cases) {
    TrackMixerValue = static_cast<int16_t>(c.value);
    EXPECT_EQ(Strips(0), c.strips) << "value " << c.value;
  }
  TrackMixerValue = 0;
  Track(5).Enabled = 0;
  EXPECT_EQ(Strips(0), (std::vector<int>{0, 1})) << "a disabled track and its empty section go";
  EXPECT_EQ(CountMixerItems(0), 2);
  EXPECT_EQ(NthMixerTrack(0, 1), 1);
  EXPECT_EQ(MixerStripOfTrack(0, 1), 1);
}

TEST_F(MixerStripsTest, SongMixerViewsPickTheirStrips) {
  Sample(0);
  Effect(1, 1);  // the effect of the sample above
  MakeTrack(2, 1);
  Sample(3);
  struct Case {
    int view;
    std::vector<int> strips;
  } cases[] = {
      {0, {0, 1, 2, 3}}, {2, {0, 2, 3}}, {3, {0, 1}}, {4, {0, 1}}, {5, {}}, {8, {1}},
  };
  for (const Case& c : cases) {
    SongMixerView = static_cast<int16_t>(c.view);
    EXPECT_EQ(Strips(3), c.strips) << "view " << c.view;
  }
  // "Selected Tracks" without a selection shows every audible track; with one only the selected.
  SongMixerView = 1;
  EXPECT_EQ(Strips(3), (std::vector<int>{0, 1, 2, 3}));
  TrackSelectFlags[2] = 1;
  EXPECT_EQ(Strips(3), (std::vector<int>{2}));
}

TEST_F(MixerStripsTest, PanPositionsGiveEvenValuesExceptTheEnds) {
  struct Case {
    int position, value;
  } cases[] = {{0, -127}, {1, -124}, {2, -122}, {62, -2}, {63, -1}, {64, 1}, {65, 2}, {126, 124}, {127, 127},
               {-5, -127}, {200, 127}};
  for (const Case& c : cases) EXPECT_EQ(BipolarFromPosition(c.position), c.value) << c.position;
  for (int p = 0; p <= 127; ++p) EXPECT_EQ(PositionOfTrackMixerValue(BipolarFromPosition(p), true), p) << p;
}

TEST_F(MixerStripsTest, DraggingAFaderWritesTheTrackAndCommitsOneUndoStep) {
  Sample(0, 100);
  Sample(1, 90);
  OpenMixerSlotNatively(0);
  ASSERT_TRUE(IsMixerWindowOpen(0));
  MixerButtonDown(0, TrackFaderX(40), StripY(1), 0);
  EXPECT_EQ(Track(1).Volume, 40);
  MixerPointerMove(0, TrackFaderX(70), StripY(0));  // onto another strip: still the first
  EXPECT_EQ(Track(1).Volume, 70);
  EXPECT_EQ(Track(0).Volume, 100);
  MixerPointerMove(0, TrackFaderX(400), StripY(1));
  EXPECT_EQ(Track(1).Volume, 127) << "past the end it stays at 127";
  MixerButtonUp(0);
  EXPECT_EQ(MixerSlots[0].DragItem, -1);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(1).Volume, 90) << "one undo step restores the value before the drag";
  // A press in the gap between two strips changes nothing.
  MixerButtonDown(0, TrackFaderX(10), 38 + 24 - 8 + 2, 0);
  MixerButtonUp(0);
  EXPECT_EQ(Track(0).Volume, 100);
  EXPECT_EQ(Track(1).Volume, 90);
}

TEST_F(MixerStripsTest, PanAndResetBoxes) {
  Sample(0).Pan = 30;
  OpenMixerSlotNatively(0);
  TrackMixerValue = 1;
  MixerButtonDown(0, TrackFaderX(1), StripY(0), 0);
  MixerButtonUp(0);
  EXPECT_EQ(Track(0).Pan, -124);
  MixerButtonDown(0, MixerMeterWidth() + 205, StripY(0), 0);  // the reset box
  MixerButtonUp(0);
  EXPECT_EQ(Track(0).Pan, 0);
  TrackMixerPage = 2;
  Track(0).Quantise = 3;
  Track(0).Steps = 16;
  Track(0).QuantiseStrength = 20;
  MixerButtonDown(0, MixerMeterWidth() + 205, StripY(0), 0);
  MixerButtonUp(0);
  EXPECT_EQ(Track(0).QuantiseStrength, 127);
}

TEST_F(MixerStripsTest, ArrowKeysMoveTheSelectedFaderAsTheDragWould) {
  Sample(0, 50);
  Sample(1, 60);
  OpenMixerSlotNatively(0);
  MixerKeyMode = 1;
  SliderPositions[0][1] = 60;  // the knob as the painter drew it
  EXPECT_TRUE(HandleMixerStripKey('X', true, true, 0));
  EXPECT_EQ(KeySelected[0][1], 1);
  EXPECT_TRUE(HandleMixerStripKey(MixerKeyRight, true, true, 0));
  EXPECT_EQ(Track(1).Volume, 60) << "the press alone changes nothing";
  PollMixerInput();
  EXPECT_EQ(Track(1).Volume, 61);
  SliderPositions[0][1] = 61;
  StripTestClock += 20;
  PollMixerInput();
  EXPECT_EQ(Track(1).Volume, 61) << "steps are at least 50 ms apart";
  StripTestClock += 40;
  PollMixerInput();
  EXPECT_EQ(Track(1).Volume, 62);
  EXPECT_TRUE(HandleMixerStripKey(MixerKeyRight, false, true, 0));
  EXPECT_EQ(MixerSlots[0].DragItem, -1) << "the release commits";
  ApplyUndoStep(0);
  EXPECT_EQ(Track(1).Volume, 60) << "the whole hold is one undo step";
  // Two strips selected: the arrows move nothing.
  EXPECT_TRUE(HandleMixerStripKey('Z', true, true, 0));
  HandleMixerStripKey(MixerKeyRight, true, true, 0);
  StripTestClock += 100;
  PollMixerInput();
  HandleMixerStripKey(MixerKeyRight, false, true, 0);
  EXPECT_EQ(Track(0).Volume, 50);
  EXPECT_EQ(Track(1).Volume, 60);
}

// While its strip key is held, an instrument track of the key-controlled mixer takes the keys of
// the note input; at the release they go back, and a sample track's strip takes none.
TEST_F(MixerStripsTest, TheHeldStripKeyOfAnInstrumentTrackGivesItTheKeys) {
  Sample(0);
  MakeTrack(1, 2, "Synth.qxs");
  OpenMixerSlotNatively(0);
  MixerKeyMode = 1;
  ASSERT_EQ(NthMixerTrack(0, 1), 1);
  EXPECT_TRUE(HandleMixerStripKey('X', true, true, 0));
  EXPECT_EQ(InputTarget.mode, 3);
  EXPECT_EQ(InputTarget.track, 1);
  EXPECT_TRUE(HandleMixerStripKey('X', false, true, 0));
  EXPECT_EQ(InputTarget.mode, -1);
  EXPECT_TRUE(HandleMixerStripKey('Z', true, true, 0));
  EXPECT_EQ(InputTarget.mode, -1) << "a sample track's strip";
  HandleMixerStripKey('Z', false, true, 0);
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
}

TEST_F(MixerStripsTest, ControllerValuesSetTheFaderAndControllerZeroIsAValue) {
  Effect(0, 1);
  Track(0).Enabled = 1;
  SongMixerView = 3;
  Sample(1);
  Effect(2, 1);
  OpenMixerSlotNatively(3);
  MixerKeyMode = 1;
  ASSERT_EQ(NthMixerTrack(3, 2), 2);
  EXPECT_TRUE(HandleMixerStripKey('C', true, true, 0));  // strip 2 is the effect of track 1
  EXPECT_TRUE(MoveKeySelectedStrips(7, 0, false));
  EXPECT_EQ(GetGridCell(0, 2), EffectCellValueBase + 0) << "controller 0 is value 0, no stop marker";
  StripTestClock += 10;
  MoveKeySelectedStrips(7, 100, false);
  EXPECT_EQ(GetGridCell(0, 2), EffectCellValueBase + 100);
  StripTestClock += 600;
  PollMixerInput();  // 500 ms after the last value the drag ends and commits
  EXPECT_EQ(KeyDragTime, 0);
  EXPECT_EQ(MixerSlots[3].DragItem, -1);
  ApplyUndoStep(0);
  EXPECT_EQ(GetGridCell(0, 2), 0);
}

TEST_F(MixerStripsTest, StripKeysAndNotes) {
  struct Case {
    int note, base, strip;
  } cases[] = {{48, 48, 0}, {50, 48, 1}, {49, 48, -1}, {47, 48, -1}, {60, 48, 7}, {59, 48, 6}, {54, 48, -1}};
  for (const Case& c : cases) EXPECT_EQ(StripOfMidiNote(c.note, c.base), c.strip) << c.note;
  EXPECT_EQ(StripOfKey('Z'), 0);
  EXPECT_EQ(StripOfKey('x'), 1);
  EXPECT_EQ(StripOfKey('6'), 31);
  EXPECT_EQ(StripOfKey('?'), -1);
  Sample(0);
  char label[24];
  MixerKeyMode = 0;
  FormatStripKeyLabel(label, sizeof label, 0, 0, 0);
  EXPECT_STREQ(label, "1.");
  MixerKeyMode = 1;
  FormatStripKeyLabel(label, sizeof label, 0, 0, 1);
  EXPECT_STREQ(label, " [X] ");
  MixerKeyMode = 2;
  MixerBaseNote = 48;
  FormatStripKeyLabel(label, sizeof label, 0, 0, 7);
  EXPECT_STREQ(label, "C3");
  FormatStripKeyLabel(label, sizeof label, 0, 0, 2);
  EXPECT_STREQ(label, "E");
  MixerBaseNote = 24;
}

TEST_F(MixerStripsTest, MetersRiseAtOnceAndFallFourPixelsAnUpdate) {
  EXPECT_EQ(NextMeterLevel(50, 10, false), 50);
  int shown = 40;
  for (int expected : {36, 32, 28}) {
    shown = NextMeterLevel(0, shown, false);
    EXPECT_EQ(shown, expected);
  }
  EXPECT_EQ(NextMeterLevel(0, 40, true), 0);
}

TEST_F(MixerStripsTest, MeterUpdatesDrawOnlyTheChangedSpan) {
  static Image off, on;
  off.width = on.width = 50;
  off.height = on.height = 6;
  off.pixels.assign(300, 0x101010);
  on.pixels.assign(300, 0x00FF00);
  ControlBitmaps[CbTrackMeterOff] = SchemeBitmap{&off, 50, 6, false};
  ControlBitmaps[CbTrackMeterOn] = SchemeBitmap{&on, 50, 6, false};
  Sample(0);
  MakeTrack(1, 1);  // MIDI: no meter
  Sample(2);
  OpenMixerSlotNatively(0);
  MixBuffersInUse = 1;
  std::vector<uint8_t> levels(static_cast<size_t>(999) * 96, 0);
  uint8_t* saved = MixBuffers[0].trackLevels;
  MixBuffers[0].trackLevels = levels.data();
  const uint16_t division = PlaybackBuffersPerBar();
  const int points = 96 / (division ? division : 1);
  IsPlaying = 1;
  levels[0 * points] = 10;
  levels[2 * points] = 30;
  RecordingSurface first;
  PaintMixerMeters(first, 0, 0, 0, false, -1);
  auto copies = first.OpsOf(DrawOp::Copy);
  ASSERT_EQ(copies.size(), 4u) << "a first update of two meters draws each whole";
  levels[0 * points] = 12;
  levels[2 * points] = 0;
  RecordingSurface second;
  PaintMixerMeters(second, 0, 0, 0, false, -1);
  copies = second.OpsOf(DrawOp::Copy);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].bitmap, &on);
  EXPECT_EQ(copies[0].sourceX, 10);
  EXPECT_EQ(copies[0].rect.left, MixerMeterX(0) + 10);
  EXPECT_EQ(copies[0].rect.right - copies[0].rect.left, 2) << "two pixels lit, no more";
  EXPECT_EQ(copies[1].bitmap, &off);
  EXPECT_EQ(copies[1].sourceX, 26) << "a fall of 30 to 0 shows 26";
  EXPECT_EQ(copies[1].rect.top, MixerStripTop(0, 2) + 4) << "the third strip, past the MIDI track";
  RecordingSurface third;
  levels[0 * points] = 12;
  PaintMixerMeters(third, 0, 0, 0, false, -1);
  copies = third.OpsOf(DrawOp::Copy);
  ASSERT_EQ(copies.size(), 1u) << "the unchanged meter draws nothing";
  EXPECT_EQ(copies[0].sourceX, 22);
  IsPlaying = 0;
  MixBuffers[0].trackLevels = saved;
}

TEST_F(MixerStripsTest, MidiLearnBindsAnEffectTrack) {
  Sample(0);
  Effect(1, 1);
  Effect(2, 1);
  SongMixerView = 8;
  OpenMixerSlotNatively(3);
  ToggleMidiLearn(1);
  EXPECT_EQ(LearnChannel[1], -2);
  StripTestClock = 5000;
  HandleMixerMidiController(3, 20, 64);  // a knob after a pause: learned on its first message
  EXPECT_EQ(LearnChannel[1], 3);
  EXPECT_EQ(LearnedController[1], 20);
  EXPECT_EQ(GetGridCell(0, 1), EffectCellValueBase + 64);
  // A button: 0 and then 127 within a second, learned on the 127.
  ToggleMidiLearn(2);
  StripTestClock += 200;
  HandleMixerMidiController(0, 30, 0);
  EXPECT_EQ(LearnChannel[2], -3);
  StripTestClock += 200;
  HandleMixerMidiController(0, 30, 127);
  EXPECT_EQ(LearnChannel[2], 0);
  EXPECT_EQ(LearnedController[2], 30);
  // Learned control on another channel is not taken, on channel 17 every channel is.
  HandleMixerMidiController(5, 20, 10);
  EXPECT_EQ(GetGridCell(0, 1), EffectCellValueBase + 64);
  LearnChannel[1] = 17;
  HandleMixerMidiController(5, 20, 10);
  EXPECT_EQ(GetGridCell(0, 1), EffectCellValueBase + 10);
  CommitPendingTrackChanges();
  EXPECT_EQ(LastMidiTime[1], 0);
  // Closing the Song Mixer cancels a wait.
  ToggleMidiLearn(2);
  ToggleMidiLearn(2);
  EXPECT_EQ(LearnChannel[2], -2);
  CloseMixerWindow(3);
  EXPECT_EQ(LearnChannel[2], -1);
}

TEST_F(MixerStripsTest, SoloTogglesTheTrackAndItsEffects) {
  Sample(0);
  Effect(1, 1);
  Sample(2);
  ToggleTrackSolo(2);
  EXPECT_EQ(SoloSelectedMode, 1);
  EXPECT_EQ(TrackSelectFlags[2], 1);
  EXPECT_EQ(TrackSelectFlags[0], 0);
  ToggleTrackSolo(0);
  EXPECT_EQ(TrackSelectFlags[0], 1);
  EXPECT_EQ(TrackSelectFlags[1], 1) << "the effect below the sound goes with it";
  ToggleTrackSolo(0);
  ToggleTrackSolo(2);
  EXPECT_EQ(SoloSelectedMode, 0) << "the last solo off switches the mode off";
}

TEST_F(MixerStripsTest, TitlesNameTheBars) {
  OpenMixerSlotNatively(3);
  char title[96];
  SongMixerView = 8;
  BuildMixerTitle(3, title, sizeof title);
  EXPECT_STREQ(title, "Song Mixer");
  BuildMixerTitle(0, title, sizeof title);
  EXPECT_STREQ(title, "Track Mixer");
}

TEST_F(MixerStripsTest, MaximiseScalesByFourThirdsBelowNinetySix) {
  Sample(0, 60);
  Sample(1, 40);
  ScaleTrackMixerValues(1);
  EXPECT_EQ(Track(0).Volume, 80);
  EXPECT_EQ(Track(1).Volume, 54);
  ScaleTrackMixerValues(0);
  EXPECT_EQ(Track(0).Volume, 60);
  EXPECT_EQ(Track(1).Volume, 40);
}

}  // namespace

// A strip count kept in the settings file beyond the strips a mixer caches (a hand-edited file,
// a window sized on a taller screen) paints only the cached strips.
TEST_F(MixerStripsTest, AStripCountBeyondTheCacheIsPaintedWithinIt) {
  const int16_t saved = SongMixerTracksSetting;
  SongMixerTracksSetting = 60;
  ResetMixerState();
  for (int t = 0; t < 48; ++t) Sample(t);
  OpenMixerSlotNatively(SongMixerSlot);
  EXPECT_LE(VisibleStripCount(SongMixerSlot), MixerStripCacheSize);
  RecordingSurface s;
  PaintMixer(s, SongMixerSlot, -1, false, true, nullptr);
  EXPECT_FALSE(s.ops.empty());
  SongMixerTracksSetting = saved;
}
