// Pointer input of the song window as gestures: press, drag and release on the grid (the engine
// reads the grid, which changes only at the release), the level drawn by the height of a press,
// the kind gate of a press, the live copy of a column growing with the grid, the value cells
// that act on the way up, and the Sequence column's steps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/hit_test.h"
#include "songview/pointer_input.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "songview/button_commands.h"
#include "songview/track_texts.h"
#include "ui/value_edit.h"
#include "tests/songview/song_window_fixture.h"
#include "ui/option_bar.h"

namespace {

class PointerInput : public corvina_test::SongWindowFixture {
 protected:
  void SetUp() override {
    SongWindowFixture::SetUp();
    MakeTrack(0, 0, "loop.wav").Steps = 36;  // a four-bar sound
    MakeTrack(1, 3).SubKind = 2;             // an effect track (volume)
    SongHead.HighestUsedTrack = 1;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
  }
  static void Down(int x, int y) { SongWindowLeftDown(x, y); }
  static void Move(int x, int y) { HoverSongWindow(x, y, 1, 0); }
  static void Up() { SongWindowControlAction(); }
  static std::vector<int> Column(int track, int from, int n) {
    std::vector<int> out;
    for (int b = from; b < from + n; ++b) out.push_back(GetGridCell(b, track));
    return out;
  }
  static std::vector<int> Copy(int from, int n) {
    std::vector<int> out;
    for (int b = from; b < from + n; ++b) out.push_back(LiveEditCell(b));
    return out;
  }
};

TEST_F(PointerInput, PressDragOverFiveBarsAndReleaseChangesTheGridOnlyAtTheRelease) {
  Down(BarX(3), RowY(0));
  EXPECT_EQ(PressedControl, 0);
  EXPECT_EQ(SongPointer.gridPaintMode, 1) << "the press placed a sound";
  EXPECT_EQ(Copy(3, 4), (std::vector<int>{1, 2, 3, 4}));
  for (int b = 4; b <= 7; ++b) {
    Move(BarX(b), RowY(0));
    EXPECT_EQ(Column(0, 0, 12), std::vector<int>(12, 0)) << "the engine's column is untouched at bar " << b;
  }
  // Bars 4 to 6 continue the run the press placed; bar 7 was empty and starts a run.
  EXPECT_EQ(Copy(3, 8), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
  Up();
  EXPECT_EQ(LiveEditRow.cells, nullptr);
  EXPECT_EQ(Column(0, 2, 10), (std::vector<int>{0, 1, 2, 3, 4, 1, 2, 3, 4, 0}));
  EXPECT_EQ(PressedControl, -1);
  // The gesture is one undo step.
  ASSERT_TRUE(UndoStepExists());
  ApplyUndoStep(0);
  EXPECT_EQ(Column(0, 0, 12), std::vector<int>(12, 0));
}

TEST_F(PointerInput, ADragFromARemovedRunRemovesOnlyRunStarts) {
  ASSERT_EQ(PlaceSound(3, 0), 1);
  ASSERT_EQ(PlaceSound(7, 0), 1);
  ASSERT_EQ(PlaceSound(12, 0), 1);
  Down(BarX(3), RowY(0));
  EXPECT_EQ(SongPointer.gridPaintMode, 0) << "the press removed a sound";
  for (int b = 4; b <= 8; ++b) Move(BarX(b), RowY(0));
  Up();
  EXPECT_EQ(Column(0, 3, 13), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));
}

TEST_F(PointerInput, AFastMoveLeavesNoGapsAndOtherRowsAreNotPainted) {
  Down(BarX(1), RowY(0));
  Move(BarX(9), RowY(0));   // one jump over eight bars
  Move(BarX(10), RowY(1));  // onto the effect row: not this gesture's track
  Up();
  EXPECT_EQ(Column(0, 1, 12), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(Column(1, 0, 14), std::vector<int>(14, 0));
}

TEST_F(PointerInput, TheLiveCopyGrowsWithTheGrid) {
  // The copy is made for the bars the grid has at the press (and 1000 more); the drag then
  // places sound far past that, growing the grid.
  Down(BarX(2), RowY(0));
  ASSERT_NE(LiveEditRow.cells, nullptr);
  const int made = LiveEditRow.capacity;
  const int far = made + 200;
  ASSERT_LT(far, MaxViewBar);
  ScrollToBar(far - 2);
  Move(BarX(far), RowY(0));
  EXPECT_GE(SongHead.BarCount, far + 4);
  EXPECT_GE(LiveEditRow.capacity, SongHead.BarCount);
  EXPECT_EQ(LiveEditCell(far - 2), 1) << "the drag fills every bar since the press";
  Up();
  EXPECT_EQ(Column(0, far - 2, 4), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(PointerInput, LevelFromTheHeightOfAPress) {
  // k pixels below the row's top: small cells 136 - 9k, large cells 135 - 8k, as cell value
  // level + 129, with level 127 at the top and 0 from 15 (small) or 17 (large) pixels down.
  struct Case {
    int k, large, level;
  } cases[] = {
      {0, 0, 127}, {1, 0, 127}, {2, 0, 118}, {7, 0, 73}, {14, 0, 10}, {15, 0, 0}, {19, 0, 0},
      {0, 1, 127}, {1, 1, 127}, {2, 1, 119}, {9, 1, 63}, {16, 1, 7},  {17, 1, 0}, {21, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LevelFromHeight(-c.k, c.large) - 129, c.level) << c.k << " pixels, large " << c.large;
}

TEST_F(PointerInput, DrawingALevelOnAnEffectTrack) {
  ASSERT_EQ(LargeGrid, 1);
  Down(BarX(2), RowY(1, 9));
  EXPECT_EQ(GetGridCell(2, 1), 129 + 135 - 8 * 9);
  EXPECT_EQ(SongPointer.levelDrawing, 1);
  // Dragging on at another height draws the bars passed at the new level.
  Move(BarX(3), RowY(1, 2));
  Move(BarX(4), RowY(1, 2));
  EXPECT_EQ(GetGridCell(3, 1), 129 + 119);
  EXPECT_EQ(GetGridCell(4, 1), 129 + 119);
  // In the column of the last level cell the move stays bound to the track, even off its row.
  Move(BarX(4), RowY(0, 3));
  EXPECT_EQ(GetGridCell(4, 1), 256) << "above its row the level is full";
  EXPECT_EQ(Column(0, 0, 8), std::vector<int>(8, 0)) << "the sample row above is not touched";
  Up();
  EXPECT_EQ(SongPointer.levelDrawing, 0);
  ASSERT_TRUE(UndoStepExists());
  // A press on a stop marker empties the cell.
  SetGridCell(6, 1, 127);
  Down(BarX(6), RowY(1, 3));
  Up();
  EXPECT_EQ(GetGridCell(6, 1), 0);
}

TEST_F(PointerInput, AltSwitchesTheEffectEditModeOfAPress) {
  AltKeyOverride = 1;
  Down(BarX(2), RowY(1, 9));
  Up();
  EXPECT_EQ(FxEditMode, 1) << "Alt flips level drawing to typing";
  EXPECT_EQ(GetGridCell(2, 1), 0) << "typing opens the value entry and draws nothing";
  ASSERT_TRUE(ValueEdit.active);
  EXPECT_EQ(ValueEdit.bar, 2);
  // A second press on the cell being typed into only ends the edit.
  Down(BarX(2), RowY(1, 9));
  Up();
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(FxEditMode, 1);
  EXPECT_EQ(GetGridCell(2, 1), 0);
  Down(BarX(3), RowY(1, 9));
  Up();
  EXPECT_EQ(FxEditMode, 0);
  EXPECT_NE(GetGridCell(3, 1), 0);
}

TEST_F(PointerInput, ValueCellsActOnTheWayUpAtThePointOfThePress) {
  const TrackColumn pitch = *FindColumn(23);
  Down(pitch.x + 3, RowY(0));
  EXPECT_NE(SongPointer.deferredPressTime, 0u);
  EXPECT_EQ(PendingSnapshot.row, -1) << "nothing happened on the way down";
  Move(GridLeft + 50, RowY(1));
  Up();
  EXPECT_EQ(SongPointer.deferredPressTime, 0u);
  EXPECT_EQ(PendingSnapshot.row, 0) << "the press ran at the release, on the pressed row";
  EXPECT_EQ(PendingSnapshot.action, 23);
  EXPECT_EQ(PressedTrack, 0);
}

TEST_F(PointerInput, TheKindGate) {
  struct Case {
    const char* what;
    int kind;
    std::function<void(TrackRecord&)> setup;
    int code, acts;
  };
  auto none = [](TrackRecord&) {};
  auto effect = [](int code, int source = 0) {
    return [code, source](TrackRecord& r) {
      r.SubKind = static_cast<uint8_t>(code);
      r.PatternSource = static_cast<uint8_t>(source);
    };
  };
  const std::vector<Case> cases = {
      {"free row: grid", -1, none, 0, 0},
      {"free row: length", -1, none, 2, 0},
      {"free row: on/off", -1, none, 12, 0},
      {"free row: kind button", -1, none, 36, 1},
      {"section: on/off", 4, none, 12, 1},
      {"section: grid with one output", 4, none, 0, 0},
      {"section: length", 4, none, 2, 0},
      {"section: mix cell with a file", 4, [](TrackRecord& r) { std::snprintf(r.FileName, 8, "Drums"); }, 3, 1},
      {"section: mix cell without a file", 4, none, 4, 0},
      {"kind 6: sequence", 6, none, 1, 1},
      {"kind 6: pitch", 6, none, 23, 0},
      {"kind 6: fill gaps", 6, effect(126), 46, 1},
      {"kind 6: play option otherwise", 6, effect(7), 46, 0},
      {"kind 6: mix of effect 7", 6, effect(7), 4, 1},
      {"sample: bars without a length", 0, [](TrackRecord& r) { std::snprintf(r.FileName, 8, "a.wav"); }, 6, 0},
      {"sample: bars", 0, [](TrackRecord& r) { std::snprintf(r.FileName, 8, "a.wav"); r.SoundLength = 4000; }, 6, 1},
      {"sample: bpm of a set", 0, [](TrackRecord& r) { std::snprintf(r.FileName, 8, "a.set"); r.MultisampleSet = 1; }, 14, 0},
      {"sample: pitch", 0, [](TrackRecord& r) { std::snprintf(r.FileName, 8, "a.wav"); }, 23, 1},
      {"MIDI: bars", 1, none, 6, 0},
      {"MIDI: bpm", 1, none, 14, 0},
      {"MIDI: pitch", 1, none, 23, 1},
      {"MIDI: pitch of a drum kit", 1, [](TrackRecord& r) { std::snprintf(r.FileName, 8, "a.kit"); r.MultisampleSet = 1; }, 23, 1},
      {"instrument: pitch on the drum channel", 2, [](TrackRecord& r) { r.MidiChannel = 9; r.OnePitch = 0; }, 23, 0},
      {"instrument: pitch on another channel", 2, [](TrackRecord& r) { r.MidiChannel = 0; r.OnePitch = 0; }, 23, 1},
      {"effect: length in pattern mode 1", 3, effect(2, 1), 2, 1},
      {"effect: length without a pattern", 3, effect(2), 2, 0},
      {"effect: second mix value of 125", 3, effect(125), 3, 1},
      {"effect: second mix value of 2", 3, effect(2), 3, 0},
      {"effect: level of 2", 3, effect(2), 4, 1},
      {"effect: level of 3", 3, effect(3), 4, 0},
      {"effect: bars", 3, effect(2), 6, 0},
      {"effect: pitch of 125", 3, effect(125), 23, 1},
      {"effect: pitch of 2", 3, effect(2), 23, 0},
      {"effect: timestretch of 21", 3, effect(21), 38, 1},
      {"effect: timestretch of 2", 3, effect(2), 38, 0},
      {"effect: sequence without a pattern", 3, effect(2), 1, 0},
      {"effect: sequence with a pattern", 3, effect(2, 1), 1, 1},
      {"effect: target of a plug-in effect", 3, effect(99), 13, 1},
      {"effect: target of 3", 3, effect(3), 13, 0},
      {"effect: grid", 3, effect(2), 0, 1},
  };
  OutputDeviceCount = 1;
  for (const Case& c : cases) {
    ResetSongToDefaults(1);
    ASSERT_TRUE(GrowTrackTable(4, false));
    if (c.kind >= 0) {
      TrackRecord& r = Track(0);
      r.Kind = static_cast<uint8_t>(c.kind);
      r.Enabled = 1;
      c.setup(r);
    } else {
      Track(1).Kind = 1;  // the free row 0 lies above a used one
      SongHead.HighestUsedTrack = 1;
    }
    EXPECT_EQ(PressKindGate(0, c.code), c.acts) << c.what;
  }
}

TEST_F(PointerInput, AFreeRowsNameCellActsOnlyNearTheLastUsedTrack) {
  ASSERT_TRUE(GrowTrackTable(8, false));
  EXPECT_EQ(PressKindGate(3, 5), 1);
  EXPECT_EQ(PressKindGate(4, 5), 0);
}

TEST_F(PointerInput, TheMainVolumeSliderFollowsThePointer) {
  // The slider is drawn with PendingVolume while it is dragged.
  PendingVolume = -1;
  const int t = ToolbarSpread, y = ToolbarHeight + 2;
  const int x = 17 * t + 480;  // 4x - 68t - 1780 = 4 * 480 - 1780 + 0 = 140
  ASSERT_EQ(ControlAtPoint(x, y), 9);
  Down(x, y);
  EXPECT_EQ(PendingVolume, 140);
  Move(x + 1, y);
  EXPECT_EQ(PendingVolume, 142) << "a single pixel is a step of 2";
  Move(x, y);
  EXPECT_EQ(PendingVolume, 140);
  Move(x + 11, y);
  EXPECT_EQ(PendingVolume, 184) << "a jump follows the absolute position";
  EXPECT_NE(SongSettings.MasterVolume, 184);
  Up();
  EXPECT_EQ(SongSettings.MasterVolume, 184) << "stored at the release";
  EXPECT_EQ(PendingVolume, -1);
}

TEST_F(PointerInput, TheSpinButtonsStepByTheHalfOfTheBandPressed) {
  const int t = ToolbarSpread, top = HeaderStripTop, bottom = HeaderStripTop + SongSettings.BarHeaderHeight;
  struct Case {
    const char* what;
    int code, x, y, tempo, key;
  } cases[] = {
      {"tempo, upper half", 20, 6 * t + 159, top + 1, 12100, 5},
      {"tempo, lower half", 20, 6 * t + 159, bottom - 1, 11900, 5},
      {"key, upper half", 25, 7 * t + 202, top + 1, 12000, 6},
      {"key, lower half", 25, 7 * t + 202, bottom - 1, 12000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongSettings.SongTempo = 12000;
    SongSettings.BaseNoteCode = 5;
    SongSettings.KeyType = 0;
    ASSERT_EQ(ControlAtPoint(c.x, c.y), c.code);
    Down(c.x, c.y);
    if (c.code == 20) EXPECT_EQ(PendingTempo, c.tempo);
    Up();
    EXPECT_EQ(SongSettings.SongTempo, c.tempo) << "the release stores the stepped tempo in bar 0";
    EXPECT_EQ(SongSettings.BaseNoteCode, c.key);
  }
}

TEST_F(PointerInput, ASecondPressOnTheTempoDisplayEndsItsEdit) {
  const int x = TempoDisplayEntry.x + 6 * ToolbarSpread + 4, y = HeaderStripTop + 3;
  ASSERT_EQ(ControlAtPoint(x, y), 7);
  Down(x, y);
  Up();
  ASSERT_TRUE(ValueEdit.active);
  EXPECT_EQ(ValueEdit.kind, 7);
  Down(x, y);
  Up();
  EXPECT_FALSE(ValueEdit.active) << "the second press closes the edit instead of opening it again";
}

TEST_F(PointerInput, ASecondPressOnTheBpmCellClearsTheTrackTempo) {
  TrackRecord& loop = Track(0);
  loop.SampleTempo = 12000;
  const int x = FindColumn(14)->x + 3, y = RowY(0);
  ASSERT_EQ(ControlAtPoint(x, y), 14);
  Down(x, y);
  Up();
  ASSERT_TRUE(ValueEdit.active);
  ASSERT_EQ(ValueEdit.kind, 14);
  EXPECT_STREQ(ValueEdit.text, "120.00");
  Down(x, y);
  Up();
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(loop.SampleTempo, 0) << "the unchanged tempo pressed again is cleared";
  // Typing the same tempo and Enter keeps it.
  loop.SampleTempo = 12000;
  Down(x, y);
  Up();
  ASSERT_TRUE(ValueEdit.active);
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(loop.SampleTempo, 12000);
}

TEST_F(PointerInput, APressOnTheDelaysSecondValueTogglesWhatItShows) {
  TrackRecord& delay = Track(1);
  delay.SubKind = 125;
  delay.TrackParameter = 1;  // its timing in milliseconds
  delay.EffectMode = 0;
  const int x = FindColumn(3)->x + 3, y = RowY(1);
  ASSERT_EQ(ControlAtPoint(x, y), 3);
  char text[64] = "";
  TrackValueText(3, 1, text);
  EXPECT_STREQ(text, "---");
  Down(x, y);
  Up();
  TrackValueText(3, 1, text);
  EXPECT_STREQ(text, "L<>R") << "the cell shows the flag the press changed";
  EXPECT_NE(delay.EffectMode, 0) << "the repeats alternate between the sides";
  EXPECT_EQ(delay.TrackParameter, 1) << "the timing stays in milliseconds";
  Down(x, y);
  Up();
  TrackValueText(3, 1, text);
  EXPECT_STREQ(text, "---");
  EXPECT_EQ(delay.EffectMode, 0);
}

TEST_F(PointerInput, TheKindButtonStaysDownOnlyWhileWhatItOpenedIsOpen) {
  MakeTrack(2, 2);  // an instrument track whose plug-in has no editor to open
  SongHead.HighestUsedTrack = 2;
  RecomputeShownTracks();
  const int x = FindColumn(36)->x + 3;
  ASSERT_EQ(ControlAtPoint(x, RowY(2)), 36);
  Down(x, RowY(2));
  Up();
  EXPECT_EQ(TrackPopupCode[2], -1) << "nothing opened, so the button is not drawn pressed";
  // On a free row the button opens the track-type list and stays down while it is open.
  ASSERT_EQ(ControlAtPoint(x, RowY(3)), 36);
  Down(x, RowY(3));
  Up();
  EXPECT_EQ(ValueListKind, 11);
  EXPECT_EQ(TrackPopupCode[3], 36);
  CloseTrackPopups(-1);
  EXPECT_EQ(TrackPopupCode[3], -1) << "closing the list lets the button up";
}

TEST_F(PointerInput, ASecondClickOnAFreeRowsKindButtonClosesItsTrackTypeList) {
  const int x = FindColumn(36)->x + 3;
  Down(x, RowY(3));
  Up();
  ASSERT_EQ(ValueListKind, 11) << "the first click opens the track-type list";
  ASSERT_EQ(TrackPopupCode[3], 36);
  Down(x, RowY(3));
  Up();
  EXPECT_EQ(ValueListKind, 0) << "the second click closes it and does not open it again";
  EXPECT_EQ(TrackPopupCode[3], -1);
  EXPECT_FALSE(IsTrackUsed(3));
}

TEST_F(PointerInput, WithPButtonOnTheSequenceOfAOneBarEffectPatternIsAButton) {
  TrackRecord& levels = MakeTrack(2, 3);
  levels.SubKind = 2;
  levels.PatternSource = 1;
  levels.LengthInBars = 1;
  levels.Steps = 16;
  SongHead.HighestUsedTrack = 2;
  RecomputeShownTracks();
  const TrackColumn seq = *FindColumn(1);
  for (int pbutton : {1, 0}) {
    SCOPED_TRACE(pbutton);
    PButtonSetting = static_cast<int16_t>(pbutton);
    Down(seq.x + 1, RowY(2));
    EXPECT_EQ(PressedControl, 1);
    EXPECT_EQ(FindNoteAfter(2, 0, 36) != 0, pbutton == 0) << "a step is toggled only with PButton off";
    Up();
  }
  PButtonSetting = 0;
}

TEST_F(PointerInput, AStepColumnOfTwentyFourOrThirtyTwoStepsHasTwoLines) {
  const TrackColumn seq = *FindColumn(1);
  struct Case {
    int steps, triplet;
  } cases[] = {{32, 0}, {24, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    TrackRecord& r = MakeTrack(2, 0, "kick.wav");
    r.Steps = static_cast<uint16_t>(c.steps);
    r.Triplet = static_cast<uint8_t>(c.triplet);
    SongHead.HighestUsedTrack = 2;
    RecomputeShownTracks();
    const int perLine = c.steps / 2, top = GridTop + 2 * SongSettings.RowHeight;
    for (int k : {0, 5, perLine - 1}) {
      // The middle of the k-th place of the line; the upper line holds the even steps.
      const int x = seq.x + (2 * k + 1) * seq.width / c.steps;
      for (int lower : {0, 1}) {
        const int y = lower ? top + SongSettings.BarHeaderHeight - 2 : top + 2;
        const int step = 2 * k + lower;
        int remainder = -1;
        EXPECT_EQ(StepAtPoint(2, x, y, &remainder), step * StepsPerBar(2) / c.steps) << k << " " << lower;
        EXPECT_EQ(remainder, step * StepsPerBar(2) % c.steps);
      }
    }
  }
  // With sixteen steps there is one line: the height makes no difference.
  Track(2).Steps = 16;
  Track(2).Triplet = 0;
  const int x = seq.x + 3 * seq.width / 16 + 1;
  EXPECT_EQ(StepAtPoint(2, x, GridTop + 2 * SongSettings.RowHeight + 2, nullptr),
            StepAtPoint(2, x, GridTop + 2 * SongSettings.RowHeight + SongSettings.BarHeaderHeight - 2, nullptr));
}

TEST_F(PointerInput, ARightPressOnABarByBarCellCountsTheBarsOfTheRun) {
  // A sound of three bars placed bar by bar.
  TrackRecord& r = MakeTrack(2, 0, "three.wav");
  r.Steps = 35;
  r.SingleBarEdit = 1;
  SongHead.HighestUsedTrack = 2;
  RecomputeShownTracks();
  ASSERT_EQ(TrackSoundBars(2), 3);
  auto right = [](int bar) { SongWindowRightClick(BarX(bar), RowY(2)); };
  for (int b = 0; b < 5; ++b) right(b);
  EXPECT_EQ(Column(2, 0, 5), (std::vector<int>{1, 2, 3, 1, 2})) << "each empty cell continues the run, then wraps";
  // A cell that holds a bar is emptied, and the cell after it starts a run again.
  right(1);
  EXPECT_EQ(Column(2, 0, 5), (std::vector<int>{1, 0, 3, 1, 2}));
  right(1);
  EXPECT_EQ(GetGridCell(1, 2), 2);
  right(2);
  right(2);
  EXPECT_EQ(GetGridCell(2, 2), 3);
  // A bar after an empty one starts at 1.
  right(3);
  right(4);
  right(4);
  EXPECT_EQ(Column(2, 3, 2), (std::vector<int>{0, 1}));
  // With "SBEdit" on, a right press toggles a stop marker instead.
  SbEditMode = 1;
  right(3);
  EXPECT_EQ(GetGridCell(3, 2), -2);
  right(3);
  EXPECT_EQ(GetGridCell(3, 2), 0);
  SbEditMode = 0;
}

TEST_F(PointerInput, ARightPressOnASoundsMixCellInsertsTheEffectForItsValue) {
  struct Case {
    const char* what;
    int mode, code;
    int effect, setting;
    const char* name;
  } cases[] = {
      {"volume", 0, 4, 7, 0, "Volume"},
      {"pan", 0, 3, 10, 0, "Stereo"},
      {"bass", 2, 4, 11, 0, "Tone Control"},
      {"treble", 2, 3, 11, 1, "Tone Control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetSongToDefaults(1);
    ClearUndoHistory();
    ASSERT_TRUE(GrowTrackTable(6, false));
    MakeTrack(0, 0, "loop.wav").Steps = 36;
    MakeTrack(1, 0, "bass.wav").Steps = 34;
    SongHead.HighestUsedTrack = 1;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    MixColumnMode = static_cast<int16_t>(c.mode);
    const int x = FindColumn(c.code)->x + 3;
    ASSERT_EQ(ControlAtPoint(x, RowY(0)), c.code);
    SongWindowRightClick(x, RowY(0));
    // The new effect track stands below the sound; the next sound moved down by one.
    const TrackRecord& e = Track(1);
    EXPECT_EQ(e.Kind, 3);
    EXPECT_EQ(e.SubKind, c.effect);
    EXPECT_EQ(e.TrackParameter, c.setting);
    EXPECT_STREQ(e.Name, c.name);
    EXPECT_TRUE(IsTrackUsed(1));
    EXPECT_STREQ(Track(2).FileName, "bass.wav");
    EXPECT_EQ(SongHead.HighestUsedTrack, 2);
    char step[80] = "";
    DescribeUndoStep(step, 0);
    EXPECT_NE(std::string(step).find("Track Insert"), std::string::npos) << step;
    // Undo takes the insert back.
    ApplyUndoStep(0);
    EXPECT_STREQ(Track(1).FileName, "bass.wav");
    EXPECT_EQ(SongHead.HighestUsedTrack, 1);
  }
  // The velocity mode inserts nothing.
  MixColumnMode = 1;
  const int x = FindColumn(4)->x + 3;
  SongWindowRightClick(x, RowY(0));
  EXPECT_STREQ(Track(1).FileName, "bass.wav");
  MixColumnMode = 0;
}

TEST_F(PointerInput, SequenceStepsToggleAndADragPaints) {
  TrackRecord& drums = MakeTrack(2, 0, "kick.wav");
  drums.Steps = 16;
  drums.OnePitch = 1;
  SongHead.HighestUsedTrack = 2;
  PButtonSetting = 0;
  const TrackColumn seq = *FindColumn(1);
  const int y = RowY(2);
  const int stepWidth = seq.width / 16;
  Down(seq.x + 1, y);
  EXPECT_EQ(PressedControl, 1);
  EXPECT_NE(FindNoteAfter(2, 0, 36), 0) << "step 0 is on";
  Move(seq.x + stepWidth + 1, y);
  Move(seq.x + 2 * stepWidth + 1, y);
  Up();
  EXPECT_NE(FindNoteAfter(2, 2, 36), 0);
  EXPECT_NE(FindNoteAfter(2, 4, 36), 0);
  // Pressing an on step takes it off, and the drag takes off what it passes.
  Down(seq.x + 1, y);
  Move(seq.x + stepWidth + 1, y);
  Up();
  EXPECT_EQ(FindNoteAfter(2, 0, 36), 0);
  EXPECT_EQ(FindNoteAfter(2, 2, 36), 0);
  EXPECT_NE(FindNoteAfter(2, 4, 36), 0);
}

}  // namespace
