// The loader's part in the shell: a song opened goes into the shell's recent documents; a song
// switch (the open song loaded again from its swap file) and an audition leave them alone.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "song/open_songs.h"
#include "song/song_load.h"
#include "engine/bar_engine.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using song_file_test::FileSong;

class SongLoadWin : public song_file_test::SongFileTest {
 protected:
  // The shell's links in its recent-documents folder whose names begin with the text.
  static int RecentLinksNamed(const std::string& start) {
    char recent[MAX_PATH];
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_RECENT, nullptr, 0, recent))) return -1;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(recent) + "\\" + start + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int n = 0;
    do {
      ++n;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return n;
  }
};

TEST_F(SongLoadWin, AnOpenedSongGoesIntoTheShellsRecentDocuments) {
  corvina_test::TempFolder folder;
  const std::string name = "Recent " + std::to_string(GetCurrentProcessId());
  struct Case {
    const char* what;
    int16_t switching, audition;
    bool listed;
  } cases[] = {
      {"a song switch", 1, 0, false},
      {"an audition", 0, 1, false},
      {"an opened song", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = name + " " + std::to_string(c.switching) + std::to_string(c.audition);
    const std::string path = folder.File(file + ".trk");
    FileSong song;
    song.Add(0, 0, "C:\\a.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(path, song.Bytes()));
    SetSongPath(path.c_str());
    SongSwitchRunning = c.switching;
    AuditionState = c.audition;
    const bool loaded = LoadSongFile(path.c_str(), 0, 0, 0);
    SongSwitchRunning = 0;
    AuditionState = 0;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(RecentLinksNamed(file) > 0, c.listed);
  }
}

}  // namespace
