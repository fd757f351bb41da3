#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "song/song_load.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using song_file_test::Messages;
using song_file_test::ModelState;

class SongLoadPosix : public song_file_test::SongFileTest {};

// A file of 3 GB, far larger than any song (sparse, so it takes no disk), is refused as too
// large for memory before its length reaches an allocation, and the song in memory stays.
TEST_F(SongLoadPosix, HugeFileIsRefusedBeforeItIsRead) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("Song.trk");
  std::string head = song_file_test::FileSong().Bytes();
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(3) << 30), 0);
  close(fd);
  MakeTrack(0, 1, "");
  std::string before = ModelState();
  EXPECT_FALSE(LoadSongFile(path.c_str(), 0, 0, 0));
  ASSERT_EQ(Messages.size(), 1u);
  const std::string text = "Song.trk (Not enough memory)";
  EXPECT_EQ(Messages[0].text.substr(Messages[0].text.size() - text.size()), text);
  EXPECT_EQ(Messages[0].text.rfind("Can't load ", 0), 0u);
  EXPECT_EQ(Messages[0].title, "Load Song File");
  EXPECT_EQ(ModelState(), before);
}

}  // namespace
