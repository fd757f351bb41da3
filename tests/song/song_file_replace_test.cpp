#include <gtest/gtest.h>

#include <string>

#include "base/safe_replace.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::WriteWholeFile;
using song_file_test::SaveBytesSafely;

// The destination holds either the old bytes or the new ones, never a mixture, and no temporary
// file is left in the folder either way.
TEST(SafeReplace, ReplacesOnlyWhenCommitted) {
  TempFolder folder;
  std::string path = folder.File("song.trk");
  ASSERT_TRUE(WriteWholeFile(path, "old song"));

  EXPECT_FALSE(SaveBytesSafely(path, "half a new", false));
  EXPECT_EQ(ReadWholeFile(path), "old song");

  EXPECT_TRUE(SaveBytesSafely(path, "the new song", true));
  EXPECT_EQ(ReadWholeFile(path), "the new song");

  std::string fresh = folder.File("fresh.trk");
  EXPECT_TRUE(SaveBytesSafely(fresh, "first", true));
  EXPECT_EQ(ReadWholeFile(fresh), "first");

  SafeFileWrite probe;
  ASSERT_TRUE(BeginSafeFileWrite(&probe, path.c_str()));
  std::string temp = probe.tempPath;
  EXPECT_EQ(temp.rfind(folder.path(), 0), 0u) << "the temporary lies beside the destination";
  AbandonSafeFileWrite(&probe);
  EXPECT_FALSE(FileExists(temp.c_str()));
}

// A write that came up short fails the commit and keeps the old file.
TEST(SafeReplace, ShortWriteKeepsThePreviousFile) {
  TempFolder folder;
  std::string path = folder.File("song.trk");
  ASSERT_TRUE(WriteWholeFile(path, "old song"));
  SafeFileWrite w;
  ASSERT_TRUE(BeginSafeFileWrite(&w, path.c_str()));
  std::string temp = w.tempPath;
  SafeWriteBytes(&w, "new", 3);
  CloseFileHandle(w.handle);  // the disk goes away under the writer
  w.handle = InvalidFileHandle;
  EXPECT_FALSE(SafeWriteBytes(&w, "more", 4));
  EXPECT_FALSE(CommitSafeFileWrite(&w));
  EXPECT_EQ(ReadWholeFile(path), "old song");
}

TEST(SafeReplace, MissingFolderOrNameFailsAtOnce) {
  TempFolder folder;
  SafeFileWrite w;
  std::string gone = folder.File("gone") + "/song.trk";
  EXPECT_FALSE(BeginSafeFileWrite(&w, gone.c_str()));
  EXPECT_FALSE(CommitSafeFileWrite(&w));
  EXPECT_FALSE(BeginSafeFileWrite(&w, ""));
  std::string huge(SafeWritePathSize + 10, 'a');
  EXPECT_FALSE(BeginSafeFileWrite(&w, huge.c_str()));
}

}  // namespace
