#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/core/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

class SongFileWritePosix : public song_file_test::SongFileTest {};

// A song file without write permission stands for a read-only one.
TEST_F(SongFileWritePosix, ReadOnlyFileIsKept) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "previous song"));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ExpectSaveKeepsReadOnlyFile(path, "previous song");
  chmod(path.c_str(), 0644);
}

}  // namespace
