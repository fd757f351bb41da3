#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "base/safe_replace.h"
#include "tests/song/song_file_disk_full_posix.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::WriteWholeFile;
using song_file_test::SaveBytesSafely;

// A file without write permission is the read-only file of Windows: it is not replaced, even for
// the superuser, and nothing is left beside it.
TEST(SafeReplacePosix, ReadOnlyFileIsKept) {
  TempFolder folder;
  std::string path = folder.File("song.trk");
  ASSERT_TRUE(WriteWholeFile(path, "old song"));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(SaveBytesSafely(path, "new song"));
  EXPECT_EQ(ReadWholeFile(path), "old song");
  chmod(path.c_str(), 0644);
}

// A full disk: the file-size limit makes the writes fail part-way as a full disk would.
TEST(SafeReplacePosix, FullDiskKeepsThePreviousFile) {
  TempFolder folder;
  std::string path = folder.File("song.trk");
  ASSERT_TRUE(WriteWholeFile(path, "old song"));
  {
    song_file_test::DiskFullAfter full(4096);
    ASSERT_TRUE(full.ok());
    EXPECT_FALSE(SaveBytesSafely(path, std::string(100000, 'x')));
  }
  EXPECT_EQ(ReadWholeFile(path), "old song");
}

// A name the file system cannot hold fails before anything is written.
TEST(SafeReplacePosix, OverlongNameFails) {
  TempFolder folder;
  std::string path = folder.File(std::string(300, 'n') + ".trk");
  EXPECT_FALSE(SaveBytesSafely(path, "song"));
}

}  // namespace
