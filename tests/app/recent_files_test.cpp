/*
 * Checks the recent-file list from storage to menu: the order of its entries, the menu items made
 * from them and the display names of folders. A test puts a path into the one fake open song, lets
 * UpdateRecentFiles move it to the top, then reads the entries back or has PrepareRecentFilesMenu
 * fill the items and RecentFileSlots. The open-song table, the slots and the folder buffers are
 * globals, so the fixture sets them up before each test and restores or empties them afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "song/open_songs.h"
#include "app/recent_files.h"
#include "base/settings_store.h"
#include "tests/base/settings_fixture.h"

namespace {

using corvina_test::SettingsFixture;

class RecentFilesTest : public SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // The shell's folders are read once per process: they are read here first (a test that read
    // them with the folders cleared would leave them empty for good), each test starts without
    // them, and they are given back, so that a later test still sees what the shell said.
    ReadSpecialFolders();
    std::memcpy(kept_[0], CommonDocumentsFolder, RecentPathSize);
    std::memcpy(kept_[1], PersonalFolder, RecentPathSize);
    std::memcpy(kept_[2], NethoodFolder, RecentPathSize);
    // With the first byte zero each folder is an empty string, so paths show unchanged until a
    // test fills a folder in.
    CommonDocumentsFolder[0] = PersonalFolder[0] = NethoodFolder[0] = 0;
    std::memset(&song_, 0, sizeof song_);
    // A table of one song at index 0 makes song_ the current song whose path UpdateRecentFiles
    // reads.
    OpenSongTable = &song_;
    OpenSongCount = 1;
    CurrentSongIndex = 0;
  }
  void TearDown() override {
    // The table points into the fixture, so it must be let go before song_ is destroyed with it.
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    ClearRecentFilesMenu();
    std::memcpy(CommonDocumentsFolder, kept_[0], RecentPathSize);
    std::memcpy(PersonalFolder, kept_[1], RecentPathSize);
    std::memcpy(NethoodFolder, kept_[2], RecentPathSize);
    SettingsFixture::TearDown();
  }
  // Loads or saves a song under path: it becomes the current song and goes to the top.
  void Touch(const std::string& path) {
    std::snprintf(song_.songPath, sizeof song_.songPath, "%s", path.c_str());
    UpdateRecentFiles();
  }
  // Counts from 0, while the stored names count from 1: Entry(0) reads MRU1.
  static std::string Entry(int n) {
    char text[RecentPathSize];
    GetRecentFile(n, text, sizeof text);
    return text;
  }
  static std::string List() {
    std::string all;
    // Empty entries still add their separator, so a list with one path ends in seven bars.
    for (int n = 0; n < RecentFileCount; ++n) all += (n ? "|" : "") + Entry(n);
    return all;
  }
  OpenSong song_;
  char kept_[3][RecentPathSize];
};

TEST_F(RecentFilesTest, ThePathGoesToTheTopAndTheListKeepsEight) {
  for (char c = 'a'; c <= 'h'; ++c) Touch(std::string("c:\\s\\") + c + ".trk");
  EXPECT_EQ(List(), "c:\\s\\h.trk|c:\\s\\g.trk|c:\\s\\f.trk|c:\\s\\e.trk|c:\\s\\d.trk|"
                    "c:\\s\\c.trk|c:\\s\\b.trk|c:\\s\\a.trk");
  // Entry 5 (d) opened again: it moves to the top, entries 1 to 4 move down, 6 to 8 stay.
  Touch("C:\\S\\D.TRK");
  // Paths are matched without regard to case, and the spelling used last is the one kept.
  EXPECT_EQ(List(), "C:\\S\\D.TRK|c:\\s\\h.trk|c:\\s\\g.trk|c:\\s\\f.trk|c:\\s\\e.trk|"
                    "c:\\s\\c.trk|c:\\s\\b.trk|c:\\s\\a.trk");
  // The first entry again changes nothing.
  Touch("c:\\s\\d.trk");
  EXPECT_EQ(Entry(1), "c:\\s\\h.trk");
  // A new path pushes the eighth out.
  Touch("c:\\s\\new.trk");
  // The entry d.trk is in lower case here: opening the top entry again kept its place but took
  // over the new spelling.
  EXPECT_EQ(List(), "c:\\s\\new.trk|c:\\s\\d.trk|c:\\s\\h.trk|c:\\s\\g.trk|c:\\s\\f.trk|"
                    "c:\\s\\e.trk|c:\\s\\c.trk|c:\\s\\b.trk");
}

TEST_F(RecentFilesTest, NothingChangesWithoutASongPath) {
  Touch("c:\\s\\a.trk");
  // A name without a folder is no file to reopen, so it is not recorded.
  Touch("Untitled Song (2)");
  // Without a current song the update must leave the list as it is.
  CurrentSongIndex = -1;
  UpdateRecentFiles();
  EXPECT_EQ(List(), "c:\\s\\a.trk|||||||");
}

TEST_F(RecentFilesTest, LongPathsAreKeptWhole) {
  // Starts at 3 characters and adds 19 a round, so it stops at 231; the two paths are then 245 and
  // 246 long.
  std::string deep = "c:\\";
  while (deep.size() < 230) deep += "a long folder name\\";
  std::string first = deep + "first song.trk";
  std::string second = deep + "second song.trk";
  ASSERT_GT(first.size(), 159u);
  Touch(first);
  Touch(second);
  EXPECT_EQ(Entry(0), second);
  EXPECT_EQ(Entry(1), first);  // moved down whole
  RecentFileItem items[RecentFileCount];
  ASSERT_EQ(PrepareRecentFilesMenu(items), 2);
  EXPECT_EQ(RecentFileSlots[1], first);
}

TEST_F(RecentFilesTest, MenuItemsShowTheNameAndTheSlotKeepsThePath) {
  Touch("c:\\songs\\b.tkl");
  Touch("c:\\songs\\a.trk");
  Touch("c:\\songs\\noext");
  RecentFileItem items[RecentFileCount];
  ASSERT_EQ(PrepareRecentFilesMenu(items), 3);
  // Command ids run up from 103 with the position, so the second item is 104.
  EXPECT_EQ(items[0].command, 103);
  EXPECT_STREQ(items[0].text, "&1  c:\\songs\\noext");
  EXPECT_EQ(items[1].command, 104);
  EXPECT_STREQ(items[1].text, "&2  c:\\songs\\a");
  EXPECT_STREQ(RecentFileSlots[1], "c:\\songs\\a.trk");
  EXPECT_STREQ(items[2].text, "&3  c:\\songs\\b");
  EXPECT_STREQ(RecentFileSlots[2], "c:\\songs\\b.tkl");  // a mix file reopens as itself
  ClearRecentFilesMenu();
  EXPECT_STREQ(RecentFileSlots[0], "");
}

TEST_F(RecentFilesTest, TheMenuStopsAtTheFirstEmptyEntry) {
  // MRU2 is left unset: the gap ends the menu after one item, and MRU3 never reaches its slot.
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "c:\\one.trk", SettingsFilePath));
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU3", "c:\\three.trk", SettingsFilePath));
  RecentFileItem items[RecentFileCount];
  EXPECT_EQ(PrepareRecentFilesMenu(items), 1);
  EXPECT_STREQ(RecentFileSlots[2], "");
}

TEST_F(RecentFilesTest, WithoutTheRegistryTheListComesFromTheIniFile) {
  SetIni("MRU Files", "MRU1", "c:\\ini\\song.trk");
  SetMemorySettingsRegistryAvailable(false);
  EXPECT_EQ(Entry(0), "c:\\ini\\song.trk");
  // Saving falls back to the ini file as well, so the entry read from there moves down to MRU2.
  Touch("c:\\new.trk");
  EXPECT_EQ(Ini("MRU Files", "MRU1"), "c:\\new.trk");
  EXPECT_EQ(Ini("MRU Files", "MRU2"), "c:\\ini\\song.trk");
}

TEST_F(RecentFilesTest, SpecialFoldersGetTheirDisplayNames) {
  std::snprintf(CommonDocumentsFolder, RecentPathSize, "C:\\Users\\Public\\Documents");
  // This folder ends in a backslash and the other two do not; both forms must match.
  std::snprintf(PersonalFolder, RecentPathSize, "C:\\Users\\ann\\Documents\\");
  std::snprintf(NethoodFolder, RecentPathSize, "C:\\Users\\ann\\Network");
  // A subfolder starting with "My " stands for itself, or as "Shared" in the common folder; others
  // get the folder's display name in front. Case is ignored, and a match must end at a separator,
  // so Documents2 is not inside Documents.
  struct Case {
    const char* path;
    const char* shown;
  } cases[] = {
      {"c:\\users\\public\\documents\\My Music\\x", "Shared Music\\x"},
      {"C:\\Users\\Public\\Documents\\songs\\y", "Shared Documents\\songs\\y"},
      {"C:\\Users\\ann\\Documents\\my music\\z", "my music\\z"},
      {"C:\\Users\\ann\\Documents\\tracks\\z", "My Documents\\tracks\\z"},
      {"C:\\Users\\ann\\Network\\server\\a", "Network\\server\\a"},
      {"C:\\Users\\ann\\Documents2\\a", "C:\\Users\\ann\\Documents2\\a"},  // not inside
      {"d:\\music\\a", "d:\\music\\a"},
  };
  for (const Case& c : cases) {
    char out[RecentPathSize];
    GetFolderDisplayName(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.shown) << c.path;
  }
  Touch("C:\\Users\\ann\\Documents\\My Songs\\a.trk");
  RecentFileItem items[RecentFileCount];
  ASSERT_EQ(PrepareRecentFilesMenu(items), 1);
  EXPECT_STREQ(items[0].text, "&1  My Songs\\a");
  EXPECT_STREQ(RecentFileSlots[0], "C:\\Users\\ann\\Documents\\My Songs\\a.trk");
}

}  // namespace
