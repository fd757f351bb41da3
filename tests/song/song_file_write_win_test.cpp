#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "song/song_file.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

class SongFileWriteWin : public song_file_test::SongFileTest {};

// The read-only attribute keeps the file; once it is writable again the same save succeeds.
TEST_F(SongFileWriteWin, ReadOnlyFileIsKept) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "previous song"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  ExpectFailedSaveKeepsFile(path, "previous song");
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(SaveSongCommand(1));
  EXPECT_EQ(open_[0].modified, 0);
}

}  // namespace
