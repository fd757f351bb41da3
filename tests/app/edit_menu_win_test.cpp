// The Edit items of the real main menu, relabelled and greyed in its menu handle, and the
// shortcut table reading them.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "app/edit_menu.h"
#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "app/menu_state.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "tests/song/grid_edit_fixture.h"

namespace {

// The owner of the context menus stands in for the main window: it passes keys to the open popup
// as the main window does.
LRESULT CALLBACK ContextOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if ((message == WM_KEYDOWN || message == WM_KEYUP) &&
      MenuBarKey(MainMenuHandle, window, static_cast<int>(wParam), message == WM_KEYDOWN))
    return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

// A popup that the keys failed to close is closed here, so that the test fails instead of hanging.
bool SafetyClosedThePopup = false;
void CALLBACK CloseStuckPopup(HWND, UINT, UINT_PTR, DWORD) {
  if (!PopupWindow) return;
  SafetyClosedThePopup = true;
  ClosePopupMenu();
}

class EditMenuWindows : public grid_test::GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    MainMenuHandle = BuildMenuBar();
    ASSERT_NE(MainMenuHandle, nullptr);
    ASSERT_TRUE(ResizeBarGrid(10, false));
    for (int t = 0; t < 4; ++t) MakeTrack(t, 1, "piano.mdf");
  }
  void TearDown() override {
    DestroyMenu(static_cast<HMENU>(MainMenuHandle));
    MainMenuHandle = nullptr;
    GridFixture::TearDown();
  }
  static std::string Text(int id) {
    char text[128] = "";
    GetMenuStringA(static_cast<HMENU>(MainMenuHandle), static_cast<UINT>(id), text, sizeof text,
                   MF_BYCOMMAND);
    return text;
  }
  static bool Greyed(int id) {
    UINT state = GetMenuState(static_cast<HMENU>(MainMenuHandle), static_cast<UINT>(id),
                              MF_BYCOMMAND);
    return state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) != 0;
  }
};

TEST_F(EditMenuWindows, TheItemsFollowTheSelection) {
  UpdateMainMenu();
  EXPECT_EQ(Text(40007), "Cu&t \tCtrl+X");
  EXPECT_TRUE(Greyed(40007));
  EXPECT_EQ(Text(40112), "&Undo\tCtrl+Z");
  EXPECT_TRUE(Greyed(40112));
  EXPECT_EQ(Text(40093), "Select A&ll");
  EXPECT_EQ(Text(40011), "&Export Song to Audio / Midi File\tCtrl+W");
  EXPECT_FALSE(Greyed(40011));

  SelectBarRange(2, 4);
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  EXPECT_EQ(Text(40007), "Cu&t Bars\tCtrl+X");
  EXPECT_EQ(Text(40009), "&Paste Bars\tCtrl+V");
  EXPECT_FALSE(Greyed(40009));
  EXPECT_EQ(Text(40021), "&Insert Bars\tIns");
  EXPECT_EQ(Text(40026), "&Delete Bars\tDel");

  SelectionFirstBar = SelectionLastBar = -1;
  SelectTracks({1, 2});
  ASSERT_EQ(CopySelectionToClipboard(0), 1);
  EXPECT_EQ(Text(40008), "&Copy Tracks\tCtrl+C");
  EXPECT_EQ(Text(40009), "&Paste Tracks\tCtrl+V");
  EXPECT_FALSE(Greyed(40009));

  // A step names itself in the Undo item.
  SelectTracks({3});
  UpdateMainMenu();
  CutOrDeleteSelection(0, 0);
  EXPECT_EQ(Text(40112), "&Undo Track Delete\tCtrl+Z");
  EXPECT_FALSE(Greyed(40112));
}

TEST_F(EditMenuWindows, ShortcutsOfGreyedItemsAreRefused) {
  InstallWindowsShortcutHost();
  UpdateMainMenu();
  // Nothing selected: Copy is greyed, and so is its shortcut.
  EXPECT_EQ(HandleShortcutKey('C', 1, nullptr, ShortcutMainWindow, 0, 1), 0);
  SelectTracks({1});
  UpdateMainMenu();
  EXPECT_EQ(HandleShortcutKey('C', 1, nullptr, ShortcutMainWindow, 0, 1), 1);
  MSG m;
  while (PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
  }
}

// The bar header's context menu under Wine: the popup opens through the menu bar's own loop, a
// key chooses an item by its mnemonic, and the chosen command runs on the selected bars.
TEST_F(EditMenuWindows, TheBarHeaderMenuCarriesOutTheChosenCommand) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA owner{};
    owner.lpfnWndProc = ContextOwnerProc;
    owner.hInstance = GetModuleHandleA(nullptr);
    owner.lpszClassName = "EditMenuTestOwner";
    RegisterClassA(&owner);
    WNDCLASSA popup{};
    popup.style = CS_SAVEBITS;
    popup.lpfnWndProc = MenuPopupWindowProc;
    popup.hInstance = GetModuleHandleA(nullptr);
    popup.lpszClassName = "QXMENU";
    RegisterClassA(&popup);  // (already there when another test registered it)
    registered = true;
  }
  HWND owner = CreateWindowExA(0, "EditMenuTestOwner", "Owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  struct Case {
    const char* what;
    std::initializer_list<int> keys;
    bool grows;        // the song gains bars
    const char* undo;  // the Undo item's step text, "" none
    int16_t cellAt3;   // the tempo cell at bar 3 afterwards
  } cases[] = {
      {"Insert", {'I'}, true, "Bar Insert", 12000},
      {"Delete", {'D'}, false, "Bar Delete", 14000},
      {"Clear", {'R'}, false, "Bar Clear", 0},
      {"Escape", {VK_ESCAPE}, false, "", 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ClearUndoHistory();
    // Tempo changes at bars 3 and 5; bars 3 and 4 are selected.
    GridRow(3)[999] = 12000;
    GridRow(5)[999] = 14000;
    SelectBarRange(3, 4);
    for (int key : c.keys) {
      PostMessageA(owner, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
      PostMessageA(owner, WM_KEYUP, static_cast<WPARAM>(key), static_cast<LPARAM>(0xC0000001u));
    }
    SafetyClosedThePopup = false;
    SetTimer(owner, 7, 15000, CloseStuckPopup);
    RunEditContextMenu(1, 20, 20, owner);
    KillTimer(owner, 7);
    EXPECT_FALSE(SafetyClosedThePopup) << "the key did not close the popup";
    EXPECT_EQ(PopupWindow, nullptr);
    EXPECT_EQ(SongHead.BarCount > 10, c.grows) << SongHead.BarCount;
    EXPECT_EQ(GridRow(3)[999], c.cellAt3);
    char text[80] = "";
    DescribeUndoStep(text, 0);
    EXPECT_STREQ(text, c.undo);
  }
  DestroyWindow(owner);
}

}  // namespace
