// Auditioning a song file in place of the current song: the audition comes in as an open song of
// its own and goes again, the remembered song current once more, also when it cannot be loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "base/settings_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Checks that auditioning a song file adds it as an extra open song and that ending the audition,
// or failing to load the file, leaves the earlier song current. AuditionSongFile with a path
// starts an audition and with an empty path ends it. The tests save real song files into a
// temporary folder, switch to song 0 and compare the open song table before and after. Messages
// are collected in this list instead of being shown.
std::vector<std::string> g_shown;

// Swaps in an in-memory settings registry, a temporary program folder and an empty song table.
// What it replaces is saved in SetUp and put back in TearDown, because these are globals.
class SongAudition : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearMemorySettingsRegistry();
    SetMemorySettingsRegistryAvailable(true);
    SetSettingsRegistry(MemorySettingsRegistry());
    ResetSettingsRegistryKey();
    std::memcpy(savedFolder, ProgramFolder, sizeof ProgramFolder);
    const std::string marker = folder.File("x");
    // Dropping the final "x" from the marker's path leaves the folder itself with its trailing
    // separator.
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", marker.substr(0, marker.size() - 1).c_str());
    savedWindows = SongWindowsMode;
    SongWindowsMode = 1;
    // Starts from an empty table, so the first song a test adds has index 0.
    FreeOpenSongTable();
    g_shown.clear();
    SetMessageAnswerHook([](const char* text, const char*, unsigned) {
      // A null text is stored as an empty string, since std::string cannot be built from a null
      // pointer.
      g_shown.push_back(text ? text : "");
      return static_cast<int>(AnswerOk);
    });
  }
  void TearDown() override {
    SongFileAudition = 0;
    AuditionReturnSong = -1;
    SetMessageAnswerHook(nullptr);
    FreeOpenSongTable();
    SongWindowsMode = savedWindows;
    std::memcpy(ProgramFolder, savedFolder, sizeof ProgramFolder);
    SetSettingsRegistry(nullptr);
    SongFixture::TearDown();
  }
  // The length is bounded by the field's size, so a path that fills it without a terminator is not
  // read past its end.
  static std::string Path(int i) {
    return std::string(OpenSongTable[i].songPath, strnlen(OpenSongTable[i].songPath, sizeof OpenSongTable[i].songPath));
  }
  corvina_test::TempFolder folder;
  char savedFolder[260] = {};
  int savedWindows = 0;
};

TEST_F(SongAudition, ASongThatCannotBeLoadedLeavesTheRememberedSongCurrent) {
  const std::string mine = folder.File("mine.trk");
  const std::string other = folder.File("other.trk");
  ASSERT_TRUE(AddOpenSong(mine.c_str(), 0));
  ASSERT_TRUE(SaveSongFile(mine.c_str(), 1));
  ASSERT_TRUE(AddOpenSong(other.c_str(), 0));
  ASSERT_TRUE(SaveSongFile(other.c_str(), 1));
  // Adding the second song made it current; going back to 0 makes the remembered song differ from
  // the last one in the table, so a wrong return would show.
  ASSERT_TRUE(SwitchSong(0));
  ASSERT_EQ(CurrentSongIndex, 0);
  AuditionSongFile(folder.File("missing.trk").c_str());
  EXPECT_FALSE(g_shown.empty());  // the loader said why
  EXPECT_EQ(SongFileAudition, 0);
  ASSERT_EQ(OpenSongCount, 2);
  EXPECT_EQ(CurrentSongIndex, 0);
  EXPECT_EQ(Path(0), mine);
  EXPECT_EQ(Path(1), other);
}

TEST_F(SongAudition, AnAuditionReturnsToTheSongBeforeIt) {
  const std::string first = folder.File("first.trk");
  const std::string second = folder.File("second.trk");
  const std::string heard = folder.File("heard.trk");
  ASSERT_TRUE(AddOpenSong(first.c_str(), 0));
  ASSERT_TRUE(SaveSongFile(first.c_str(), 1));
  // Writes the current song under a third name without adding it to the table, so the audition has
  // a loadable file that is not open yet.
  ASSERT_TRUE(SaveSongFile(heard.c_str(), 1));
  ASSERT_TRUE(AddOpenSong(second.c_str(), 0));
  ASSERT_TRUE(SaveSongFile(second.c_str(), 1));
  ASSERT_TRUE(SwitchSong(0));
  // An empty path without an audition does nothing.
  AuditionSongFile("");
  EXPECT_EQ(OpenSongCount, 2);
  // The audited file comes in after the others as the current song.
  AuditionReturnSong = -1;
  SongFileAudition = 0;
  AuditionSongFile(heard.c_str());
  ASSERT_EQ(SongFileAudition, 1);
  ASSERT_EQ(OpenSongCount, 3);
  EXPECT_EQ(Path(CurrentSongIndex), heard);
  EXPECT_EQ(AuditionReturnSong, 0);
  // Ending the audition removes the third entry and returns to the index held in
  // AuditionReturnSong, 0, with both other songs still in their places.
  AuditionSongFile("");
  EXPECT_EQ(SongFileAudition, 0);
  ASSERT_EQ(OpenSongCount, 2);
  EXPECT_EQ(CurrentSongIndex, 0);
  EXPECT_EQ(Path(0), first);
  EXPECT_EQ(Path(1), second);
}

}  // namespace
