#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "tests/song/song_file_disk_full_posix.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

class SongFileWritePosix : public song_file_test::SongFileTest {};

// The names in a folder other than "." and "..".
int CountFiles(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  closedir(dir);
  return count;
}

// A song file without write permission stands for a read-only one.
TEST_F(SongFileWritePosix, ReadOnlyFileIsKept) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "previous song"));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ExpectFailedSaveKeepsFile(path, "previous song");
  chmod(path.c_str(), 0644);
}

// A disk that fills up part-way through the song: the file-size limit makes the writes come up
// short as a full disk does. The save is reported and the previous song file stays whole.
TEST_F(SongFileWritePosix, FullDiskKeepsThePreviousFile) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "previous song"));
  BuildRichSong();  // several records: well over the limit below
  {
    song_file_test::DiskFullAfter full(4096);
    ASSERT_TRUE(full.ok());
    ExpectFailedSaveKeepsFile(path, "previous song");
  }
  EXPECT_EQ(CountFiles(folder.path()), 1) << "no temporary file is left";
}

}  // namespace
