#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "base/profile_store.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "base/settings_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "tests/song/open_songs_fixture.h"

namespace {

using open_songs_test::OpenSongsFixture;

// Open songs with the real registry (a key of this test's own) and a real menu bar whose fifth
// menu is the Window menu.
class OpenSongsWin : public OpenSongsFixture {
 protected:
  void SetUp() override {
    OpenSongsFixture::SetUp();
    key_ = "Software\\corvina-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::snprintf(SettingsRegistryKey, sizeof SettingsRegistryKey, "%s", key_.c_str());
    SetSettingsRegistry(nullptr);
    DeleteSettingsTree();
    bar_ = CreateMenu();
    const char* const titles[] = {"&File", "&Edit", "&Settings", "&Utilities", "&Window", "&Help"};
    for (const char* t : titles) {
      HMENU sub = CreatePopupMenu();
      if (sub == nullptr) continue;
      AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), t);
    }
    window_ = GetSubMenu(bar_, 4);
    AppendMenuA(window_, MF_STRING, 999, "left over");
    MainMenuHandle = bar_;
  }
  void TearDown() override {
    MainMenuHandle = nullptr;
    DestroyMenu(bar_);
    DeleteSettingsTree();
    OpenSongsFixture::TearDown();
  }
  std::string Text(int position) {
    char text[300] = "";
    GetMenuStringA(window_, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
  }
  // A song file on disk, open as the current song and saved.
  std::string Saved(const std::string& path, int seed) {
    EXPECT_TRUE(AddOpenSong(path.c_str(), 0));
    ResetSongToDefaults(0);
    EditSong(seed);
    EXPECT_TRUE(SaveSongFile(path.c_str(), 0));
    return path;
  }

  std::string key_;
  HMENU bar_ = nullptr;
  HMENU window_ = nullptr;
};

TEST_F(OpenSongsWin, TheWindowMenuIsRefilledWithThePage) {
  for (int i = 1; i <= 22; ++i) {
    char p[40];
    std::snprintf(p, sizeof p, "c:\\s\\song%02d.trk", i);
    ASSERT_TRUE(AddOpenSong(p, 0));
  }
  WindowMenuFirst = 0;
  CurrentSongIndex = 3;
  BuildWindowMenu();
  ASSERT_EQ(GetMenuItemCount(window_), 22);
  EXPECT_EQ(Text(0), "&1 song01");
  EXPECT_EQ(GetMenuItemID(window_, 0), 40326u);
  EXPECT_EQ(GetMenuState(window_, 3, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(window_, 2, MF_BYPOSITION) & MF_CHECKED, 0u);
  EXPECT_NE(GetMenuState(window_, 20, MF_BYPOSITION) & MF_SEPARATOR, 0u);
  EXPECT_EQ(Text(21), "21 to 22 ...");
  EXPECT_EQ(GetMenuItemID(window_, 21), 41347u);

  // The page command moves on by 20: the page back, a separator and the last two songs.
  WindowMenuFirst += 20;
  BuildWindowMenu();
  ASSERT_EQ(GetMenuItemCount(window_), 4);
  EXPECT_EQ(Text(0), "1 to 20 ...");
  EXPECT_EQ(GetMenuItemID(window_, 0), 41348u);
  EXPECT_EQ(Text(3), "22 song22");
  EXPECT_EQ(GetMenuItemID(window_, 3), 40326u + 21);

  // With song windows off the menu is left alone.
  SongWindowsMode = 0;
  WindowMenuFirst = 0;
  BuildWindowMenu();
  EXPECT_EQ(GetMenuItemCount(window_), 4);
}

TEST_F(OpenSongsWin, TheListOfOpenSongsGoesThroughTheRegistry) {
  RestoreStartSetting = 1;
  std::string a = Saved(File("first.trk"), 1);
  std::string b = Saved(File("second.trk"), 2);
  const std::string bImage = Image();
  ASSERT_TRUE(SwitchSong(0));
  EditSong(7);  // an unsaved change is asked about at exit and, answered No, dropped
  ASSERT_TRUE(CloseAllSongs(1));
  ASSERT_EQ(ShownMessages.size(), 1u);

  // The values sit in the program's key, sub-key "Startup".
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (key_ + "\\Startup").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[400] = "";
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "001", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  std::string entry = text;
  ASSERT_GT(entry.size(), b.size());
  EXPECT_EQ(entry.substr(entry.size() - b.size() - 3), ",0," + b);

  // The next start reopens both and shows the one that was current.
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  ASSERT_TRUE(SwitchSong(0));
  RestoreOpenSongs();
  ASSERT_EQ(OpenSongCount, 2);
  EXPECT_EQ(Name(0), a);
  EXPECT_EQ(Name(1), b);
  EXPECT_EQ(CurrentSongIndex, 0);
  ASSERT_TRUE(SwitchSong(1));
  EXPECT_EQ(Differs(Image(), bImage), std::string::npos);
  EXPECT_EQ(GetMenuItemCount(window_), 2);
}

TEST_F(OpenSongsWin, AFirstRunOpensTheExampleSong) {
  // A program folder written in capitals: the example song is shown with tidied capitals.
  std::string folder = ProgramFolder;
  for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder.c_str());
  ASSERT_TRUE(CreateDirectoryA((folder + "Examples").c_str(), nullptr));
  std::string example = Saved(folder + "Examples\\Example Song.trk", 4);
  const std::string image = Image();
  FreeOpenSongTable();
  WriteSetting("MRU Files", "MRU1", "", SettingsFilePath);  // the save made it a recent file

  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  RestoreOpenSongs();
  ASSERT_EQ(OpenSongCount, 1);
  std::string shown = Name(0);
  EXPECT_NE(shown, example);
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, shown.c_str(), -1, example.c_str(),
                           -1),
            CSTR_EQUAL);
  ASSERT_GT(shown.size(), 25u);
  EXPECT_EQ(shown.substr(shown.size() - 25), "Examples\\Example Song.trk");
  // In the folder part every letter after a character other than a letter is a capital, every
  // other letter small.
  for (size_t i = 0; i + 25 < shown.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(shown[i]);
    if (!std::isalpha(c)) continue;
    bool first = i == 0 || !std::isalpha(static_cast<unsigned char>(shown[i - 1]));
    EXPECT_EQ(std::isupper(c) != 0, first) << shown << " at " << i;
  }
  EXPECT_EQ(Differs(Image(), image), std::string::npos);

  // A recent file means the program has been used: no example song then.
  FreeOpenSongTable();
  WriteSetting("MRU Files", "MRU1", example.c_str(), SettingsFilePath);
  ASSERT_TRUE(AddOpenSong("", 0));
  RestoreOpenSongs();
  EXPECT_EQ(Name(0), "Untitled Song");
}

// The program's own menu bar, built from its resource: its Window menu, empty there, gets the songs.
TEST_F(OpenSongsWin, TheProgramsMenuBarGetsTheSongs) {
  WriteProfileText(SettingsFilePath, "Audio", "SongWindows", "1");
  HMENU bar = static_cast<HMENU>(BuildMenuBar());
  ASSERT_NE(bar, nullptr);
  MainMenuHandle = bar;
  ASSERT_TRUE(AddOpenSong("c:\\s\\one.trk", 0));
  ASSERT_TRUE(AddOpenSong("c:\\s\\two.trk", 0));
  HMENU window = GetSubMenu(bar, 4);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(GetMenuItemCount(window), 2);
  char text[64] = "";
  GetMenuStringA(window, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&2 two");
  EXPECT_NE(GetMenuState(window, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
  MainMenuHandle = bar_;
  DestroyMenu(bar);
}

}  // namespace
