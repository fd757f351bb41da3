#include <gtest/gtest.h>

#include <string>

#include "base/file_io.h"
#include "tests/support/test_support.h"

namespace {

// The sharing rules of the open modes: a file being read may be read again, a file open for
// writing is held by its one handle.
TEST(FileIoSharing, WritersHoldTheFileAlone) {
  corvina_test::TempFolder folder;
  std::string path = folder.File("shared.dat");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "data"));

  FileHandle first = OpenFileHandle(path.c_str(), FileModeRead, 0);
  ASSERT_NE(first, InvalidFileHandle);
  FileHandle second = OpenFileHandle(path.c_str(), FileModeRead, 0);
  EXPECT_NE(second, InvalidFileHandle);
  EXPECT_EQ(OpenFileHandle(path.c_str(), FileModeWrite, 0), InvalidFileHandle);
  CloseFileHandle(second);
  CloseFileHandle(first);

  struct Case {
    int holder;
    int other;
  } cases[] = {
      {FileModeWrite, FileModeRead},
      {FileModeReadWrite, FileModeRead},
      {FileModeCreate, FileModeRead},
      {FileModeWrite, FileModeCreate},
  };
  for (const Case& c : cases) {
    FileHandle holder = OpenFileHandle(path.c_str(), c.holder, 0);
    ASSERT_NE(holder, InvalidFileHandle) << "mode " << c.holder;
    EXPECT_EQ(OpenFileHandle(path.c_str(), c.other, 0), InvalidFileHandle)
        << "mode " << c.other << " while mode " << c.holder << " holds it";
    CloseFileHandle(holder);
    FileHandle after = OpenFileHandle(path.c_str(), c.other, 0);
    EXPECT_NE(after, InvalidFileHandle);
    CloseFileHandle(after);
  }
}

}  // namespace
