// The note-length menu of the real note window under Wine: a click that makes a note on a simple
// trigger track opens the menu at the click, and the item a person clicks in it becomes the
// note's length and the length of the next notes.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "base/preferences.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "tests/sequencer/tool_window_win_fixture.h"

namespace {

class NoteLengthMenuWine : public corvina_test::ToolWindowFixture {
 protected:
  void SetUp() override {
    ToolWindowFixture::SetUp();
    RegisterClassOf("QXMENU", MenuPopupWindowProc);  // the program's own popup menus
    savedLength_ = NoteWindowTriggerLength;
    savedChoice_ = NoteMenuChoice;
    NoteWindowTriggerLength = 1920;
    g_menusSeen = 0;
    TrackRecord& r = MakeTrack(0, 1);
    r.Steps = 1;  // a simple trigger track
    r.NoteLengthInSteps = 16;
    r.OnePitch = 0;
    SongHead.HighestUsedTrack = 0;
    ResizeBarGrid(8, false);
    OpenNoteWindow(0, 1);
    ASSERT_TRUE(Note());
    UpdateWindow(Note());
  }
  void TearDown() override {
    NoteWindowTriggerLength = savedLength_;
    NoteMenuChoice = savedChoice_;
    ToolWindowFixture::TearDown();
  }
  // A click on the cell of a column and a key; once the note-length menu is up, the press and
  // release a person makes on one of its items (-1: a press beside it, which closes it).
  void ClickAndChoose(int column, int key, int item) {
    g_menuItem = item;
    SetTimer(Note(), 77, 50, ChooseInMenu);
    const int row = NoteView.lowestKey + NoteView.keysShown - 1 - key;
    Click(Note(), ColumnX(column), NoteView.gridTop + row * NoteView.rowHeight + NoteView.rowHeight / 2);
    KillTimer(Note(), 77);
  }
  static void CALLBACK ChooseInMenu(HWND window, UINT, UINT_PTR id, DWORD) {
    HWND popup = static_cast<HWND>(PopupWindow);
    if (!popup) return;
    KillTimer(window, id);
    ++g_menusSeen;
    GetWindowRect(popup, &g_menuRect);
    const int y = g_menuItem >= 0 ? PopupItems[g_menuItem].top + 5 : -20;
    SendMessageA(popup, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, y));
    if (g_menuItem >= 0) SendMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(20, y));
  }
  static int g_menuItem;
  static int g_menusSeen;
  static RECT g_menuRect;
  int16_t savedLength_ = 0, savedChoice_ = 0;
};

int NoteLengthMenuWine::g_menuItem = -1;
int NoteLengthMenuWine::g_menusSeen = 0;
RECT NoteLengthMenuWine::g_menuRect = {};

TEST_F(NoteLengthMenuWine, TheMenuAtANewNoteSetsItsLength) {
  // "16 Bars", "8 Bars", "4 Bars", "2 Bars", "1 Bar", "1/2 Bar": the sixth item.
  ClickAndChoose(8, 40, 5);
  EXPECT_EQ(g_menusSeen, 1) << "the release opened the menu";
  // At the click, 56 pixels to the left and 64 up.
  const int row = NoteView.lowestKey + NoteView.keysShown - 1 - 40;
  POINT at{ColumnX(8) - 56, NoteView.gridTop + row * NoteView.rowHeight + NoteView.rowHeight / 2 - 64};
  ClientToScreen(Note(), &at);
  EXPECT_EQ(g_menuRect.left, at.x);
  EXPECT_EQ(g_menuRect.top, at.y);
  EXPECT_EQ(PopupWindow, nullptr) << "the menu closed with the choice";
  ASSERT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Notes(0)[0].length, 960);
  EXPECT_EQ(Notes(0)[0].triggerLength, 960);
  EXPECT_EQ(NoteWindowTriggerLength, 960);
  // A press beside the menu closes it: the next note keeps that length.
  ClickAndChoose(16, 40, -1);
  EXPECT_EQ(g_menusSeen, 2);
  EXPECT_EQ(PopupWindow, nullptr);
  ASSERT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(Notes(0)[1].length, 960);
}

}  // namespace
