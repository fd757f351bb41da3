// Open songs for tests: an empty table, swap files in a folder of the test's own, the settings
// store in memory and the program's messages answered from a script and kept.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "song/open_songs.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace open_songs_test {

struct Shown {
  std::string text;
  std::string title;
};

class OpenSongsFixture : public corvina_test::SongFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Gives the current song notes, step events, grid cells and a tempo change that depend on
  // seed, and marks it modified.
  static void EditSong(int seed);
  // The writer's image of the song in memory, with the track table as a load leaves it.
  static std::string Image();
  // Where two images first differ, std::string::npos when they are the same.
  static size_t Differs(const std::string& a, const std::string& b);
  // The name (path) of open song i.
  static std::string Name(int i);
  // A native path in the test's folder.
  std::string File(const std::string& name) const { return folder_.File(name); }
  // Adds open songs named by paths (nothing is loaded).
  static void AddSongs(const std::vector<std::string>& paths);

  // Answers for the coming messages, in order; once they run out every message gets No (or OK).
  static std::deque<int> Answers;
  static std::vector<Shown> ShownMessages;

  corvina_test::TempFolder folder_;
  char savedProgramFolder_[260] = {};
  int savedSongWindows_ = 0;
};

}  // namespace open_songs_test
