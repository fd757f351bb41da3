#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/song_file.h"
#include "tests/core/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

class SongFileWritePosix : public song_file_test::SongFileTest {};

// A read-only song file stays as it was; the failure is reported and the song stays modified.
TEST_F(SongFileWritePosix, ReadOnlyFileIsKept) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "previous song"));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  SetSongPath(path.c_str());
  open_[0].modified = 1;
  EXPECT_FALSE(SaveSongCommand(1));
  EXPECT_EQ(open_[0].modified, 1);
  EXPECT_EQ(corvina_test::ReadWholeFile(path), "previous song");
  ASSERT_EQ(song_file_test::Messages.size(), 1u);
  EXPECT_EQ(song_file_test::Messages[0].title, "File Error");
  chmod(path.c_str(), 0644);
}

}  // namespace
