// The browser's folder navigation: "Left" and "Right" among sibling folders and drives with
// their wrap-around, the folders they skip, and the combo box's display form and shortening.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "browser/folder_navigation.h"
#include "base/app_state.h"
#include "plugins/host_platform.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvina_test::TempFolder;

// The names are given unsorted. Ignoring case their order is Bass, drums, keys, Vocals, and the
// answer is an index into the array as passed, not into that order.
TEST(FolderNavigation, NeighbourNamesWrapAroundIgnoringCase) {
  const char* names[] = {"drums", "Bass", "keys", "Vocals"};
  struct Case {
    const char* current;
    bool next;
    const char* expected;
  };
  // A current name need not be in the list: "zzz" sorts after the last, so going right wraps to
  // "Bass", and "aaa" sorts before the first, so going left wraps to "Vocals".
  const Case cases[] = {
      {"bass", true, "drums"},  {"drums", true, "keys"},  {"Vocals", true, "Bass"},
      {"Bass", false, "Vocals"}, {"keys", false, "drums"}, {"zzz", true, "Bass"},
      {"aaa", false, "Vocals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + (c.next ? " right" : " left"));
    const int i = ChooseNeighbourName(names, 4, c.current, c.next);
    ASSERT_GE(i, 0);
    EXPECT_STREQ(names[i], c.expected);
  }
  // With no names there is nothing to choose, which is reported as -1.
  EXPECT_EQ(ChooseNeighbourName(names, 0, "x", true), -1);
}

TEST(FolderNavigation, DrivesStepAmongThoseThatExistAndWrap) {
  // Bit n stands for the nth drive letter counted from A = 0, and the results are such numbers
  // too: 2 is C, 25 is Z.
  const uint32_t cde = (1u << 2) | (1u << 3) | (1u << 4) | (1u << 25) | 1u;  // A, C, D, E, Z
  EXPECT_EQ(ChooseNeighbourDrive(cde, 2, true), 3);
  EXPECT_EQ(ChooseNeighbourDrive(cde, 4, true), 25);
  EXPECT_EQ(ChooseNeighbourDrive(cde, 25, true), 2);   // Z wraps to C; A is never taken
  EXPECT_EQ(ChooseNeighbourDrive(cde, 2, false), 25);  // and back
  // A single drive is its own neighbour; -1 is kept for a mask without drives.
  EXPECT_EQ(ChooseNeighbourDrive(1u << 2, 2, true), 2);
  EXPECT_EQ(ChooseNeighbourDrive(0, 2, true), -1);
}

TEST(FolderNavigation, SiblingFoldersSkipHiddenDottedAndThePluginFolderOfTheProgram) {
  TempFolder root;
  for (const char* name : {"Beta", "alpha", ".cache", "Gamma", "VstPlugins"})
    fs::create_directories(fs::path(root.path()) / name);
  // A plain file among the siblings, which must not be offered as a folder.
  corvina_test::WriteWholeFile(root.File("zeta.wav"), "not a folder");
  const std::string sep(1, PathSeparator);
  const std::string parent = root.path() + sep;
  char saved[sizeof ProgramFolder];
  std::memcpy(saved, ProgramFolder, sizeof saved);
  // The parent becomes the program folder, which is the condition for leaving out "VstPlugins".
  // The siblings that remain are alpha, Beta and Gamma.
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", parent.c_str());

  char out[FolderPathSize];
  // The folder may be passed with or without its closing separator, as the next call shows; the
  // result has one either way.
  ASSERT_TRUE(NeighbourFolderOf((parent + "Beta" + sep).c_str(), true, "", out, sizeof out));
  EXPECT_EQ(std::string(out), parent + "Gamma" + sep);
  // The last wraps to the first: "VstPlugins" of the program folder and ".cache" are skipped.
  ASSERT_TRUE(NeighbourFolderOf((parent + "Gamma").c_str(), true, "", out, sizeof out));
  EXPECT_EQ(std::string(out), parent + "alpha" + sep);
  ASSERT_TRUE(NeighbourFolderOf((parent + "alpha" + sep).c_str(), false, "", out, sizeof out));
  EXPECT_EQ(std::string(out), parent + "Gamma" + sep);
  // The desktop folder has no neighbours.
  EXPECT_FALSE(NeighbourFolderOf((parent + "Beta" + sep).c_str(), true, (parent + "Beta").c_str(), out, sizeof out));

  // Outside the program folder its plug-in folder is a folder like any other.
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "/nowhere/");
  // The same step that wrapped to "alpha" before now stops at "VstPlugins", since the parent is no
  // longer the program folder.
  ASSERT_TRUE(NeighbourFolderOf((parent + "Gamma" + sep).c_str(), true, "", out, sizeof out));
  EXPECT_EQ(std::string(out), parent + "VstPlugins" + sep);
  std::memcpy(ProgramFolder, saved, sizeof saved);

  // A folder alone among its siblings goes nowhere.
  TempFolder lonely;
  fs::create_directories(fs::path(lonely.path()) / "only");
  // Unlike a lone drive, which gives itself, a lone folder makes the call fail.
  EXPECT_FALSE(NeighbourFolderOf((lonely.path() + sep + "only" + sep).c_str(), true, "", out, sizeof out));
}

// Counts one unit per character, so the widths below are plain string lengths and don't depend on
// a font.
int CharWidth(void*, const char* text) { return static_cast<int>(std::strlen(text)); }

TEST(FolderNavigation, LongPathsAreShortenedFromTheFrontAtSeparators) {
  char text[FolderPathSize] = "C:\\Music\\Projects\\Summer\\Drums";
  ShortenPathForWidth(text, sizeof text, 20, CharWidth, nullptr);
  // The 30 characters are cut to 17. Keeping "Projects" as well would take 26, over the limit of
  // 20, so the cut falls at the next separator; the drive stays in front of the dots.
  EXPECT_STREQ(text, "C:..\\Summer\\Drums");
  char fits[FolderPathSize] = "C:\\Music";
  ShortenPathForWidth(fits, sizeof fits, 20, CharWidth, nullptr);
  EXPECT_STREQ(fits, "C:\\Music");
  // No separator left after the first character: as short as it gets.
  char lone[FolderPathSize] = "\\AVeryLongFolderName";
  ShortenPathForWidth(lone, sizeof lone, 5, CharWidth, nullptr);
  // The result can exceed the limit and even the input: 22 characters from 20, with 5 allowed.
  // Callers can't count on the text fitting.
  EXPECT_STREQ(lone, "..\\AVeryLongFolderName");
}

// Under the desktop the desktop's own path is removed, while under the data folder just its
// parent's is, so "Corvina" stays visible. The closing separator goes, except on a drive root,
// where it is part of the name.
TEST(FolderNavigation, FavouritesReadRelativeToTheDesktopAndTheDataFolder) {
  struct Case {
    const char* favourite;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Users\\me\\Desktop\\Loops\\", "Loops"},
      {"C:\\Prog\\Corvina\\Samples\\", "Corvina\\Samples"},
      {"C:\\Prog\\Corvina\\", "Corvina"},
      {"D:\\", "D:\\"},
      {"E:\\Other\\", "E:\\Other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.favourite);
    char out[FolderPathSize];
    FavouriteDisplayName(c.favourite, "C:\\Users\\me\\Desktop", "C:\\Prog\\Corvina\\", out, sizeof out);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(FolderNavigation, FolderPartsAndDriveRoots) {
  char out[FolderPathSize];
  // The folder part keeps its closing separator; a bare file name gives an empty string.
  FolderPartOf("C:\\a\\b.wav", out, sizeof out);
  EXPECT_STREQ(out, "C:\\a\\");
  FolderPartOf("b.wav", out, sizeof out);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(IsDriveRoot("c:\\"));
  EXPECT_FALSE(IsDriveRoot("c:\\x"));
  EXPECT_FALSE(IsDriveRoot("c:"));
  char path[FolderPathSize] = "C:\\OLD\\Samples\\";
  // The prefix is matched without regard to case and replaced in place.
  EXPECT_TRUE(ReplaceFolderPrefix(path, sizeof path, "c:\\old\\", "D:\\New\\"));
  EXPECT_STREQ(path, "D:\\New\\Samples\\");
  // The path now begins with "D:\New\", so the old prefix no longer matches and the call reports
  // that nothing was replaced.
  EXPECT_FALSE(ReplaceFolderPrefix(path, sizeof path, "c:\\old\\", "D:\\"));
}

}  // namespace
