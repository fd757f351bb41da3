// The pattern editors as real "QXPEDIT" windows with their own procedure, and the Pattern
// Toolbox as a real "QXPATTERNTOOLS" window: steps clicked with the mouse messages a user's
// clicks send become notes and are painted in the track's colour, the toolbox opened from the
// header button fills the selected bars with the action chosen in its list when Apply is
// released, and Esc closes the window.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "base/app_state.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_editor_win.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/song_view.h"
#include "songview/grid_paint.h"
#include "tests/sequencer/pattern_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

namespace corvina_test {

void RegisterPatternClass(WNDPROC proc, const char* name) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = static_cast<HINSTANCE>(AppInstance);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// The editors' and the toolbox's classes with their real procedures, over the default scheme.
void PreparePatternWindows() {
  ClearElements();
  CreateUiFonts();
  CreateSchemeObjects();
  LoadControlBitmaps();
  AppInstance = GetModuleHandleA(nullptr);
  RegisterPatternClass(PatternEditorProc, "QXPEDIT");
  RegisterPatternClass(PatternToolboxProc, "QXPATTERNTOOLS");
}

void ReleasePatternWindows() {
  ClosePatternToolbox();
  ClosePatternEditors(-1);
  FreeSchemeBitmaps();
  FreeSchemeObjects();
}

}  // namespace corvina_test

namespace {

class PatternEditorWinTest : public corvina_test::PatternFixture {
 protected:
  void SetUp() override {
    PatternFixture::SetUp();
    std::strcpy(Track(0).Name, "Kick");
  }
  static HWND Editor(int slot) { return PatternEditorWindow(slot); }
  static ColourValue Pixel(HWND w, int x, int y) {
    HDC dc = GetDC(w);
    const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(w, dc);
    return c;
  }
  static void Click(HWND w, int x, int y) {
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  static void ClickStepOf(HWND w, int track, int row, int step) {
    int x = 0, y = 0;
    StepPoint(track, row, step, &x, &y);
    Click(w, x, y);
  }
};

TEST_F(PatternEditorWinTest, OpensAsARealWindowWithItsCaptionAndClientSize) {
  const int slot = OpenOn(0);
  ASSERT_GE(slot, 0);
  HWND w = Editor(slot);
  ASSERT_TRUE(IsWindow(w));
  char cls[32], caption[200];
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, caption, sizeof caption);
  EXPECT_STREQ(cls, "QXPEDIT");
  EXPECT_EQ(std::strncmp(caption, "1 - ", 4), 0) << caption;
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, PatternClientWidth);
  EXPECT_EQ(client.bottom, PatternClientHeight);
  // The second editor opens 24 pixels lower on a first use.
  const int second = OpenOn(1);
  RECT a, b;
  GetWindowRect(w, &a);
  GetWindowRect(Editor(second), &b);
  EXPECT_EQ(b.top - a.top, 24);
  // Esc closes it.
  SendMessageA(w, WM_KEYDOWN, 0x1B, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsTrackInPatternEditor(0));
}

TEST_F(PatternEditorWinTest, ClickedStepsBecomeNotesAndArePainted) {
  const int slot = OpenOn(0);
  HWND w = Editor(slot);
  UpdateWindow(w);
  int x = 0, y = 0;
  StepPoint(0, 1, 5, &x, &y);
  EXPECT_EQ(Pixel(w, x, y), PatternEmptyColour());
  ClickStepOf(w, 0, 1, 5);
  ClickStepOf(w, 0, 1, 7);
  EXPECT_EQ(Times(0), (std::vector<int>{42, 46}));
  EXPECT_EQ(Pixel(w, x, y), SequenceBlue);
  // A drag from a set step clears the set steps it passes.
  int x2 = 0, y2 = 0;
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  for (int step = 6; step <= 9; ++step) {
    StepPoint(0, 1, step, &x2, &y2);
    SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x2, y2));
  }
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x2, y2));
  EXPECT_TRUE(Times(0).empty());
  // An empty beat step shows its mark.
  StepPoint(0, 1, 4, &x2, &y2);
  EXPECT_EQ(Pixel(w, x2, y2), ElementBrushColour(13, ElementBrush::Blend));
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(Pixel(w, x, y), PatternEmptyColour());
  // The row label of a selected bar is drawn inverted.
  Click(w, 10, PatternRowTop(2) + 3);
  EXPECT_EQ(ActivePatternEditor, slot);
  EXPECT_EQ(Pixel(w, 4, PatternRowTop(2) + 2), Rgb(128, 128, 128));
}

TEST_F(PatternEditorWinTest, TheToolboxFillsTheSelectedBarsWithTheChosenAction) {
  Track(0).LengthInBars = 2;
  const int slot = OpenOn(0);
  HWND w = Editor(slot);
  Click(w, 140, 10);  // the toolbox button: both bars selected
  HWND box = static_cast<HWND>(PatternToolboxWindow());
  ASSERT_TRUE(box && IsWindow(box));
  char cls[32], caption[64];
  GetClassNameA(box, cls, sizeof cls);
  GetWindowTextA(box, caption, sizeof caption);
  EXPECT_STREQ(cls, "QXPATTERNTOOLS");
  EXPECT_NE(std::strstr(caption, "Pattern Toolbox"), nullptr);
  EXPECT_EQ(PatternSelFirst, 0);
  EXPECT_EQ(PatternSelLast, 1);
  HWND list = PatternToolboxList();
  ASSERT_TRUE(list);
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), PatternToolboxActionCount);
  // "Off Beat" chosen in the list, then Apply pressed and released.
  SendMessageA(list, CB_SETCURSEL, 4, 0);
  SendMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_CLOSEUP), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(PatternToolboxAction, 4);
  Click(box, 130, 14);
  std::vector<int> offBeat;
  for (int p = 2; p < 64; p += 4) offBeat.push_back(p);
  EXPECT_EQ(Times(0), offBeat);
  // Enter in the editor presses Apply; its release applies again ("All On" now).
  SendMessageA(list, CB_SETCURSEL, 0, 0);
  SendMessageA(box, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_CLOSEUP), reinterpret_cast<LPARAM>(list));
  SendMessageA(w, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageA(w, WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(Times(0).size(), 32u);
  // Esc in the toolbox closes it.
  SendMessageA(box, WM_KEYDOWN, 0x1B, 0);
  EXPECT_FALSE(IsWindow(box));
  EXPECT_EQ(PatternToolboxWindow(), nullptr);
}

TEST_F(PatternEditorWinTest, TheCaptionFollowsTheTracksNameAndQuantise) {
  const int slot = OpenOn(0);
  Track(0).Quantise = 3;
  UpdateNoteWindowCaption(0);
  char caption[200];
  GetWindowTextA(Editor(slot), caption, sizeof caption);
  EXPECT_NE(std::strstr(caption, " - 1/16 quantise"), nullptr) << caption;
}

TEST_F(PatternEditorWinTest, AnEffectTrackGetsItsRetriggerList) {
  TrackRecord& r = MakeTrack(2, 3);
  r.PatternSource = 1;
  r.Steps = 16;
  r.PatternPositionMode = 6;  // above the list: back to "Off"
  const int slot = OpenOn(2);
  HWND combo = static_cast<HWND>(PatternEditorTable.modeCombo[slot]);
  ASSERT_TRUE(combo && IsWindow(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
  SendMessageA(combo, CB_SETCURSEL, 3, 0);
  SendMessageA(Editor(slot), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(Track(2).PatternPositionMode, 3);
}

RECT g_patternMenuRect = {};
int g_patternMenus = 0;

// Once the program's popup menu is up: where it lies, then a press beside it, which closes it.
void CALLBACK ClosePatternMenu(HWND window, UINT, UINT_PTR id, DWORD) {
  HWND popup = static_cast<HWND>(PopupWindow);
  if (!popup) return;
  KillTimer(window, id);
  ++g_patternMenus;
  GetWindowRect(popup, &g_patternMenuRect);
  SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, -20));
}

// A right press on a bar's label opens the edit menu beside the press (96 pixels right and 24
// up, as the menu's own offset of 8 and 16 adds), not at a point converted to the screen twice.
TEST_F(PatternEditorWinTest, TheLabelColumnsMenuOpensBesideThePress) {
  WNDCLASSA menuClass{};
  menuClass.lpfnWndProc = MenuPopupWindowProc;
  menuClass.hInstance = GetModuleHandleA(nullptr);
  menuClass.lpszClassName = "QXMENU";
  RegisterClassA(&menuClass);
  const int slot = OpenOn(0);
  ASSERT_GE(slot, 0);
  HWND w = Editor(slot);
  const int x = 10, y = PatternRowTop(1) + 4;
  g_patternMenus = 0;
  SetTimer(w, 77, 50, ClosePatternMenu);
  SendMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
  KillTimer(w, 77);
  ASSERT_EQ(g_patternMenus, 1) << "the right press opened the menu";
  POINT at{x + 96 + 8, y - 24 + 16};
  ClientToScreen(w, &at);
  EXPECT_EQ(g_patternMenuRect.left, at.x);
  EXPECT_EQ(g_patternMenuRect.top, at.y);
  EXPECT_EQ(PopupWindow, nullptr) << "the press beside it closed it";
}

}  // namespace
