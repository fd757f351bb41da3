// The folder list: "folderlist.dat" written and read back byte for byte, older lists, a moved
// installation, hostile counts and entries, favourites added and toggled, and the folder each
// kind remembers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "browser/folder_list.h"
#include "browser/folder_navigation.h"
#include "base/app_state.h"
#include "base/profile_store.h"
#include "plugins/host_platform.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::WriteWholeFile;

// A path written with "/" in the platform's separator.
std::string Native(std::string path) {
  // Where the separator is already "/", this writes the same character back, so paths pass through
  // unchanged.
  for (char& c : path)
    if (c == '/') c = PathSeparator;
  return path;
}

// Builds one fixed-size path field: the text, then zeros up to FolderPathSize. Text that fills the
// field leaves no terminator, and longer text is cut.
std::string Entry(const std::string& text) {
  std::string e(FolderPathSize, '\0');
  std::memcpy(e.data(), text.data(), std::min(text.size(), e.size()));
  return e;
}

// Written byte by byte, low byte first, so the expected file doesn't depend on the host's byte
// order: 501 is 0x01F5 and gives F5 01.
std::string Le16(uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }
std::string Le32(uint32_t v) {
  return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

// The magic takes 12 bytes, the version 2, the data folder 256 and the count 4, so the favourites
// begin at offset 274.
std::string Header(uint16_t version, const std::string& data, uint32_t count) {
  return std::string(FolderListMagic, sizeof FolderListMagic) + Le16(version) + Entry(data) + Le32(count);
}

// Gives each test its own temporary data folder and an empty in-memory profile store, since the
// list code works through globals that would otherwise carry over from one test to the next.
class FolderListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh list makes the data folder the current folder; the test's folder goes at the end.
    savedCurrent_ = fs::current_path();
    std::memcpy(savedProgram_, ProgramFolder, sizeof savedProgram_);
    // The trailing separator matters: data_ is a copy of this, and the tests append file and
    // folder names straight to it.
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s%c", root_.path().c_str(), PathSeparator);
    data_ = ProgramFolder;
    SetProfileStore(MemoryProfileStore());
    ClearMemoryProfileStore();
  }
  void TearDown() override {
    if (FolderListLoaded) {
      // Free the tables without leaving a file behind in a folder the test did not ask for.
      fs::remove(data_ + "setup.dat");
      // SaveFolderList is what frees the tables, but it may write the list as well. A file that
      // was there before stays; one that appears through this call is removed.
      const bool had = fs::exists(ListPath());
      SaveFolderList();
      if (!had) fs::remove(ListPath());
    }
    ClearMemoryProfileStore();
    SetProfileStore(nullptr);
    std::memcpy(ProgramFolder, savedProgram_, sizeof savedProgram_);
    std::error_code ignored;
    // Runs before root_ is destroyed, so the temporary folder is no longer the current one by
    // then. The error code keeps a failure here from throwing out of the teardown.
    fs::current_path(savedCurrent_, ignored);
  }
  std::string ListPath() const { return data_ + "folderlist.dat"; }
  // Creates the folder with its parents and returns it with a closing separator, the form in which
  // the list keeps its entries, so results can be compared directly.
  std::string Folder(const std::string& name) {
    fs::create_directories(data_ + Native(name));
    return data_ + Native(name) + PathSeparator;
  }
  // Call it between LoadFolderList and SaveFolderList, as saving leaves FavouriteFolders null.
  std::vector<std::string> Favourites() const {
    std::vector<std::string> out;
    for (int i = 0; i < FavouriteCount; ++i) out.emplace_back(FavouriteFolders[i]);
    return out;
  }
  // The buffer starts as "x", so a lookup that writes nothing can be told from one that answers
  // with an empty path.
  std::string LastFolder(int kind) const {
    char out[FolderPathSize] = "x";
    GetFolderForKind(kind, out, sizeof out);
    return out;
  }

  TempFolder root_;
  std::string data_;
  char savedProgram_[sizeof ProgramFolder];
  fs::path savedCurrent_;
};

TEST_F(FolderListTest, ANewListHasTheDefaultFoldersThatExistAndSurvivesARestartByteForByte) {
  const std::string tools = Folder("Track Tools");
  const std::string examples = Folder("Examples");
  const std::string samples = Folder("Samples");  // no "Audio Effects": it is dropped
  // With "setup.dat" in the data folder the program counts as installed; without it SaveFolderList
  // would write no list to compare.
  ASSERT_TRUE(WriteWholeFile(data_ + "setup.dat", "1"));
  LoadFolderList();
  EXPECT_EQ(Favourites(), (std::vector<std::string>{data_, tools, examples, samples}));
  // Every kind starts in the data folder.
  for (int k = 0; k < FolderKindCount; ++k) EXPECT_EQ(LastFolder(k), data_);

  const std::string songs = Folder("Songs");
  // Given a whole file name, the list keeps just the folder part, so kind 1 should hold the
  // "Songs" folder.
  RememberFolderForKind(1, (songs + "tune.trk").c_str());
  RememberFolderForKind(15, "nofolder.fxp");  // no folder part: unchanged
  const std::string mine = Folder("Mine");
  // Passed without a closing separator on purpose; the stored entry is expected to have one.
  AddFavouriteFolder((data_ + "Mine").c_str());
  SaveFolderList();
  EXPECT_EQ(FolderListLoaded, 0);
  EXPECT_EQ(FavouriteFolders, nullptr);

  const std::string bytes = ReadWholeFile(ListPath());
  // Five favourites and sixteen last folders follow the header: 274 + 1280 + 4096 = 5650 bytes.
  ASSERT_EQ(bytes.size(), size_t(FolderListHeaderSize + 5 * 256 + 16 * 256));
  EXPECT_EQ(bytes.substr(0, 12), std::string(FolderListMagic, 12));
  EXPECT_EQ(bytes.substr(12, 2), Le16(501));
  EXPECT_EQ(bytes.substr(14, 256), Entry(data_));
  EXPECT_EQ(bytes.substr(270, 4), Le32(5));
  // The fifth favourite, at offset 1298, is the one added last: AddFavouriteFolder appends.
  EXPECT_EQ(bytes.substr(274 + 4 * 256, 256), Entry(mine));
  // The last folders start at 274 + 1280 = 1554, one entry per kind, so kind 1 is at 1810.
  EXPECT_EQ(bytes.substr(274 + 5 * 256 + 256, 256), Entry(songs));

  LoadFolderList();
  EXPECT_EQ(Favourites(), (std::vector<std::string>{data_, tools, examples, samples, mine}));
  EXPECT_EQ(LastFolder(1), songs);
  EXPECT_EQ(LastFolder(15), data_);
}

// Same load and save as above but with no "setup.dat" in the data folder, which is what keeps the
// file from being written.
TEST_F(FolderListTest, NothingIsWrittenForAProgramThatIsNotInstalled) {
  LoadFolderList();
  SaveFolderList();
  EXPECT_FALSE(fs::exists(ListPath()));
}

TEST_F(FolderListTest, AHeaderlessListGivesItsFavouritesAndThePathsOfTheSettingsFile) {
  const std::string a = Folder("A"), b = Folder("B");
  // The oldest form is a bare 32-bit count and its entries, under another file name, with neither
  // data folder nor last folders.
  ASSERT_TRUE(WriteWholeFile(data_ + "folders.dat", Le32(2) + Entry(a) + Entry(b)));
  WriteProfileText(SettingsFilePath, "Paths", "trk", a.c_str());
  WriteProfileText(SettingsFilePath, "Paths", "fxp", b.c_str());
  LoadFolderList();
  EXPECT_EQ(Favourites(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(LastFolder(1), a);
  EXPECT_EQ(LastFolder(15), b);
  // Kind 0 was given no path in the settings, so it falls back to the data folder.
  EXPECT_EQ(LastFolder(0), data_);
}

TEST_F(FolderListTest, AListOfVersion500TakesItsLastFoldersFromTheSettingsFile) {
  const std::string a = Folder("A");
  // The entry after the favourite lies where version 501 keeps its last folders. In version 500 it
  // must not be taken for one; kind 4 comes from the "mid" setting instead.
  ASSERT_TRUE(WriteWholeFile(ListPath(), Header(500, data_, 1) + Entry(a) + Entry(data_ + Native("ignored/"))));
  WriteProfileText(SettingsFilePath, "Paths", "mid", a.c_str());
  LoadFolderList();
  EXPECT_EQ(Favourites(), (std::vector<std::string>{a}));
  EXPECT_EQ(LastFolder(4), a);
}

TEST_F(FolderListTest, AMovedInstallationTakesItsFoldersAlong) {
  // The folder has to exist under the new data folder, because a favourite that is missing on disk
  // is dropped even after its path has been moved.
  const std::string a = Folder("Samples");
  std::string file = Header(501, Native("/old/place/"), 2) + Entry(Native("/old/place/Samples/")) +
                     Entry(Native("/elsewhere/"));
  // A full table of last folders is written, empty but for kind 3, so the move is checked there as
  // well as among the favourites.
  for (int k = 0; k < FolderKindCount; ++k) file += Entry(k == 3 ? Native("/old/place/Samples/") : "");
  ASSERT_TRUE(WriteWholeFile(ListPath(), file));
  LoadFolderList();
  // "/elsewhere/" does not exist and is dropped; the old data folder's entries move.
  EXPECT_EQ(Favourites(), (std::vector<std::string>{a}));
  EXPECT_EQ(LastFolder(3), a);
}

TEST_F(FolderListTest, HostileCountsAndEntriesAreBoundedByTheFileAndTerminated) {
  const std::string a = Folder("A");
  struct Case {
    const char* name;
    std::string bytes;
    // How many favourites should survive from the file; 0 means the defaults take over.
    size_t favourites;
  };
  // Exactly as long as an entry, so no zero byte ends it and a plain string read would run on into
  // the next field.
  const std::string unterminated(FolderPathSize, 'x');
  const std::string unterminatedFolder(FolderPathSize, 'y');
  // The header promises more than the file holds in several ways. 0x7fffffff entries are announced
  // with one present, 0xffffffff is -1 as a signed count, and a cut at 272 leaves two of the four
  // count bytes.
  const std::vector<Case> cases = {
      {"count far beyond the file", Header(501, data_, 0x7fffffff) + Entry(a), 1},
      {"negative count", Header(501, data_, 0xffffffffu) + Entry(a), 0},
      {"truncated in the count", Header(501, data_, 0).substr(0, 272), 0},
      {"only the magic", std::string(FolderListMagic, 12), 0},
      {"unterminated entries", Header(501, unterminated, 2) + unterminatedFolder + Entry(a) + unterminated, 1},
      {"empty file", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteWholeFile(ListPath(), c.bytes));
    LoadFolderList();
    // With no favourite left the defaults come: only the data folder exists besides "A".
    if (c.favourites == 0)
      EXPECT_EQ(Favourites(), (std::vector<std::string>{data_}));
    else
      EXPECT_EQ(Favourites(), (std::vector<std::string>{a}));
    // Reads the table itself, where an entry filled to its last byte without a terminator would
    // give a length of FolderPathSize or more.
    for (int k = 0; k < FolderKindCount; ++k)
      EXPECT_LT(std::strlen(LastFolders[k]), size_t(FolderPathSize));
    // Frees the tables so that the next case loads its own file afresh.
    SaveFolderList();
  }
}

// The rule works one way: a folder is refused when it equals a favourite or contains one, but may
// be added when it lies inside one.
TEST_F(FolderListTest, AFavouriteIsAddedOnceAndNotWhenItHoldsOne) {
  LoadFolderList();
  ASSERT_EQ(Favourites(), (std::vector<std::string>{data_}));
  const std::string inner = Folder("Outer/Inner");
  AddFavouriteFolder(inner.c_str());
  EXPECT_EQ(FavouriteCount, 2);  // the data folder holds it but it holds no favourite
  AddFavouriteFolder((data_ + "Outer").c_str());  // holds "Inner": nothing
  AddFavouriteFolder((data_ + Native("OUTER/INNER")).c_str());  // the same, by another case: nothing
  EXPECT_EQ(Favourites(), (std::vector<std::string>{data_, inner}));
}

TEST_F(FolderListTest, TheFavouritesButtonAddsFirstAndRemovesTheSelectedOne) {
  LoadFolderList();
  const std::string here = Folder("Here");
  const std::string typed = data_ + "Here";  // without its separator
  EXPECT_EQ(FindFavourite(here.c_str()), -1);
  // An index of -1 means no favourite is selected, so the folder is added. It goes to the front of
  // the list, unlike with AddFavouriteFolder.
  EXPECT_TRUE(ToggleFavourite(typed.c_str(), -1));
  EXPECT_EQ(Favourites(), (std::vector<std::string>{here, data_}));
  EXPECT_EQ(FindFavourite(here.c_str()), 0);
  // With a selected index the same call removes that entry.
  EXPECT_TRUE(ToggleFavourite(here.c_str(), FindFavourite(here.c_str())));
  EXPECT_EQ(Favourites(), (std::vector<std::string>{data_}));
  EXPECT_FALSE(ToggleFavourite("", -1));
}

// Valid kinds run from 0 to 15, so 16 and -1 are the nearest values outside. The lookup returns 0
// and leaves the caller's buffer as it was.
TEST_F(FolderListTest, AKindOutOfRangeLeavesTheAnswerUntouched) {
  LoadFolderList();
  char out[FolderPathSize] = "kept";
  EXPECT_EQ(GetFolderForKind(16, out, sizeof out), 0);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(GetFolderForKind(-1, out, sizeof out), 0);
  EXPECT_STREQ(out, "kept");
  // Must not store anything; kind 0 is then read to see that it still answers with the data
  // folder.
  RememberFolderForKind(16, "/x/y.wav");
  EXPECT_EQ(GetFolderForKind(0, out, sizeof out), 1);
  EXPECT_EQ(out, data_);
}

}  // namespace
