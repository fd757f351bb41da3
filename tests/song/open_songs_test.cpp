#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/file_io.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "app/recent_files.h"
#include "base/settings_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"
#include "tests/song/open_songs_fixture.h"

namespace {

using open_songs_test::OpenSongsFixture;

class OpenSongs : public OpenSongsFixture {
 protected:
  static std::string Startup(const char* key) {
    char text[400];
    ReadSetting("Startup", key, "<none>", text, sizeof text, SettingsFilePath);
    return text;
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < OpenSongCount; ++i) names.push_back(Name(i));
    return names;
  }
  // A song file on disk whose content depends on seed, open as the current song.
  std::string SavedSong(const std::string& name, int seed) {
    std::string path = File(name);
    EXPECT_TRUE(AddOpenSong(path.c_str(), 0));
    ResetSongToDefaults(0);
    EditSong(seed);
    EXPECT_TRUE(SaveSongFile(path.c_str(), 0));
    EXPECT_EQ(OpenSongTable[CurrentSongIndex].modified, 0);
    return path;
  }
  std::vector<std::string> SavedSongs(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) paths.push_back(SavedSong("song" + std::to_string(i) + ".trk", i));
    return paths;
  }
};

TEST_F(OpenSongs, UntitledSongsAreNumberedAndTheCounterStartsAgain) {
  ASSERT_TRUE(AddOpenSong("", 0));
  EXPECT_EQ(Name(0), "Untitled Song");
  EditSong(1);  // a changed untitled song is not replaced by the next one
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Untitled Song", "Untitled Song (2)"}));
  ASSERT_TRUE(AddOpenSong("", 0));
  EXPECT_EQ(Name(2), "Untitled Song (3)");

  CloseSong(-2);
  CloseSong(-2);
  CloseSong(-2);
  // Closing the last song leaves a new untitled one, numbered from the start again.
  EXPECT_EQ(Names(), std::vector<std::string>{"Untitled Song"});
  EXPECT_EQ(CurrentSongIndex, 0);

  // An untitled song without changes that is the only one gives way to the next song.
  ASSERT_TRUE(AddOpenSong("c:\\songs\\a.trk", 0));
  EXPECT_EQ(Names(), std::vector<std::string>{"c:\\songs\\a.trk"});

  const struct {
    const char* name;
    bool untitled;
  } names[] = {{"untitled song (3)", true}, {"UNTITLED SONG", true}, {"Untitled So", false},
               {"My Untitled Song", false}, {"", false}};
  for (const auto& n : names) EXPECT_EQ(IsUntitledSong(n.name), n.untitled) << n.name;
}

TEST_F(OpenSongs, TheWindowMenuShowsPagesOfTwenty) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 22; ++i) {
    char p[40];
    std::snprintf(p, sizeof p, "c:\\s\\song%02d.trk", i);
    paths.push_back(p);
  }
  WindowMenuItem items[WindowMenuMostItems];

  // 21 songs: one page of 21 items and no page item.
  AddSongs({paths.begin(), paths.begin() + 21});
  ASSERT_EQ(WindowMenuFirst, 20);  // the page follows the song added last
  WindowMenuFirst = 0;
  ASSERT_EQ(PrepareWindowMenu(items), 21);
  EXPECT_STREQ(items[0].text, "&1 song01");
  EXPECT_STREQ(items[8].text, "&9 song09");
  EXPECT_STREQ(items[9].text, "10 song10");
  EXPECT_EQ(items[20].command, WindowMenuSongCommand + 20);
  EXPECT_TRUE(items[20].checked);  // the song added last is current
  EXPECT_FALSE(items[0].checked);

  // 22 songs: 20 items, a separator and the next page.
  AddSongs({paths[21]});
  ASSERT_EQ(WindowMenuFirst, 20);  // the page follows the new song
  WindowMenuFirst = 0;
  ASSERT_EQ(PrepareWindowMenu(items), 22);
  EXPECT_EQ(items[19].command, WindowMenuSongCommand + 19);
  EXPECT_EQ(items[20].command, 0);
  EXPECT_EQ(items[21].command, WindowMenuNextPageCommand);
  EXPECT_STREQ(items[21].text, "21 to 22 ...");

  // The second page: the page back, a separator, songs 21 and 22.
  WindowMenuFirst = 20;
  ASSERT_EQ(PrepareWindowMenu(items), 4);
  EXPECT_EQ(items[0].command, WindowMenuPreviousPageCommand);
  EXPECT_STREQ(items[0].text, "1 to 20 ...");
  EXPECT_EQ(items[1].command, 0);
  EXPECT_STREQ(items[2].text, "21 song21");
  EXPECT_EQ(items[3].command, WindowMenuSongCommand + 21);
  EXPECT_TRUE(items[3].checked);

  // A page beyond the last comes back to it.
  WindowMenuFirst = 60;
  EXPECT_EQ(PrepareWindowMenu(items), 4);
  EXPECT_EQ(WindowMenuFirst, 20);
}

TEST_F(OpenSongs, WindowMenuItemsTellSongsApart) {
  AddSongs({"c:\\a\\song.trk", "c:\\b\\SONG.trk", "c:\\mix\\final.tkl", "c:\\c\\other.trk"});
  OpenSongTable[3].modified = 1;
  ASSERT_TRUE(AddOpenSong("", 0));
  OpenSongTable[4].modified = 1;  // an untitled song never gets the mark
  WindowMenuItem items[WindowMenuMostItems];
  ASSERT_EQ(PrepareWindowMenu(items), 5);
  const char* const expected[] = {"&1 c:\\a\\song", "&2 c:\\b\\SONG", "&3 final [mix]",
                                  "&4 *other", "&5 Untitled Song"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(items[i].text, expected[i]) << i;
}

TEST_F(OpenSongs, SwitchingThroughTheSwapFileKeepsEveryEdit) {
  // A song saved on disk, then two untitled songs with changes of their own.
  std::string saved = SavedSong("saved.trk", 3);
  const std::string savedImage = Image();
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  EditSong(1);
  const std::string first = Image();
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  EditSong(2);
  std::string second = Image();
  ASSERT_NE(first, second);
  // The first untitled song went to its swap file when the next one was added.
  EXPECT_TRUE(FileExists(OpenSongTable[1].swapPath));

  ASSERT_TRUE(SwitchSong(1));
  EXPECT_EQ(Differs(Image(), first), std::string::npos);
  EXPECT_EQ(OpenSongTable[1].modified, 1);  // still unsaved
  ASSERT_TRUE(SwitchSong(0));
  EXPECT_EQ(Differs(Image(), savedImage), std::string::npos);  // an unchanged song comes from its file
  ASSERT_TRUE(SwitchSong(2));
  EXPECT_EQ(Differs(Image(), second), std::string::npos);

  // Later edits are kept as well, switch after switch.
  TrackRecord& more = MakeTrack(4, 1, "");
  more.MidiChannel = 9;
  UpdateLastUsedTrack();
  MarkSongModified();
  second = Image();
  ASSERT_TRUE(SwitchSong(1));
  ASSERT_TRUE(SwitchSong(2));
  EXPECT_EQ(Differs(Image(), second), std::string::npos);
  EXPECT_TRUE(ShownMessages.empty());

  // Closing a modified song deletes its swap file.
  std::string swap = OpenSongTable[1].swapPath;
  ASSERT_TRUE(SwitchSong(1));
  ASSERT_TRUE(SwapOutCurrentSong());
  CloseSong(-2);
  EXPECT_FALSE(FileExists(swap.c_str()));
  EXPECT_EQ(CurrentSongIndex, 1);  // the song that followed took its place
  EXPECT_EQ(Differs(Image(), second), std::string::npos);
  EXPECT_EQ(Name(0), saved);
}

TEST_F(OpenSongs, AFailedSwapFileWriteIsReportedAndTheSongStaysCurrent) {
  ASSERT_TRUE(AddOpenSong("", 0));
  EditSong(1);
  ASSERT_TRUE(AddOpenSong("", 0));  // the first song is in its swap file
  ResetSongToDefaults(0);
  EditSong(2);
  const std::string edits = Image();
  // The swap folder goes away: the current song cannot be put aside.
  std::snprintf(OpenSongTable[1].swapPath, sizeof OpenSongTable[1].swapPath, "%s",
                File("gone/window0001.dat").c_str());

  EXPECT_FALSE(SwitchSong(0));
  ASSERT_EQ(ShownMessages.size(), 1u);
  EXPECT_EQ(ShownMessages[0].title, "File Error");
  EXPECT_NE(ShownMessages[0].text.find("Untitled Song (2) stays the current song"),
            std::string::npos)
      << ShownMessages[0].text;
  EXPECT_EQ(CurrentSongIndex, 1);
  EXPECT_EQ(Differs(Image(), edits), std::string::npos);

  // Adding a song refuses too, so nothing is loaded over the changes.
  EXPECT_FALSE(AddOpenSong("c:\\songs\\next.trk", 0));
  EXPECT_EQ(OpenSongCount, 2);
  EXPECT_EQ(CurrentSongIndex, 1);
  EXPECT_EQ(ShownMessages.size(), 2u);
  EXPECT_EQ(Differs(Image(), edits), std::string::npos);

  // Once the song can be put aside again the switch goes through.
  std::snprintf(OpenSongTable[1].swapPath, sizeof OpenSongTable[1].swapPath, "%s",
                File("window0001.dat").c_str());
  ASSERT_TRUE(SwitchSong(0));
  ASSERT_TRUE(SwitchSong(1));
  EXPECT_EQ(Differs(Image(), edits), std::string::npos);
}

TEST_F(OpenSongs, ClosingPicksTheSongThatTakesItsPlace) {
  std::vector<std::string> paths = SavedSongs(4);
  const struct {
    int current;
    int next;
    int expected;  // index of the new current song among the remaining ones
  } cases[] = {
      {3, -2, 2},  // the last song: the one before it
      {1, -2, 1},  // in the middle: the one that followed
      {2, -1, 1},  // any other negative value: the one before
      {1, -1, 0},
      {0, -1, 0},
      {3, 0, 0},
  };
  for (const auto& c : cases) {
    FreeOpenSongTable();
    AddSongs(paths);
    ASSERT_TRUE(SwitchSong(c.current));
    std::vector<std::string> rest = paths;
    rest.erase(rest.begin() + c.current);
    CloseSong(c.next);
    EXPECT_EQ(Names(), rest) << c.current << " " << c.next;
    EXPECT_EQ(CurrentSongIndex, c.expected) << c.current << " " << c.next;
    EXPECT_EQ(Name(CurrentSongIndex), rest[c.expected]);
  }
  EXPECT_TRUE(ShownMessages.empty());
}

TEST_F(OpenSongs, ExitWritesTheListOfOpenSongs) {
  RestoreStartSetting = 1;
  std::string a = SavedSong("a.trk", 1);
  std::string b = SavedSong("b.trk", 2);
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  ASSERT_TRUE(SwitchSong(0));
  OpenSongTable[0].lengthSeconds = 75;
  OpenSongTable[1].lengthSeconds = 0;
  std::snprintf(PlaylistName, sizeof PlaylistName, "Live Set");

  ASSERT_TRUE(CloseAllSongs(1));
  EXPECT_EQ(OpenSongCount, 0);
  EXPECT_EQ(CurrentSongIndex, -1);
  EXPECT_EQ(Startup("OK"), "1");
  EXPECT_EQ(Startup("Playlist"), "Live Set");
  EXPECT_EQ(Startup("Entries"), "002");
  EXPECT_EQ(Startup("000"), "75,1," + a);  // the untitled song is not written
  EXPECT_EQ(Startup("001"), "0,0," + b);

  // Everything closed, swap files are numbered from 0 again.
  AddSongs({a});
  EXPECT_NE(std::string(OpenSongTable[0].swapPath).find("window0000.dat"), std::string::npos);
  // Without the preference the list is marked as not to be restored.
  RestoreStartSetting = 0;
  ASSERT_TRUE(CloseAllSongs(1));
  EXPECT_EQ(Startup("OK"), "0");
}

TEST_F(OpenSongs, ACancelledSavePromptKeepsEverySong) {
  ASSERT_TRUE(AddOpenSong("", 0));
  EditSong(1);
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  EditSong(2);
  const std::string current = Image();
  Answers = {AnswerNo, AnswerCancel};  // keep no changes of this one, then cancel at the other
  EXPECT_FALSE(CloseAllSongs(0));
  EXPECT_EQ(OpenSongCount, 2);
  ASSERT_EQ(ShownMessages.size(), 2u);
  EXPECT_NE(ShownMessages[1].text.find("Untitled Song has been modified"), std::string::npos);
  // Both songs and their changes are still there.
  ASSERT_TRUE(SwitchSong(1));
  EXPECT_EQ(Differs(Image(), current), std::string::npos);
  EXPECT_EQ(OpenSongTable[0].modified, 1);
  EXPECT_TRUE(FileExists(OpenSongTable[0].swapPath));
}

TEST_F(OpenSongs, StartUpRestoresTheSongsOfTheLastRun) {
  RestoreStartSetting = 1;
  std::string a = SavedSong("a.trk", 1);
  std::string b = SavedSong("b.trk", 2);
  const std::string bImage = Image();
  std::string gone = File("gone.trk");
  WriteSetting("Startup", "OK", "1", SettingsFilePath);
  WriteSetting("Startup", "Playlist", "Gig", SettingsFilePath);
  WriteSetting("Startup", "Entries", "005", SettingsFilePath);
  WriteSetting("Startup", "000", ("40,0," + a).c_str(), SettingsFilePath);
  WriteSetting("Startup", "001", ("0,0," + gone).c_str(), SettingsFilePath);  // skipped
  WriteSetting("Startup", "002", "", SettingsFilePath);                      // skipped
  WriteSetting("Startup", "003", ("12,1," + b).c_str(), SettingsFilePath);
  WriteSetting("Startup", "004", "not an entry", SettingsFilePath);          // skipped
  FreeOpenSongTable();

  // Start-up: a first untitled song, then the list.
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  RestoreOpenSongs();
  EXPECT_EQ(Names(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(CurrentSongIndex, 1);  // the song that was current
  EXPECT_EQ(Differs(Image(), bImage), std::string::npos);
  // The length comes from the file (the stored one only stands in for a file without one).
  EXPECT_EQ(OpenSongTable[0].lengthSeconds, ReadSongFileLength(a.c_str(), 40));
  EXPECT_EQ(std::string(PlaylistName), "Gig");
  EXPECT_EQ(Startup("OK"), "0");  // consumed
  EXPECT_TRUE(ShownMessages.empty());

  // The list is used once: the next start keeps its first untitled song.
  FreeOpenSongTable();
  ASSERT_TRUE(AddOpenSong("", 0));
  WriteSetting("MRU Files", "MRU1", a.c_str(), SettingsFilePath);
  RestoreOpenSongs();
  EXPECT_EQ(Names(), std::vector<std::string>{"Untitled Song"});
  EXPECT_EQ(CurrentSongIndex, 0);
}

TEST_F(OpenSongs, WithoutAListOrAnExampleTheFirstSongStays) {
  ASSERT_TRUE(AddOpenSong("", 0));
  RestoreOpenSongs();
  EXPECT_EQ(Names(), std::vector<std::string>{"Untitled Song"});
  EXPECT_EQ(CurrentSongIndex, 0);
}

TEST_F(OpenSongs, FindingAnOpenSongMakesItCurrentAndOffersToRevert) {
  std::string a = SavedSong("a.trk", 1);
  const std::string onDisk = Image();
  EditSong(4);  // unsaved changes
  const std::string changed = Image();
  ASSERT_TRUE(AddOpenSong("c:\\elsewhere\\b.trk", 0));

  EXPECT_FALSE(FindOpenSong("c:\\nowhere.trk"));
  EXPECT_FALSE(FindOpenSong("Untitled Song"));

  // Found ignoring case; Yes keeps the changes.
  std::string upper = a;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  Answers = {AnswerYes};
  EXPECT_TRUE(FindOpenSong(upper.c_str()));
  EXPECT_EQ(CurrentSongIndex, 0);
  ASSERT_EQ(ShownMessages.size(), 1u);
  const std::string question =
      "a has been modified but not saved, do you want to keep the changes you have made to this "
      "song?";
  const std::string& shown = ShownMessages[0].text;
  ASSERT_GE(shown.size(), question.size());
  EXPECT_EQ(shown.substr(shown.size() - question.size()), question);  // after the name part
  EXPECT_EQ(ShownMessages[0].title, "Warning");
  EXPECT_EQ(Differs(Image(), changed), std::string::npos);

  // No goes back to the file and throws the swap file away.
  std::string swap = OpenSongTable[0].swapPath;
  ASSERT_TRUE(SwapOutCurrentSong());
  Answers = {AnswerNo};
  EXPECT_TRUE(FindOpenSong(a.c_str()));
  EXPECT_EQ(OpenSongTable[0].modified, 0);
  EXPECT_FALSE(FileExists(swap.c_str()));
  EXPECT_EQ(Differs(Image(), onDisk), std::string::npos);
}

TEST_F(OpenSongs, BlankSongsNextPreviousAndMoving) {
  std::vector<std::string> paths = SavedSongs(3);
  EXPECT_FALSE(FindBlankSong());
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  ASSERT_TRUE(SwitchSong(1));
  EXPECT_TRUE(FindBlankSong());
  EXPECT_EQ(CurrentSongIndex, 3);
  EXPECT_TRUE(FindBlankSong());  // the current one is blank already
  EXPECT_EQ(CurrentSongIndex, 3);

  const struct {
    int forward;
    int expected;
  } steps[] = {{1, 0}, {1, 1}, {0, 0}, {0, 3}, {0, 2}};
  for (const auto& s : steps) {
    NextOrPreviousSong(s.forward);
    EXPECT_EQ(CurrentSongIndex, s.expected);
  }
  EXPECT_EQ(Name(2), paths[2]);

  MoveCurrentSong(1);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{paths[0], paths[1], "Untitled Song", paths[2]}));
  EXPECT_EQ(CurrentSongIndex, 3);
  MoveCurrentSong(1);  // nothing past the end
  EXPECT_EQ(CurrentSongIndex, 3);
  MoveCurrentSong(0);
  MoveCurrentSong(0);
  MoveCurrentSong(0);
  MoveCurrentSong(0);  // nothing before the start
  EXPECT_EQ(Names(),
            (std::vector<std::string>{paths[2], paths[0], paths[1], "Untitled Song"}));
  EXPECT_EQ(CurrentSongIndex, 0);
  EXPECT_TRUE(ShownMessages.empty());
}

TEST_F(OpenSongs, ARecentSongReopensByItsWholePath) {
  std::string a = SavedSong("a song.with.dots.trk", 5);
  const std::string image = Image();
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  RecentFileItem items[RecentFileCount];
  ASSERT_EQ(PrepareRecentFilesMenu(items), 1);
  ASSERT_EQ(std::string(RecentFileSlots[0]), a);

  // Already open: it becomes current.
  EXPECT_TRUE(OpenRecentSong(0));
  EXPECT_EQ(CurrentSongIndex, 0);
  EXPECT_EQ(Differs(Image(), image), std::string::npos);
  // Not open any more: added and loaded from the slot's path, ".trk" and all.
  FreeOpenSongTable();
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  EXPECT_TRUE(OpenRecentSong(0));
  EXPECT_EQ(Names(), std::vector<std::string>{a});
  EXPECT_EQ(Differs(Image(), image), std::string::npos);
  EXPECT_TRUE(ShownMessages.empty());
  EXPECT_FALSE(OpenRecentSong(5));  // an empty slot
  ClearRecentFilesMenu();
}

}  // namespace
