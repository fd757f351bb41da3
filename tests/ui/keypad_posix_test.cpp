// The value keypad's keys, layout, slider ranges, caption and repeat as plain code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"
#include "songview/song_view.h"
#include "ui/keypad.h"
#include "ui/scheme_bitmaps.h"
#include "ui/value_edit.h"

// The fixture sets this to false before and after each test, so the keypad does not depend on a
// key held on the machine that runs the tests.
extern bool KeypadAltDownForTests;

namespace {

int refusals = 0;
// Counts the messages and answers OK, so a refused value shows up as a number and does not wait
// for a user.
int CountRefusal(const char*, const char*, unsigned) {
  ++refusals;
  return AnswerOk;
}

class KeypadTest : public corvina_test::SongFixture {
 protected:
  // The edit state, the settings and the undo history are globals, so they are reset here after
  // the base fixture has run. Each test starts with one track, number 0, with a volume of 100 and
  // no undo step.
  void SetUp() override {
    SongFixture::SetUp();
    ValueEdit = ValueEditState{};
    KeypadSetting = 1;
    MixColumnMode = 0;
    KeypadAltDownForTests = false;
    refusals = 0;
    SetMessageAnswerHook(CountRefusal);
    ClearUndoHistory();
    TrackRecord& r = MakeTrack(0, 0, "C:\\a.wav");
    r.Volume = 100;
    SongHead.HighestUsedTrack = 0;
  }
  // A running edit is ended first, while the song and the message hook are still in place, because
  // ending it may store a value or refuse it. The base fixture comes last.
  void TearDown() override {
    if (ValueEdit.active) EndValueEdit();
    CloseKeypad(0);
    ValueEdit = ValueEditState{};
    KeypadSetting = 1;
    KeypadAltDownForTests = false;
    SetMessageAnswerHook(nullptr);
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  // Takes the keypad's own key number, not a character: 0 to 4 are the digits 1 to 5, 8 to 11 are
  // 6 to 9, and 12 is 0. It skips both the hit test and the keyboard mapping.
  static void Press(int key) {
    ValueEdit.pressedKey = static_cast<int16_t>(key);
    KeypadKeyAction();
  }
};

TEST_F(KeypadTest, KeysFromTheKeyboard) {
  ValueEdit.kind = 4;
  const struct {
    int vk, key;
  } cases[] = {{'0', 12},          {KeyPad0, 12},        {'1', 0},          {'5', 4},      {KeyPad0 + 3, 2},
               {'6', 8},           {'9', 11},            {KeyPad0 + 9, 11}, {KeyOemPeriod, 5}, {KeyPadDecimal, 5},
               {KeyOemMinus, 13},  {KeyPadSubtract, 13}, {KeyEnter, 14},    {KeyBack, 6},  {KeyDown, 15},
               {KeyUp, 7},         {KeyLeft, -1},        {KeyDelete, -1}};
  for (const auto& c : cases) {
    // Preset to -1, because a key without a meaning leaves pressedKey as it was. That is why Left
    // and Delete expect -1 for this kind of value.
    ValueEdit.pressedKey = -1;
    EXPECT_EQ(KeypadKeyFromVirtualKey(c.vk), c.key) << c.vk;
  }
  // In a grid cell the same keys do have a meaning: Delete is the clear key 13, and Left and Right
  // are 18 and 17.
  ValueEdit.kind = 0;
  EXPECT_EQ(KeypadKeyFromVirtualKey(KeyDelete), 13);
  EXPECT_EQ(KeypadKeyFromVirtualKey(KeyLeft), 18);
  EXPECT_EQ(KeypadKeyFromVirtualKey(KeyRight), 17);
  ValueEdit.pressedKey = 3;
  EXPECT_EQ(KeypadKeyFromVirtualKey('A'), 3) << "other keys leave the pressed key";
}

TEST_F(KeypadTest, HitTestOnTheButtonGridAndTheSlider) {
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  ASSERT_TRUE(KeypadOpen());
  const struct {
    int x, y, key;
  } cases[] = {{4, 4, 0},    {24, 4, 0},  {25, 4, 1},   {130, 20, 6}, {155, 10, 7}, {4, 25, 8},
               {110, 30, 13}, {171, 45, 15}, {130, 30, -1}, {3, 4, -1}, {100, 50, 16}, {100, 64, 16},
               {100, 65, -1}};
  // Columns are 21 pixels wide and start at x = 4, so x = 24 is still key 0 and x = 25 is key 1.
  // Point (110, 30) is column (110 - 4) / 21 = 5 of the second row, key 8 + 5 = 13. Point (130,
  // 30) is Enter, which gives -1 while the text is unchanged.
  for (const auto& c : cases) EXPECT_EQ(HitTestKeypad(c.x, c.y), c.key) << c.x << "," << c.y;
  ValueEditKey('5');
  EXPECT_EQ(HitTestKeypad(130, 30), 14) << "Enter counts once the text changed";
}

TEST_F(KeypadTest, EffectCellsExchangeTheirFifthAndSixthColumns) {
  ValueEdit.kind = 0;
  ValueEdit.effectCell = 1;
  // Text and starting text are both empty and so equal, which means Enter does not count in a hit
  // test. Its place is therefore checked through KeypadKeyRect.
  ValueEdit.text[0] = ValueEdit.start[0] = 0;
  // x = 111 lies in column 5, which gives key 6 here, and x = 132 in column 6 gives key 5. The
  // second row is exchanged in the same way, so key 13 is found in column 6.
  EXPECT_EQ(HitTestKeypad(4 + 21 * 5 + 2, 8), 6);
  EXPECT_EQ(HitTestKeypad(4 + 21 * 6 + 2, 8), 5);
  EXPECT_EQ(HitTestKeypad(4 + 21 * 6 + 2, 30), 13);
  EXPECT_EQ(KeypadKeyRect(6).left, 4 + 21 * 5);
  EXPECT_EQ(KeypadKeyRect(14).left, 4 + 21 * 5);
  ValueEdit.effectCell = 0;
  EXPECT_EQ(KeypadKeyRect(6).left, 4 + 21 * 6);
}

TEST_F(KeypadTest, TypedDigitsLandAndEnterStoresThroughTheRangeChecks) {
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  ASSERT_TRUE(KeypadOpen());
  // The first digit replaces the starting "100" and the following ones are added to it.
  Press(8);  // "6"
  Press(0);  // "1"
  EXPECT_STREQ(ValueEdit.text, "61");
  Press(KeypadBack);
  EXPECT_STREQ(ValueEdit.text, "6");
  Press(1);
  Press(2);
  EXPECT_STREQ(ValueEdit.text, "623");
  // A volume goes up to 127. The refusal shows one message, returns 0 and leaves the track at its
  // old 100.
  EXPECT_EQ(EndValueEdit(), 0) << "623 is out of range";
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(Track(0).Volume, 100);
  EXPECT_FALSE(KeypadOpen()) << "a refused value closes the keypad";
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  Press(8);
  Press(12);
  EXPECT_STREQ(ValueEdit.text, "60");
  EXPECT_EQ(EndValueEdit(), 1);
  EXPECT_EQ(Track(0).Volume, 60);
  EXPECT_FALSE(KeypadOpen());
}

TEST_F(KeypadTest, PointAndMinusOnlyWhereTheValueTakesThem) {
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  Press(KeypadMinus);
  Press(KeypadPoint);
  EXPECT_STREQ(ValueEdit.text, "100") << "a level has no sign and no point";
  EndValueEdit();
  // In this column mode the value is a signed one, -64 to 63, so the minus key is accepted.
  MixColumnMode = 1;
  BeginValueEdit("+3", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  Press(KeypadMinus);
  Press(2);
  // Key 2 is the digit 3. The result has a single digit, so the old "+3" was replaced and not
  // extended.
  EXPECT_STREQ(ValueEdit.text, "-3");
}

TEST_F(KeypadTest, KeypadModesDecideWhoGetsOne) {
  // The mode is passed in and out: Alt changes 0 to 1 in the caller's variable. It is therefore
  // set again before the later checks.
  int16_t mode = 0;
  ValueEdit.kind = 4;
  EXPECT_FALSE(KeypadWanted(4, false, &mode)) << "Cursor: no keypad for a track value";
  EXPECT_TRUE(KeypadWanted(4, true, &mode)) << "Alt switches to Keypad";
  EXPECT_EQ(mode, 1);
  ValueEdit.kind = 0;
  mode = 0;
  EXPECT_TRUE(KeypadWanted(0, false, &mode)) << "a grid cell gets one in Cursor mode";
  mode = 2;
  EXPECT_FALSE(KeypadWanted(0, false, &mode)) << "Auto: a plain grid cell has no slider";
  ValueEdit.effectCell = 1;
  EXPECT_TRUE(KeypadWanted(0, false, &mode));
  ValueEdit.kind = 2;
  ValueEdit.effectCell = 0;
  EXPECT_FALSE(KeypadWanted(2, true, &mode)) << "Auto: Alt does not flip, a length has no slider";
  EXPECT_EQ(mode, 2);
  ValueEdit.kind = 3;
  EXPECT_TRUE(KeypadWanted(3, false, &mode)) << "Auto: pan has a slider";
}

TEST_F(KeypadTest, SliderRangesByKindAndTrack) {
  MakeTrack(1, 3);
  Track(1).SubKind = 21;
  MakeTrack(2, 3);
  Track(2).SubKind = 14;
  MakeTrack(3, 3);
  Track(3).SubKind = 125;
  // An offset of 40 lies inside the small range, which gives -99 to 99 in the first case.
  Track(0).TimingOffset = 40;
  const struct {
    int kind, track, mode, low, high;
    bool slider;
  } cases[] = {{39, 0, 0, -99, 99, true},  {39, 1, 0, 1, 9999, false}, {39, 2, 0, 1, 250, true},
               {39, 3, 0, 1, 999, true},   {4, 0, 0, 0, 127, true},    {4, 0, 1, -64, 63, true},
               {4, 0, 2, -127, 127, true}, {4, 0, 3, 0, 127, true},    {4, 2, 0, 1, 127, true},
               {4, 3, 0, 1, 8, false},     {3, 0, 0, -127, 127, true}, {3, 0, 3, 0, 127, true},
               {2, 0, 0, 0, 0, false},     {23, 0, 0, 0, 0, false},    {14, 0, 0, 0, 0, false}};
  for (const auto& c : cases) {
    ValueEdit.kind = static_cast<int16_t>(c.kind);
    ValueEdit.track = static_cast<int16_t>(c.track);
    MixColumnMode = static_cast<int16_t>(c.mode);
    SetupKeypadSlider();
    EXPECT_EQ(KeypadHasSlider(), c.slider) << c.kind << " on " << c.track;
    // Kinds with neither a slider nor a range are done here. Two cases have a range but no slider,
    // 1 to 9999 and 1 to 8, and their limits are still compared.
    if (!c.slider && c.high == 0) continue;
    EXPECT_EQ(ValueEdit.sliderMinimum, c.low) << c.kind << " on " << c.track << " mode " << c.mode;
    EXPECT_EQ(ValueEdit.sliderMaximum, c.high) << c.kind << " on " << c.track << " mode " << c.mode;
  }
  // At 99 the value touches the end of the small range, so the wide range down to -999 is chosen.
  Track(0).TimingOffset = 99;
  ValueEdit.kind = 39;
  ValueEdit.track = 0;
  SetupKeypadSlider();
  EXPECT_EQ(ValueEdit.sliderMinimum, -999) << "an offset on the edge of the small range";
}

TEST_F(KeypadTest, SliderPositionsGiveValues) {
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 3, 0, nullptr);  // pan, -127..127
  // With the sign allowed, positive values are written with a plus, as in "+2", while zero has
  // none.
  ValueEdit.signAllowed = 1;
  // Inside the range every value but the two ends is even: 1 becomes 0; beyond it, clamped.
  const struct {
    int position;
    const char* text;
  } cases[] = {{0, "-127"}, {64, "0"}, {65, "0"}, {66, "+2"}, {128, "+127"}, {400, "+127"}};
  for (const auto& c : cases) {
    // The slider's ends are 0 and 128. Position 400 lies beyond and gives the same "+127" as 128.
    SetValueFromSlider(c.position);
    EXPECT_STREQ(ValueEdit.text, c.text) << c.position;
  }
}

TEST_F(KeypadTest, CaptionsByKind) {
  MakeTrack(1, 3);
  Track(1).SubKind = 8;
  const struct {
    int kind, track, mode, delay;
    const char* text;
    int level;
  } cases[] = {{39, 0, 0, 0, "Track 1 Offset", 0},     {39, 1, 0, 0, "Track 2 Delay", 0},
               {4, 0, 0, 0, "Track 1 Volume", 1},      {4, 0, 1, 0, "Track 1 Velocity", 1},
               {4, 0, 2, 0, "Track 1 Bass", 1},        {4, 0, 3, 0, "Track 1 Attack", 1},
               {4, 1, 0, 0, "Track 2 Mix Level", 1},   {4, 1, 0, 1, "Track 2 Repeat Count", 1},
               {3, 0, 0, 0, "Track 1 Pan", 1},         {3, 0, 2, 0, "Track 1 Treble", 1},
               {3, 0, 3, 0, "Track 1 Release", 1},     {23, 0, 0, 0, "Track 1 Pitch", 1},
               {23, 1, 0, 0, "Track 2 Pitch Range", 1}, {14, 0, 0, 0, "Track 1 BPM", 0},
               {6, 0, 0, 0, "Track 1 Bars", 0},        {2, 0, 0, 0, "Track 1 Length", 0},
               {71, 0, 0, 0, "Track 1 Start Offset", 0}, {75, 0, 0, 0, "Track 1 Play Length", 0},
               {99, -1, 0, 0, "Keypad", 0}};
  for (const auto& c : cases) {
    // The caption depends on the kind, the track, the column mode and the delay argument, so the
    // loop sets them for each case. Tracks count from 0 inside and from 1 in the text.
    ValueEdit.kind = static_cast<int16_t>(c.kind);
    ValueEdit.track = static_cast<int16_t>(c.track);
    MixColumnMode = static_cast<int16_t>(c.mode);
    char out[200];
    EXPECT_EQ(KeypadCaptionText(c.delay, out, sizeof out), c.level) << c.text;
    EXPECT_STREQ(out, c.text);
  }
  // With no track (-1) and the fixed tempo flag set, this kind names the song's tempo instead of a
  // track's value.
  ValueEdit.kind = 7;
  ValueEdit.track = -1;
  SongHead.FixedTempoFlag = 1;
  char out[200];
  KeypadCaptionText(0, out, sizeof out);
  EXPECT_STREQ(out, "Song BPM");
}

TEST_F(KeypadTest, StepRepeatAccelerates) {
  // No wait before the first step, 200 ms up to the ninth, 100 ms from the tenth and 10 ms at the
  // thirtieth.
  EXPECT_EQ(KeypadRepeatInterval(0), 0u);
  EXPECT_EQ(KeypadRepeatInterval(1), 200u);
  EXPECT_EQ(KeypadRepeatInterval(9), 200u);
  EXPECT_EQ(KeypadRepeatInterval(10), 100u);
  EXPECT_EQ(KeypadRepeatInterval(29), 100u);
  EXPECT_EQ(KeypadRepeatInterval(30), 10u);
}

TEST_F(KeypadTest, StepKeysOfAGridCellStepTheText) {
  // The grid must have the bar that is edited. Bar 2 is set directly because BeginValueEdit takes
  // no bar.
  ResizeBarGrid(8, false);
  ValueEdit.bar = 2;
  BeginValueEdit("126", UiRect{10, 10, 40, 30}, 0, 0, nullptr);
  ASSERT_TRUE(KeypadOpen());
  ValueEdit.pressedKey = KeypadStepUp;
  ValueEdit.repeatCount = 0;
  // Zero makes the last step look long past, so the waiting time is over and the call steps at
  // once.
  ValueEdit.lastRepeatTime = 0;
  RepeatKeypadKey();
  EXPECT_STREQ(ValueEdit.text, "127");
  ValueEdit.lastRepeatTime = 0;
  RepeatKeypadKey();
  EXPECT_STREQ(ValueEdit.text, "127") << "not past 127";
  // Here the time is not reset, so the call comes too early and the count stays at 2. The call
  // before did count, although 127 could not rise further.
  RepeatKeypadKey();
  EXPECT_EQ(ValueEdit.repeatCount, 2) << "the next step waits 200 ms";
}

TEST_F(KeypadTest, GridCellStopClearAndBarMoves) {
  ResizeBarGrid(8, false);
  MakeTrack(1, 1);
  Track(1).Steps = 16;
  // Rows are bars and columns are tracks. Bar 3 gets pattern 5, so that moving there from the
  // empty bar 2 shows in the edit's text.
  GridRow(3)[1] = 5;
  PressedTrack = 1;
  ValueEdit.bar = 2;
  BeginValueEdit("0", UiRect{10, 10, 40, 30}, 0, 1, nullptr);
  ASSERT_TRUE(KeypadOpen()) << "a grid cell gets a keypad";
  // In a grid cell the point key is the stop key and the minus key the clear key; both change the
  // grid directly.
  Press(KeypadPoint);
  EXPECT_EQ(GridRow(2)[1], -2) << "the stop key sets a stop marker on an empty cell";
  ValueEdit.pressedKey = KeypadNextBar;
  ValueEdit.lastRepeatTime = 0;
  RepeatKeypadKey();
  EXPECT_TRUE(ValueEdit.active);
  EXPECT_EQ(ValueEdit.bar, 3) << "the edit moved to the next bar";
  EXPECT_STREQ(ValueEdit.text, "5");
  EXPECT_TRUE(KeypadOpen()) << "the keypad serves the new edit";
  Press(KeypadMinus);
  EXPECT_EQ(GridRow(3)[1], 0) << "the clear key empties the cell";
  ValueEdit.pressedKey = KeypadPreviousBar;
  ValueEdit.lastRepeatTime = 0;
  RepeatKeypadKey();
  EXPECT_EQ(ValueEdit.bar, 2);
  // Back in bar 2 the edit shows the stop marker as the number stored in the cell.
  EXPECT_STREQ(ValueEdit.text, "-2");
  PressedTrack = -1;
}

TEST_F(KeypadTest, CloseWithoutTypingChangesNothingAndAfterTypingStores) {
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  CloseKeypad(1);
  EXPECT_EQ(Track(0).Volume, 100);
  EXPECT_FALSE(ValueEdit.active);
  // The edit's end compares nothing worth storing here, so the history emptied in SetUp stays
  // empty.
  EXPECT_FALSE(UndoStepExists()) << "nothing changed, no undo step";
  // There is no cancel: the close ends the edit, which stores what was typed.
  BeginValueEdit("100", UiRect{10, 10, 40, 30}, 4, 0, nullptr);
  // Keys 0 and 1 type "12", which replaces the "100" and is the volume found after the close.
  Press(0);
  Press(1);
  CloseKeypad(1);
  EXPECT_EQ(Track(0).Volume, 12);
  EXPECT_FALSE(KeypadOpen());
}

}  // namespace
