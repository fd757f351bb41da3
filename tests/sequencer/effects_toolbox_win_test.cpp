// The Effects Toolbox as a real "QXNOTETOOLS" window beside a real note window: the note window's
// Toolbox check box brings it, a range selected in the note window's ruler shows it, its lists
// and buttons are used as a person uses them (list choice, press and release), and the levels
// land in the effect track's bar cells and step entries. Esc hides it and it stays away.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "samples/effect_curves.h"
#include "sequencer/effects_toolbox.h"
#include "sequencer/effects_toolbox_win.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/note_window_win.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "songview/scroll_bars.h"
#include "tests/sequencer/tool_window_win_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/scheme_bitmaps.h"

namespace {

class EffectsToolboxWindowTest : public corvina_test::ToolWindowFixture {
 protected:
  void SetUp() override {
    ToolWindowFixture::SetUp();
    TrackRecord& owner = MakeTrack(0, 1);
    owner.Steps = 16;
    owner.LengthInBars = 1;
    TrackRecord& e = MakeTrack(1, 3);
    e.SubKind = 1;
    e.PatternSource = 2;
    e.PatternResolution = 32;
    ResizeBarGrid(70, false);
    SongHead.HighestUsedTrack = 1;
    EffectsBand = {0, 126, 0, 126};
    EffectsToolbox.wanted[1] = EffectsToolbox.wanted[2] = 0;
    EffectsShape = 0;
    EffectsLengthChoices[0] = EffectsLengthChoices[1] = 0;
  }
  void TearDown() override {
    ToolWindowFixture::TearDown();
    EffectsBand = {0, 127, 0, 127};
  }
  static HWND Toolbox() { return static_cast<HWND>(EffectsToolboxWindow()); }
  // A list of the toolbox chooses an item and closes, as its drop-down does.
  static void Choose(int listId, int item) {
    HWND list = GetDlgItem(Toolbox(), listId);
    ASSERT_TRUE(list);
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageA(Toolbox(), WM_COMMAND, MAKEWPARAM(listId, CBN_CLOSEUP), reinterpret_cast<LPARAM>(list));
  }
  static void OpenWithToolbox(int kind) {
    OpenNoteWindow(1, kind);
    ASSERT_TRUE(Note());
    Click(Note(), 593, 320);  // the Toolbox check box
    ASSERT_TRUE(Toolbox());
  }
  static std::vector<int> BarLevels(int first, int last) {
    std::vector<int> out;
    for (int b = first; b <= last; ++b) {
      const int cell = GetGridCell(b, 1);
      out.push_back(cell >= EffectCellValueBase ? cell - EffectCellValueBase : -1);
    }
    return out;
  }
};

constexpr int kShapeList = 2301, kLengthList = 2302;

TEST_F(EffectsToolboxWindowTest, TheCheckBoxBringsItAndARangeShowsIt) {
  OpenWithToolbox(3);
  char cls[32], caption[64];
  GetClassNameA(Toolbox(), cls, sizeof cls);
  GetWindowTextA(Toolbox(), caption, sizeof caption);
  EXPECT_STREQ(cls, "QXNOTETOOLS");
  EXPECT_STREQ(caption, "Effects Toolbox");
  EXPECT_EQ(GetWindow(Toolbox(), GW_OWNER), Note());
  RECT client;
  GetClientRect(Toolbox(), &client);
  EXPECT_EQ(client.right, 254);
  EXPECT_FALSE(IsWindowVisible(Toolbox())) << "no range is selected yet";
  SelectColumns(0, 7);
  ASSERT_EQ(NoteView.selFirst, 0);
  ASSERT_EQ(NoteView.selLast, 7);
  EXPECT_TRUE(IsWindowVisible(Toolbox()));
  // The lists: the six shapes and the bar-level lengths.
  EXPECT_EQ(SendDlgItemMessageA(Toolbox(), kShapeList, CB_GETCOUNT, 0, 0), 6);
  EXPECT_EQ(SendDlgItemMessageA(Toolbox(), kLengthList, CB_GETCOUNT, 0, 0), 7);
  // Painted in the colours of the note window's mode.
  UpdateWindow(Toolbox());
  HDC dc = GetDC(Toolbox());
  const ColourValue corner = GetPixel(dc, 250, 58) & 0xFFFFFF;
  ReleaseDC(Toolbox(), dc);
  EXPECT_EQ(corner, ElementBrushColour(2, ElementBrush::Background));
}

TEST_F(EffectsToolboxWindowTest, UpdateDrawsTheChosenShapeIntoTheBarLevels) {
  OpenWithToolbox(3);
  SelectColumns(0, 7);
  Choose(kShapeList, 0);   // Sine
  Choose(kLengthList, 0);  // 1 cycle
  Click(Toolbox(), 170, 45);  // Update
  EXPECT_EQ(BarLevels(0, 8), (std::vector<int>{63, 107, 126, 107, 63, 18, 0, 18, -1}));
  // Square of two bars merged with what is there.
  Choose(kShapeList, 4);
  Choose(kLengthList, 6);  // "2 bars"
  EXPECT_EQ(EffectsShape, 4);
  EXPECT_EQ(EffectsLengthChoices[1], 6);
  Click(Toolbox(), 220, 45);  // Merge
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{94, 53, 126, 53}));
  // Each command is one undo step.
  ApplyUndoStep(0);
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{63, 107, 126, 107}));
}

TEST_F(EffectsToolboxWindowTest, LevelButtonsRaiseMirrorReverseAndClearTheSteps) {
  OpenWithToolbox(2);
  ASSERT_EQ(NoteView.mode, 1);
  SelectColumns(0, 3);  // ticks 0 .. 47
  ASSERT_TRUE(IsWindowVisible(Toolbox()));
  SetStepEntry(1, 0, 10, 0);
  SetStepEntry(1, 36, 40, 0);
  Click(Toolbox(), 20, 15);  // Raise
  EXPECT_EQ(GetStepEntryValue(1, 0), 11);
  EXPECT_EQ(GetStepEntryValue(1, 36), 41);
  Click(Toolbox(), 60, 15);  // Lower
  Click(Toolbox(), 60, 15);
  EXPECT_EQ(GetStepEntryValue(1, 0), 9);
  Click(Toolbox(), 185, 15);  // Mirror in 0 .. 126
  EXPECT_EQ(GetStepEntryValue(1, 0), 117);
  EXPECT_EQ(GetStepEntryValue(1, 36), 87);
  Click(Toolbox(), 145, 15);  // Reverse: the column starts 0 and 36 change places
  EXPECT_EQ(GetStepEntryValue(1, 0), 87);
  EXPECT_EQ(GetStepEntryValue(1, 36), 117);
  Click(Toolbox(), 105, 15);  // Line from 87 at tick 0 to 117 at tick 36
  EXPECT_EQ(GetStepEntryValue(1, 18), 102);
  Click(Toolbox(), 225, 15);  // Clear
  EXPECT_EQ(Track(1).ControlCount, 0);
}

TEST_F(EffectsToolboxWindowTest, EscHidesItAndItStaysAwayUntilTheCheckBoxBringsItBack) {
  OpenWithToolbox(3);
  SelectColumns(0, 3);
  ASSERT_TRUE(IsWindowVisible(Toolbox()));
  SendMessageA(Toolbox(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindowVisible(Toolbox()));
  SelectColumns(4, 6);
  ASSERT_EQ(NoteView.selFirst, 4);
  EXPECT_FALSE(IsWindowVisible(Toolbox()));
  Click(Note(), 593, 320);
  EXPECT_TRUE(IsWindowVisible(Toolbox()));
  // Closing the note window takes the toolbox with it and keeps its place.
  RECT r;
  GetWindowRect(Toolbox(), &r);
  CloseNoteWindow();
  EXPECT_FALSE(Toolbox());
  EXPECT_EQ(EffectsToolboxPos.x, r.left);
  EXPECT_EQ(EffectsToolboxPos.y, r.top);
}

TEST_F(EffectsToolboxWindowTest, TheNoteWindowsScalesSetTheEdgesTheShapeRunsBetween) {
  OpenWithToolbox(3);
  SelectColumns(0, 3);
  ASSERT_TRUE(IsWindowVisible(Toolbox()));
  const int top = NoteView.gridTop, left = NoteView.gridLeft - 4;
  const int right = NoteView.gridLeft + NoteView.gridWidth + 4;
  // The start scale's upper end down to 100 and then, dragged, to 80; the end scale's lower end to 40.
  SendMessageA(Note(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left, top + 2 * (127 - 100)));
  SendMessageA(Note(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(left, top + 2 * (127 - 80)));
  SendMessageA(Note(), WM_LBUTTONUP, 0, MAKELPARAM(left, top + 2 * (127 - 80)));
  Click(Note(), right, top + 2 * (127 - 40));
  EXPECT_EQ(EffectsBand.startLow, 0);
  EXPECT_EQ(EffectsBand.startHigh, 80);
  EXPECT_EQ(EffectsBand.endLow, 40);
  EXPECT_EQ(EffectsBand.endHigh, 80);
  EXPECT_EQ(NoteView.selFirst, 0) << "the selection stays";
  // The scales show the edges: the start bar from 0 to 80, the end bar from 40 to 80.
  RedrawWindow(Note(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetDC(Note());
  const ColourValue bar = ElementBrushColour(2, ElementBrush::Selection);
  const int startX = NoteView.gridLeft - 5, endX = NoteView.gridLeft + NoteView.gridWidth + 4;
  EXPECT_EQ(GetPixel(dc, startX, top + 2 * (127 - 40)) & 0xFFFFFF, bar);
  EXPECT_NE(GetPixel(dc, startX, top + 2 * (127 - 100)) & 0xFFFFFF, bar);
  EXPECT_EQ(GetPixel(dc, endX, top + 2 * (127 - 60)) & 0xFFFFFF, bar);
  EXPECT_NE(GetPixel(dc, endX, top + 2 * (127 - 20)) & 0xFFFFFF, bar);
  ReleaseDC(Note(), dc);
  // Sawtooth over one cycle of four bars, the lower edge rising 10 a bar: 30 + 50 x 3 / 4 at the last.
  Choose(kShapeList, 3);
  Choose(kLengthList, 0);
  Click(Toolbox(), 170, 45);
  EXPECT_EQ(BarLevels(0, 3), (std::vector<int>{0, 27, 50, 67}));
}

TEST_F(EffectsToolboxWindowTest, ShownUnderThePointerItMovesOutOfTheWayKeepingItsLeftEdge) {
  OpenWithToolbox(3);
  SelectColumns(0, 3);
  ASSERT_TRUE(IsWindowVisible(Toolbox()));
  RECT before;
  GetWindowRect(Toolbox(), &before);
  const POINT pointer = {(before.left + before.right) / 2, (before.top + before.bottom) / 2};
  ASSERT_TRUE(SetCursorPos(pointer.x, pointer.y));
  POINT at;
  GetCursorPos(&at);
  if (at.x != pointer.x || at.y != pointer.y) GTEST_SKIP() << "the pointer cannot be placed here";
  RefreshEffectsToolbox();
  RECT after;
  GetWindowRect(Toolbox(), &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_FALSE(PtInRect(&after, pointer)) << "the toolbox stays under the pointer";
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  RECT desk;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &desk, 0);
  if (pointer.y < (desk.top + desk.bottom) / 2) EXPECT_EQ(after.top, pointer.y + 32);
  else EXPECT_EQ(after.bottom, pointer.y - 32);
  EXPECT_EQ(GetFocus(), Toolbox());
}

}  // namespace
