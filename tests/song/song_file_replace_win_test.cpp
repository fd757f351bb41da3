/*
 * Checks on Windows that a safe replace refuses a read-only destination and keeps its old bytes,
 * then replaces the same file once it is writable.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/safe_replace.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::WriteWholeFile;
using song_file_test::SaveBytesSafely;

TEST(SafeReplaceWin, ReadOnlyAttributeKeepsTheFile) {
  TempFolder folder;
  std::string path = folder.File("song.trk");
  ASSERT_TRUE(WriteWholeFile(path, "old song"));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(SaveBytesSafely(path, "new song"));
  EXPECT_EQ(ReadWholeFile(path), "old song");
  // Setting NORMAL drops the read-only bit; the identical retry then shows that the attribute
  // alone caused the refusal.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(SaveBytesSafely(path, "new song"));
  EXPECT_EQ(ReadWholeFile(path), "new song");
}

}  // namespace
