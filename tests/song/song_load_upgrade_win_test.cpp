#include <gtest/gtest.h>

#include <string>

#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using song_file_test::FileSong;

class SongLoadUpgradeWin : public song_file_test::SongFileTest {};

// Songs older than 210 kept their sample paths in whatever case they were typed; the loader
// takes the case the disk shows, when the file is there. From 210 the path is kept as stored.
TEST_F(SongLoadUpgradeWin, OldSamplePathsTakeTheCaseOnDisk) {
  corvina_test::TempFolder folder;
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("Kick.WAV"), "RIFF"));
  const std::string typed = folder.File("kick.wav");
  ASSERT_EQ(typed[1], ':');
  struct Case {
    int version;
    const char* file;
    std::string expected;
  } cases[] = {
      {209, "kick.wav", folder.File("Kick.WAV")},
      {210, "kick.wav", typed},
      {209, "missing.wav", folder.File("missing.wav")},
  };
  for (const Case& c : cases) {
    FileSong file;
    file.version = c.version;
    file.Add(0, 0, folder.File(c.file).c_str());
    ASSERT_TRUE(LoadSongBytes(file.Bytes())) << c.version << " " << c.file;
    EXPECT_EQ(std::string(Track(0).FileName), c.expected) << c.version << " " << c.file;
  }
}

}  // namespace
