/*
 * Runs the recent-file menu code on real Windows menus and with the folders the shell reports. The
 * fixture builds a menu bar whose first submenu holds one fixed item, so recent files start at
 * position 1. Tests write MRU settings, call BuildRecentFilesMenu, which finds the bar through
 * MainMenuHandle, and read the items back by position.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "app/recent_files.h"
#include "tests/base/settings_fixture.h"

namespace {

using corvina_test::SettingsFixture;

// The recent-file items on a real menu whose first submenu plays the File menu.
class RecentFilesMenu : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    bar_ = CreateMenu();
    file_ = CreatePopupMenu();
    AppendMenuA(file_, MF_STRING, 40002, "&Open...");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "&File");
    MainMenuHandle = bar_;
  }
  void TearDown() override {
    // Must come first: the items are removed while MainMenuHandle still names a living menu.
    ClearRecentFilesMenu();
    MainMenuHandle = nullptr;
    // Destroying the bar also destroys file_, which was attached to it as a submenu.
    DestroyMenu(bar_);
    SettingsFixture::TearDown();
  }
  std::string ItemText(int position) {
    // Starts empty, so a position without an item reads as "".
    char text[300] = "";
    GetMenuStringA(file_, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
  }
  HMENU bar_;
  HMENU file_;
};

TEST_F(RecentFilesMenu, ItemsAreAppendedOnceAndRemovedAgain) {
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "c:\\songs\\a.trk", SettingsFilePath));
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU2", "c:\\songs\\b.trk", SettingsFilePath));
  BuildRecentFilesMenu();
  // The fixed Open item plus the two recent files.
  ASSERT_EQ(GetMenuItemCount(file_), 3);
  EXPECT_EQ(GetMenuItemID(file_, 1), 103u);
  EXPECT_EQ(ItemText(1), "&1  c:\\songs\\a");
  EXPECT_EQ(GetMenuItemID(file_, 2), 104u);
  EXPECT_EQ(ItemText(2), "&2  c:\\songs\\b");
  EXPECT_STREQ(RecentFileSlots[0], "c:\\songs\\a.trk");
  BuildRecentFilesMenu();  // already there
  EXPECT_EQ(GetMenuItemCount(file_), 3);

  ClearRecentFilesMenu();
  // Only the recent files go; the Open item stays.
  EXPECT_EQ(GetMenuItemCount(file_), 1);
  EXPECT_STREQ(RecentFileSlots[0], "");
}

// The menu shows a song inside the user's documents by its display name: building the menu
// reads the shell's folders itself.
TEST_F(RecentFilesMenu, MenuShowsDisplayNamesOfTheShellsFolders) {
  char common[RecentPathSize], personal[RecentPathSize], nethood[RecentPathSize];
  // Reads into local buffers, which gives the test the real documents path and leaves filling the
  // globals to the menu build.
  recent_platform::ReadFolders(common, personal, nethood, RecentPathSize);
  ASSERT_NE(personal[0], 0);
  // The subfolder does not start with "My ", so the display name must appear in front of it.
  const std::string song = std::string(personal) + "\\tracks\\a.trk";
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", song.c_str(), SettingsFilePath));
  BuildRecentFilesMenu();
  ASSERT_EQ(GetMenuItemCount(file_), 2);
  EXPECT_EQ(ItemText(1), "&1  My Documents\\tracks\\a");
  EXPECT_EQ(RecentFileSlots[0], song);
}

TEST_F(RecentFilesMenu, SpecialFoldersComeFromTheShell) {
  ReadSpecialFolders();
  EXPECT_NE(PersonalFolder[0], 0);
  char shown[RecentPathSize];
  std::string inside = std::string(PersonalFolder) + "\\tracks\\a";
  GetFolderDisplayName(inside.c_str(), shown, sizeof shown);
  EXPECT_STREQ(shown, "My Documents\\tracks\\a");
}

}  // namespace
