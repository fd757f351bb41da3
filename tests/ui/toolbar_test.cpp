// The main window's toolbar: the hit ranges of its buttons, the highlight, tips and clicks that a
// write-protected song or a missing undo step suppress, the output meters that copy only the
// span that changed, and the position display's texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/open_songs.h"
#include "song/undo_history.h"
#include "engine/device_config.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"

namespace {

// Filled by the hooks that SetUp installs and emptied there too, so a test can compare the whole
// list with the calls it expects, in order.
std::vector<std::string> g_calls;

// A meter image of one colour.
SchemeBitmap MeterBitmap(ColourValue c) { return corvina_test::SolidSchemeBitmap(60, 6, c); }

// The toolbar keeps its state in globals, so each test starts from the same one: no highlight,
// spread 0, height 20, no write protection. The hooks log calls instead of running commands; those
// left empty, such as resetTipKind, are set by the test that needs them.
class Toolbar : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    g_calls.clear();
    ToolbarHighlight = -1;
    ToolbarSpread = 0;
    ToolbarHeight = 20;
    ToolbarCalls = ToolbarHooks{};
    ToolbarCalls.shortcut = [](int key) { g_calls.push_back(std::string("Ctrl+") + static_cast<char>(key)); };
    ToolbarCalls.menuCommand = [](int id) { g_calls.push_back("menu " + std::to_string(id)); };
    ToolbarCalls.saveSong = [] { g_calls.push_back("save"); };
    ToolbarCalls.copyToWavGreyed = [] { return false; };
    SongSettings.WriteProtect = 0;
    SongWindowsMode = 0;
  }
  void TearDown() override {
    ToolbarCalls = ToolbarHooks{};
    SongSettings.WriteProtect = 0;
    SongFixture::TearDown();
  }
};

// Every menu refresh draws the file buttons again: the Undo and Redo icons follow the history.
TEST_F(Toolbar, UndoAndRedoIconsFollowEachEditAndUndo) {
#ifdef _WIN32
  GTEST_SKIP() << "the recording surface stands for the main window in the native build only";
#endif
  // Image numbers as the expectations below use them: 162 and 163 are Undo without and with a
  // step, 240 and 241 the same for Redo.
  const int shown[4] = {162, 163, 240, 241};
  for (int i = 0; i < 4; ++i) {
    BuiltInImages[shown[i]].handle = CreateDeviceBitmap(Image(16, 16, static_cast<ColourValue>(i + 1)));
    BuiltInImages[shown[i]].width = BuiltInImages[shown[i]].height = 16;
  }
  RecordingSurface window;
  // A pointer to a local object, so it has to be reset before the test returns. The checks made
  // while it is set are EXPECT ones, which carry on to that reset where an ASSERT would return
  // early.
  NativeMainSurface = &window;
  auto drawn = [&](int resource) {
    for (const DrawOp& op : window.ops)
      if ((op.kind == DrawOp::Copy || op.kind == DrawOp::CopyKeyed) &&
          op.bitmap == BuiltInImages[resource].handle)
        return true;
    return false;
  };
  ClearUndoHistory();
  MakeTrack(0, 1, "piano.mdf");
  // Drops anything drawn while the track was made, so the search covers only the edit; the same is
  // done before the undo.
  window.ops.clear();
  BeginUndoableChange(0, 4);
  Track(0).Volume = 7;
  CommitUndoableChange(0);
  EXPECT_TRUE(drawn(163)) << "the edit lights Undo";
  EXPECT_TRUE(drawn(240)) << "with nothing to redo";
  window.ops.clear();
  ApplyUndoStep(0);
  EXPECT_TRUE(drawn(162)) << "nothing left to undo";
  EXPECT_TRUE(drawn(241)) << "the undone step can be redone";
  NativeMainSurface = nullptr;
  ClearUndoHistory();
  for (int r : shown) {
    FreeDeviceBitmap(BuiltInImages[r].handle);
    BuiltInImages[r] = SchemeBitmap{};
  }
}

// Both ends of a range belong to the button, and the areas between and after the groups give -1.
// From Open on, a file button is 20 + s pixels wide: Open covers 25 to 44 at spread 0 and 25 to 46
// at spread 2, which moves Save's start from 45 to 47. Undo keeps its 23 pixels and moves 18 to
// the right.
TEST_F(Toolbar, HitRanges) {
  const int d = UndoGroupX;
  struct Range {
    int s, from, to, button;
  } ranges[] = {
      {0, 0, 24, ToolbarNew},           {0, 25, 44, ToolbarOpen},        {0, 45, 64, ToolbarSave},
      {0, 65, 84, ToolbarCopyToWav},    {0, 85, 104, ToolbarClose},      {0, 105, d - 21, -1},
      {0, d - 20, d + 2, ToolbarUndo},  {0, d + 3, d + 23, ToolbarRedo}, {0, d + 24, d + 400, -1},
      {2, 0, 24, ToolbarNew},           {2, 25, 46, ToolbarOpen},        {2, 47, 68, ToolbarSave},
      {2, 69, 90, ToolbarCopyToWav},    {2, 91, 112, ToolbarClose},      {2, 113, d - 3, -1},
      {2, d - 2, d + 20, ToolbarUndo},  {2, d + 21, d + 43, ToolbarRedo}, {2, d + 44, d + 400, -1},
  };
  for (const Range& r : ranges)
    for (int x = r.from; x <= r.to; ++x) ASSERT_EQ(ToolbarButtonAt(x, r.s), r.button) << "s " << r.s << " x " << x;
  EXPECT_EQ(ToolbarButtonAt(-1, 0), -1);
}

// At spread 2 the Save box spans 46 to 66 and is 20 pixels square, a little off its hit range of
// 47 to 68, so highlight and hit test have separate coordinates.
TEST_F(Toolbar, TheHoverRectangleFollowsTheSpread) {
  ToolbarSpread = 2;
  EXPECT_EQ(ToolbarHoverRect(ToolbarSave, 2), (UiRect{2 * 2 + 42, 27, 2 * 2 + 62, 47}));
  EXPECT_EQ(ToolbarHoverRect(ToolbarRedo, 2), (UiRect{UndoGroupX + 21, 27, UndoGroupX + 41, 47}));
}

// The x values fall in the spread 0 ranges of HitRanges: 10 is New, 30 Open, 50 Save, 70 the copy
// to wav and 90 Close.
TEST_F(Toolbar, HoverHighlightsAndClickRuns) {
  RecordingSurface s;
  HoverToolbar(s, 50);
  EXPECT_EQ(ToolbarHighlight, ToolbarSave);
  EXPECT_FALSE(s.ops.empty()) << "the raised edge";
  char tip[128];
  GetToolbarTip(50, tip, sizeof tip);
  EXPECT_STREQ(tip, "Save current Song");
  HoverToolbar(s, 10);
  EXPECT_EQ(ToolbarHighlight, ToolbarNew);
  ClickToolbar(s, 10);
  EXPECT_EQ(ToolbarHighlight, -1) << "the click clears the highlight";
  ClickToolbar(s, 50);
  ClickToolbar(s, 30);
  ClickToolbar(s, 70);
  ClickToolbar(s, 90);
  SongWindowsMode = 1;
  // The close button decides by the songs the program has open.
  const int16_t openSongs = OpenSongCount;
  OpenSongCount = 1;
  ClickToolbar(s, 90);
  OpenSongCount = 3;
  ClickToolbar(s, 90);
  OpenSongCount = openSongs;
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Ctrl+N", "save", "Ctrl+O", "Ctrl+W", "menu 40001", "menu 41328",
                                               "menu 41327"}));
  GetToolbarTip(10, tip, sizeof tip);
  EXPECT_STREQ(tip, "Start a new Song");
  GetToolbarTip(90, tip, sizeof tip);
  EXPECT_STREQ(tip, "Close Song");
}

TEST_F(Toolbar, WriteProtectSuppressesHighlightTipAndClick) {
  SongSettings.WriteProtect = 1;
  RecordingSurface s;
  HoverToolbar(s, 50);
  EXPECT_EQ(ToolbarHighlight, -1);
  EXPECT_TRUE(s.ops.empty());
  // The x would remain if GetToolbarTip left the buffer untouched, so the empty text proves that
  // it writes one.
  char tip[128] = "x";
  GetToolbarTip(50, tip, sizeof tip);
  EXPECT_STREQ(tip, "");
  ClickToolbar(s, 50);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Toolbar, UndoAndRedoNeedAStep) {
  ClearUndoHistory();
  RecordingSurface s;
  HoverToolbar(s, UndoGroupX);
  EXPECT_EQ(ToolbarHighlight, -1);
  char tip[128] = "x";
  GetToolbarTip(UndoGroupX, tip, sizeof tip);
  EXPECT_STREQ(tip, "");
  // A redo click without a step only resets the tooltip kind.
  static int resets = 0;
  resets = 0;
  ToolbarCalls.resetTipKind = [] { ++resets; };
  ClickToolbar(s, UndoGroupX + 10);
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(g_calls.empty());
  // A greyed copy command is not highlighted either, and its tip is the menu text cut at the tab.
  ToolbarCalls.copyToWavGreyed = [] { return true; };
  HoverToolbar(s, 70);
  EXPECT_EQ(ToolbarHighlight, -1);
  // The ampersand, a menu's mark for its access key, is dropped and the text ends at the tab, so
  // Ctrl+W is not shown.
  ToolbarCalls.copyToWavText = [](char* out, int size) { std::snprintf(out, size, "Copy to &Wav\tCtrl+W"); };
  GetToolbarTip(70, tip, sizeof tip);
  EXPECT_STREQ(tip, "Copy to Wav");
}

// ---- The output meters ---------------------------------------------------------------------------

class Meters : public Toolbar {
 protected:
  // The off and on images are two separate bitmaps, so a test can tell by the handle which one was
  // copied. ResetLevelMeterState comes last, so that levels left by an earlier test do not count
  // as already drawn.
  void SetUp() override {
    Toolbar::SetUp();
    ControlBitmaps[CbMainMeterOff] = MeterBitmap(Rgb(10, 10, 10));
    ControlBitmaps[CbMainMeterOn] = MeterBitmap(Rgb(0, 250, 0));
    OutputDeviceCount = 2;
    IsPlaying = 1;
    ResetLevelMeterState();
  }
  void TearDown() override {
    FreeDeviceBitmap(ControlBitmaps[CbMainMeterOff].handle);
    FreeDeviceBitmap(ControlBitmaps[CbMainMeterOn].handle);
    ControlBitmaps[CbMainMeterOff] = ControlBitmaps[CbMainMeterOn] = SchemeBitmap{};
    OutputDeviceCount = 1;
    IsPlaying = 0;
    Toolbar::TearDown();
  }
};

// The last levels are remembered between calls, so their order matters: the first call, with the
// fourth argument 1, makes 0 the base. Going up to 40 copies columns 0 to 39 of the on image;
// going down to 10 copies 40 - 10 = 30 columns of the off image, from column 10. A new surface for
// each call keeps the drawings apart.
TEST_F(Meters, AFallingMeterCopiesOnlyTheColumnsItLost) {
  int16_t left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0};
  RecordingSurface reset;
  PaintLevelMeters(reset, left, right, 1, 0, 1, 0);
  left[0] = 40;
  RecordingSurface rise;
  PaintLevelMeters(rise, left, right, 0, 0, 1, 0);
  std::vector<DrawOp> copies = rise.OpsOf(DrawOp::Copy);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].bitmap, ControlBitmaps[CbMainMeterOn].handle);
  EXPECT_EQ(copies[0].sourceX, 0);
  EXPECT_EQ(copies[0].rect.right - copies[0].rect.left, 40);

  left[0] = 10;
  RecordingSurface fall;
  PaintLevelMeters(fall, left, right, 0, 0, 1, 0);
  copies = fall.OpsOf(DrawOp::Copy);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].bitmap, ControlBitmaps[CbMainMeterOff].handle);
  EXPECT_EQ(copies[0].sourceX, 10);
  EXPECT_EQ(copies[0].rect.right - copies[0].rect.left, 30) << "columns 10 to 39";
  const int x0 = 19 * ToolbarSpread + 534;
  EXPECT_EQ(copies[0].rect.left, x0 + 10);

  // Nothing changed: nothing is drawn.
  RecordingSurface same;
  PaintLevelMeters(same, left, right, 0, 0, 1, 0);
  EXPECT_TRUE(same.ops.empty());
}

TEST_F(Meters, DeviceNumbersOnlyWithSeveralDevices) {
  int16_t left[4] = {}, right[4] = {};
  RecordingSurface two;
  PaintLevelMeters(two, left, right, 1, 1, 1, 0);
  std::vector<std::string> texts;
  for (const DrawOp& op : two.OpsOf(DrawOp::TextOp)) texts.push_back(op.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "2"}));
  OutputDeviceCount = 1;
  ResetLevelMeterState();
  RecordingSurface one;
  PaintLevelMeters(one, left, right, 1, 1, 1, 0);
  EXPECT_TRUE(one.OpsOf(DrawOp::TextOp).empty());
  // With one device the meters start 12 pixels further left.
  ASSERT_FALSE(one.OpsOf(DrawOp::Copy).empty());
  EXPECT_EQ(one.OpsOf(DrawOp::Copy)[0].rect.left, 19 * ToolbarSpread + 522);
}

TEST_F(Meters, TheLampTakesTheStatusBrushesOfTheDisplay) {
  // Off (stopped: lit), on and late (red), on a rich display and on one of 8 bits.
  const struct {
    int depth, red;
    ColourValue fill;
  } cases[] = {
      {32, 0, Rgb(0, 172, 0)},
      {32, 1, Rgb(255, 64, 64)},
      {8, 0, Rgb(0, 96, 0)},
      {8, 1, Rgb(255, 0, 0)},
  };
  const int saved = StatusObjectsDepth;
  // A 5 x 5 box, from (446, 40) to (451, 45) at spread 0 and height 20. The lamp is picked out by
  // this rectangle, and the drawn flag keeps the test from passing when no such rectangle was
  // recorded.
  const UiRect lamp{17 * ToolbarSpread + 446, ToolbarHeight + 20, 17 * ToolbarSpread + 451, ToolbarHeight + 25};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth * 10 + c.red);
    StatusObjectsDepth = c.depth;
    int16_t left[4] = {}, right[4] = {};
    RecordingSurface s;
    PaintLevelMeters(s, left, right, 0, 1, 1, c.red);
    bool drawn = false;
    for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
      if (op.rect.left == lamp.left && op.rect.top == lamp.top && op.rect.right == lamp.right &&
          op.rect.bottom == lamp.bottom) {
        drawn = true;
        EXPECT_EQ(op.brush, c.fill);
        EXPECT_EQ(op.pen, Rgb(0, 0, 0));
      }
    EXPECT_TRUE(drawn);
  }
  StatusObjectsDepth = saved;
}

TEST_F(Toolbar, TheSoloAndMuteModeTogglesShowTheirState) {
  const int T = HeaderTop;
  const ColourValue highlight = ElementBrushColour(11, ElementBrush::Highlight);
  const struct {
    int solo, mute;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  // All four combinations run, because each button must follow its own mode alone: with solo on
  // and mute off, S is pressed and M is not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.solo * 10 + c.mute);
    SoloSelectedMode = static_cast<int16_t>(c.solo);
    MuteSelectedMode = static_cast<int16_t>(c.mute);
    RecordingSurface s;
    DrawSoloModeButton(s);
    DrawMuteModeButton(s);
    for (const auto& [left, right, letter, on] :
         {std::tuple{5, 24, "S", c.solo != 0}, std::tuple{27, 46, "M", c.mute != 0}}) {
      SCOPED_TRACE(letter);
      bool box = false, text = false;
      for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
        if (op.rect.left == left && op.rect.right == right && op.rect.top == T + 20 && op.rect.bottom == T + 35) {
          box = true;
          // Pressed: white edge on the highlight brush; released: the text pen around the panel.
          EXPECT_EQ(op.pen, on ? Rgb(255, 255, 255) : GetTextColour(11));
          EXPECT_EQ(op.brush, on ? highlight : NoColour);
        }
      for (const DrawOp& op : s.OpsOf(DrawOp::TextOp))
        if (op.text == letter && op.rect.left == left + 1) {
          text = true;
          EXPECT_EQ(op.pen, on ? GetHighlightTextColour(11) : GetTextColour(11));
        }
      EXPECT_TRUE(box);
      EXPECT_TRUE(text);
    }
  }
  SoloSelectedMode = MuteSelectedMode = 0;
}

// ---- The position display ------------------------------------------------------------------------

TEST_F(Toolbar, TimeDisplayTexts) {
  // CurrentBar counts from 0 and CurrentBeat from 1, so bar 11 and beat 3 read 12:3. Mode 1 shows
  // the seconds instead: 75 gives minutes and seconds, 01:15, while 3661 gives hours and minutes,
  // 01:01, dropping the last second.
  const struct {
    int mode, bar, beat, seconds;
    const char* text;
  } cases[] = {
      {0, 0, 1, 0, "1:1"},      {0, 11, 3, 0, "12:3"},     {0, 8190, 4, 0, "8191:4"},
      {1, 0, 1, 0, "00:00"},    {1, 0, 1, 75, "01:15"},    {1, 0, 1, 3600 + 61, "01:01"},
  };
  for (const auto& c : cases) {
    PlayPositionMode = static_cast<int16_t>(c.mode);
    CurrentBar = static_cast<int16_t>(c.bar);
    CurrentBeat = static_cast<int16_t>(c.beat);
    PositionSeconds = c.seconds;
    char text[17];
    TimeDisplayText(text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  PlayPositionMode = 0;
}

// DrawTimeDisplay remembers what it last showed. With 0 or 2 it draws here after a change, and
// with 1 it draws even without one; a new surface each time lets an empty list prove that nothing
// was drawn.
TEST_F(Toolbar, TheTimeDisplayRedrawsOnlyOnAChange) {
  CurrentBar = 4;
  CurrentBeat = 2;
  RecordingSurface first;
  DrawTimeDisplay(first, 0);
  ASSERT_EQ(first.OpsOf(DrawOp::TextOp).size(), 1u);
  EXPECT_EQ(first.OpsOf(DrawOp::TextOp)[0].text, "5:2");
  EXPECT_EQ(first.OpsOf(DrawOp::Rect)[0].rect, (UiRect{280, 29, 319, 45}));
  RecordingSurface unchanged;
  DrawTimeDisplay(unchanged, 0);
  EXPECT_TRUE(unchanged.ops.empty());
  RecordingSurface forced;
  DrawTimeDisplay(forced, 1);
  EXPECT_FALSE(forced.ops.empty());
  CurrentBeat = 3;
  RecordingSurface moved;
  DrawTimeDisplay(moved, 2);
  ASSERT_EQ(moved.OpsOf(DrawOp::TextOp).size(), 1u);
  EXPECT_EQ(moved.OpsOf(DrawOp::TextOp)[0].text, "5:3");
  // Wider spacing widens the box by a pixel on each side.
  ToolbarSpread = 2;
  // The beat changes too, so that the draw with 0 has a change to show.
  CurrentBeat = 4;
  RecordingSurface wide;
  DrawTimeDisplay(wide, 0);
  // At spread 2 the box runs from 26 + 279 = 305 to 26 + 320 = 346, 41 pixels wide against 39 at
  // spread 0.
  EXPECT_EQ(wide.OpsOf(DrawOp::Rect)[0].rect, (UiRect{13 * 2 + 279, 29, 13 * 2 + 320, 45}));
}

}  // namespace
