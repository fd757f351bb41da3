// Folder trees removed for the uninstall: the whole tree goes, what lies beside it stays, and a
// folder that was not there is not left behind either.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "browser/folder_list.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvina_test::TempFolder;
using corvina_test::WriteWholeFile;

TEST(FolderTree, TheTreeGoesAndWhatLiesBesideItStays) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    TempFolder root;
    const std::string tree = root.File("General Midi");
    fs::create_directories(fs::path(tree) / "Piano" / "Deep");
    ASSERT_TRUE(WriteWholeFile((fs::path(tree) / "Piano" / "Deep" / "a.mdf").string(), "x"));
    ASSERT_TRUE(WriteWholeFile((fs::path(tree) / "b.def").string(), "y"));
    ASSERT_TRUE(WriteWholeFile(root.File("midi.cfg"), "z"));
    fs::create_directories(root.File("General Midi Extra"));
    // With and without a closing separator.
    DeleteFolderTree(mode == 0 ? tree.c_str() : (tree + "\\").c_str(), mode);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(root.File("midi.cfg")));
    EXPECT_TRUE(fs::is_directory(root.File("General Midi Extra")));
  }
}

TEST(FolderTree, AFolderThatWasNotThereStaysAbsent) {
  TempFolder root;
  const std::string missing = root.File("Demo Song");
  DeleteFolderTree(missing.c_str(), 1);
  EXPECT_FALSE(fs::exists(missing));
  DeleteFolderTree(nullptr, 1);
  DeleteFolderTree("", 1);
  EXPECT_TRUE(fs::is_directory(root.path()));
}

}  // namespace
