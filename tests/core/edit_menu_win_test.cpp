// The Edit items of the real main menu, relabelled and greyed in its menu handle, and the
// shortcut table reading them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/edit_menu.h"
#include "core/main_window.h"
#include "core/menu_bar.h"
#include "core/menu_state.h"
#include "core/shortcuts.h"
#include "core/transport.h"
#include "tests/core/grid_edit_fixture.h"

namespace {

// Builds the real menu without a window and reads the items back from its handle by command id.
// MainMenuHandle is the state shared by the menu code and the helpers here, so it is set before
// any update and cleared after the menu is destroyed.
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
  // An id that is not in the menu leaves the text empty. MF_BYCOMMAND also finds items inside the
  // submenus.
  static std::string Text(int id) {
    char text[128] = "";
    GetMenuStringA(static_cast<HMENU>(MainMenuHandle), static_cast<UINT>(id), text, sizeof text,
                   MF_BYCOMMAND);
    return text;
  }
  // GetMenuState returns -1 for an id that does not exist. That counts as greyed, so an expected
  // false also shows that the item is there.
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
  // The copy brings the labels up to date by itself, as no UpdateMainMenu call stands between it
  // and the checks.
  ASSERT_EQ(CopySelectionToClipboard(1), 1);
  EXPECT_EQ(Text(40007), "Cu&t Bars\tCtrl+X");
  EXPECT_EQ(Text(40009), "&Paste Bars\tCtrl+V");
  EXPECT_FALSE(Greyed(40009));
  EXPECT_EQ(Text(40021), "&Insert Bars\tIns");
  EXPECT_EQ(Text(40026), "&Delete Bars\tDel");

  // The bar selection is taken back before tracks are selected, so that the labels change from
  // Bars to Tracks.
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
  // The shortcut is judged by the state of the menu item, so the menu has to follow the new
  // selection before the key is tried again.
  UpdateMainMenu();
  EXPECT_EQ(HandleShortcutKey('C', 1, nullptr, ShortcutMainWindow, 0, 1), 1);
  MSG m;
  // Takes any WM_COMMAND left by the accepted shortcut out of this thread's queue, so a later test
  // does not meet it.
  while (PeekMessageA(&m, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
  }
}

}  // namespace
