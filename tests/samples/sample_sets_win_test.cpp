#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "samples/sample_sets.h"
#include "tests/support/test_support.h"

namespace {

// The first letter from 'D' on that names no drive.
char MissingDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char c = 'D'; c <= 'Y'; ++c)
    if (!((drives >> (c - 'A')) & 1u)) return c;
  return 0;
}

TEST(SampleSetsWin, DrivesAreThoseWindowsReports) {
  EXPECT_TRUE(SampleDriveExists('C'));
  EXPECT_TRUE(SampleDriveExists('c'));
  const char missing = MissingDrive();
  ASSERT_NE(missing, 0);
  EXPECT_FALSE(SampleDriveExists(missing));
  EXPECT_FALSE(SampleDriveExists('1'));
}

// A file whose path names a drive that is gone is found on the drive that holds it now.
TEST(SampleSetsWin, AFileOnAnotherDriveIsFound) {
  corvina_test::TempFolder folder;
  const std::string file = folder.File("moved.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(file, "x"));
  ASSERT_TRUE(file.size() > 3 && file[1] == ':');
  const char missing = MissingDrive();
  ASSERT_NE(missing, 0);
  char path[256];
  std::snprintf(path, sizeof path, "%s", file.c_str());
  const char own = path[0];
  path[0] = missing;
  ASSERT_NE(LocateFileBesideSong(path), 0);
  EXPECT_EQ(path[0], own);
  EXPECT_EQ(std::string(path + 1), file.substr(1));
}

}  // namespace
