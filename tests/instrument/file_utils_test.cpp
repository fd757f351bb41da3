/*
 * Checks the path, folder listing, text stream and file copy helpers by what they leave in the
 * caller's buffers and on disk. Tests that need files create them in a TempFolder, call the
 * helper, then compare the text or bytes that result. Many buffers start with a marker word, so an
 * answer that was written as empty can be told from one that was not written. The copy tests also
 * install a prompt that stands in for the user, which must be removed again once a test is over.
 */
#include "instrument/file_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "instrument/user_prompt.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::TempFolder;

// The marker survives in the returned string when the routine leaves its output alone, which the
// tables below rely on as an expected result.
std::string Folder(const char* path) {
  char out[kPathTextSize] = "untouched";
  PathFolder(path, out);
  return out;
}
std::string FileName(const char* path) {
  char out[kPathTextSize] = "untouched";
  PathFileName(path, out);
  return out;
}
std::string Extension(const char* path) {
  char out[kPathTextSize] = "untouched";
  PathExtension(path, out);
  return out;
}

TEST(PathRoutines, SplitPaths) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // The cut falls at the last separator of either kind. With no separator the folder is the whole
  // text and the name buffer is not written, so "a.fxp" expects "a.fxp" and "untouched". With a
  // trailing separator the name is written as empty instead. A null path clears folder and
  // extension but leaves the name buffer alone.
  const Case cases[] = {
      {"C:\\presets\\a.fxp", "C:\\presets", "a.fxp", "fxp"},
      {"C:/presets/sub\\b.FXB", "C:/presets/sub", "b.FXB", "FXB"},
      {"a.fxp", "a.fxp", "untouched", "fxp"},
      {"folder/", "folder", "", ""},
      {"/x", "", "x", ""},
      {"noext", "noext", "untouched", ""},
      {"", "", "untouched", ""},
      {nullptr, "", "untouched", ""},
  };
  for (const Case& c : cases) {
    // A null path needs a printable label, because the failure message streams it.
    const char* shown = c.path ? c.path : "(null)";
    EXPECT_EQ(Folder(c.path), c.folder) << shown;
    EXPECT_EQ(FileName(c.path), c.name) << shown;
    EXPECT_EQ(Extension(c.path), c.extension) << shown;
  }
  // Over-long paths are cut to the path size, never written past it.
  const std::string longPath(600, 'a');
  // The 600 letters have to exceed the buffer for the cut to show; if kPathTextSize rises above
  // 601 this expectation fails and the text must grow too.
  EXPECT_EQ(Folder(longPath.c_str()).size(), kPathTextSize - 1);
}

TEST(PathRoutines, ExtensionsMatchIgnoringCase) {
  struct Case {
    const char* extension;
    const char* name;
    bool match;
  };
  // The extension is compared with the end of the name and no dot is required, so "afxp" matches
  // "fxp". A name shorter than the extension, such as "xp", does not match, and neither does a
  // null on either side.
  const Case cases[] = {
      {"fxp", "a.fxp", true},   {"fxp", "A.FXP", true},  {"FXP", "a.fxp", true},
      {"fxp", "afxp", true},    {"fxp", "xp", false},    {"fxp", "a.fxb", false},
      {"ds3", "kit.ds3", true}, {"fxp", nullptr, false}, {nullptr, "a.fxp", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameHasExtension(c.extension, c.name), c.match)
        << (c.extension ? c.extension : "(null)") << " " << (c.name ? c.name : "(null)");
  }
}

TEST(PathRoutines, AppendAndMakeAbsolute) {
  char path[kPathTextSize] = "C:/presets";
  // The join supplies the separator itself. A null part changes nothing, and an empty path stays
  // empty rather than becoming "/a.fxp".
  AppendPathPart(path, "a.fxp");
  EXPECT_STREQ(path, "C:/presets/a.fxp");
  AppendPathPart(path, nullptr);
  EXPECT_STREQ(path, "C:/presets/a.fxp");
  char empty[kPathTextSize] = "";
  AppendPathPart(empty, "a.fxp");
  EXPECT_STREQ(empty, "");
  // A join that would not fit leaves the path as it was.
  std::string nearlyFull(kPathTextSize - 3, 'p');
  char full[kPathTextSize];
  std::strcpy(full, nearlyFull.c_str());
  // The path holds kPathTextSize - 3 characters. A separator, three letters and the terminator
  // would need kPathTextSize + 2, so the join is dropped whole instead of being cut.
  AppendPathPart(full, "abc");
  EXPECT_EQ(std::string(full), nearlyFull);

  char current[kPathTextSize];
  GetCurrentFolder(current);
  ASSERT_NE(current[0], '\0');
  // Only a bare name gets the current folder in front. A path that already contains a separator,
  // like "sub/x.fxp" below, stays relative.
  char bare[kPathTextSize] = "x.fxp";
  MakeAbsolutePath(bare);
  EXPECT_EQ(std::string(bare), std::string(current) + "/x.fxp");
  char relative[kPathTextSize] = "sub/x.fxp";
  MakeAbsolutePath(relative);
  EXPECT_STREQ(relative, "sub/x.fxp");
}

// A folder of preset-like files, a non-matching file, a folder with a matching name.
class PresetFolder : public ::testing::Test {
 protected:
  // The files are created out of name order, so a listing in creation order would not pass for a
  // sorted one. The content is a single byte because these tests look at names alone.
  void SetUp() override {
    for (const char* name : {"b.fxp", "A.fxp", "c.FXP", "d.ds3", "e.txt"}) {
      ASSERT_TRUE(corvina_test::WriteWholeFile(temp_.File(name), "x"));
    }
    std::filesystem::create_directory(temp_.File("f.fxp"));
  }
  std::string Joined(const char* name) const { return temp_.path() + "/" + name; }
  // Returns an empty string when there is no sibling. The check inside ties the two answers
  // together: true must come with a path, and false must clear the buffer, since the marker left
  // in place would count as a path.
  std::string Sibling(bool forward, const std::string& path, const char* e1 = "fxp",
                      const char* e2 = nullptr) {
    char out[kPathTextSize] = "untouched";
    const bool found = FindSiblingFile(forward, path.c_str(), out, e1, e2, nullptr);
    EXPECT_EQ(found, out[0] != '\0');
    return out;
  }
  TempFolder temp_;
};

TEST_F(PresetFolder, ListsAndSortsMatchingFiles) {
  // The listing gets no capacity argument, so the array must hold kMaxFolderFiles cells whatever
  // the folder contains.
  std::vector<FileNameCell> cells(kMaxFolderFiles);
  int32_t count = -1;
  ListFolderFiles(temp_.path().c_str(), cells.data(), &count, "fxp", nullptr, nullptr);
  // Three and not four: the directory f.fxp matches by name but is not a file.
  ASSERT_EQ(count, 3);
  // Listing order is left open, so names are compared by position only after sorting.
  SortFileNames(cells.data(), count);
  EXPECT_STREQ(cells[0].name, "A.fxp");
  EXPECT_STREQ(cells[1].name, "b.fxp");
  EXPECT_STREQ(cells[2].name, "c.FXP");

  // An empty extension matches nothing. The count of 2 is e.txt and d.ds3; if "" matched every
  // name, the other files would be counted as well.
  ListFolderFiles(temp_.path().c_str(), cells.data(), &count, "txt", "", "ds3");
  EXPECT_EQ(count, 2);
  ListFolderFiles((temp_.path() + "/missing").c_str(), cells.data(), &count, "fxp", nullptr,
                  nullptr);
  // A folder that does not exist sets the count to 0 instead of leaving the 2 from the call
  // before.
  EXPECT_EQ(count, 0);
}

TEST_F(PresetFolder, NamesTooLongForACellAreLeftOut) {
  // The name is 74 characters long, more than a cell takes. It is skipped rather than shortened,
  // because a shortened name would point at no real file; the count stays at the three files from
  // SetUp.
  const std::string longName = std::string(70, 'z') + ".fxp";
  ASSERT_TRUE(corvina_test::WriteWholeFile(temp_.File(longName), "x"));
  std::vector<FileNameCell> cells(kMaxFolderFiles);
  int32_t count = 0;
  ListFolderFiles(temp_.path().c_str(), cells.data(), &count, "fxp", nullptr, nullptr);
  EXPECT_EQ(count, 3);
  for (int32_t k = 0; k < count; ++k) EXPECT_LT(std::strlen(cells[k].name), 64u);
}

TEST_F(PresetFolder, SiblingsInNameOrder) {
  // The order without regard to case is A.fxp, b.fxp, c.FXP. The answer is a full path, made of
  // the folder of the given path and the neighbour's name.
  EXPECT_EQ(Sibling(true, Joined("A.fxp")), Joined("b.fxp"));
  EXPECT_EQ(Sibling(true, Joined("b.fxp")), Joined("c.FXP"));
  EXPECT_EQ(Sibling(false, Joined("c.FXP")), Joined("b.fxp"));
  EXPECT_EQ(Sibling(false, Joined("b.fxp")), Joined("A.fxp"));
  // Case does not matter when comparing the current name.
  EXPECT_EQ(Sibling(true, Joined("B.FXP")), Joined("c.FXP"));
  // C.fxp counts as equal to c.FXP, so the step back passes that file and lands on b.fxp.
  EXPECT_EQ(Sibling(false, Joined("C.fxp")), Joined("b.fxp"));
  // Past either end there is nothing.
  EXPECT_EQ(Sibling(true, Joined("c.FXP")), "");
  EXPECT_EQ(Sibling(false, Joined("A.fxp")), "");
  // A name between two files steps to its neighbours; one beyond all has no predecessor.
  EXPECT_EQ(Sibling(true, Joined("bb.fxp")), Joined("c.FXP"));
  EXPECT_EQ(Sibling(false, Joined("bb.fxp")), Joined("b.fxp"));
  EXPECT_EQ(Sibling(false, Joined("zz.fxp")), "");
  // Other extensions and the missing cases.
  EXPECT_EQ(Sibling(true, Joined("c.FXP"), "fxp", "ds3"), Joined("d.ds3"));
  // With all three extensions null no file matches, so there is no sibling even though b.fxp
  // follows.
  EXPECT_EQ(Sibling(true, Joined("A.fxp"), nullptr), "");
  EXPECT_EQ(Sibling(true, ""), "");
}

TEST_F(PresetFolder, FirstPresetFile) {
  char out[kPathTextSize] = "untouched";
  ASSERT_TRUE(FirstPresetFile(temp_.path().c_str(), out));
  EXPECT_EQ(std::string(out), Joined("A.fxp"));

  TempFolder empty;
  // The marker is put back so that the empty text expected below must come from the failing call,
  // not from an earlier state of the buffer.
  std::strcpy(out, "untouched");
  EXPECT_FALSE(FirstPresetFile(empty.path().c_str(), out));
  EXPECT_STREQ(out, "");
}

TEST_F(PresetFolder, WalkOfTheCurrentFolder) {
  char saved[kPathTextSize];
  // The current folder belongs to the whole process, so it is saved here and restored as soon as
  // the walk ends, before the comparison.
  GetCurrentFolder(saved);
  ASSERT_TRUE(SetCurrentFolder(temp_.path().c_str()));
  std::vector<std::string> names;
  FoundFile found;
  // The walk ends at -1, from either call. Each call takes the extensions again, so both must be
  // given the same ones or the filter would change midway.
  for (intptr_t h = FindFirstFileWithExt(&found, "fxp", "txt", nullptr); h != -1;
       h = FindNextFileWithExt(h, &found, "fxp", "txt", nullptr)) {
    names.push_back(found.name);
  }
  ASSERT_TRUE(SetCurrentFolder(saved));
  // The walk promises no order. Sorting by bytes puts the capital "A.fxp" first, which matches the
  // expected list.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.fxp", "b.fxp", "c.FXP", "e.txt"}));
}

TEST(FolderListing, StopsAtTheCellLimit) {
  TempFolder temp;
  // With 52 files more than there are cells, a listing that ignored the limit would write past the
  // vector.
  const int total = kMaxFolderFiles + 52;
  for (int k = 0; k < total; ++k) {
    ASSERT_TRUE(corvina_test::WriteWholeFile(temp.File("p" + std::to_string(k) + ".fxp"), ""));
  }
  std::vector<FileNameCell> cells(kMaxFolderFiles);
  int32_t count = 0;
  ListFolderFiles(temp.path().c_str(), cells.data(), &count, "fxp", nullptr, nullptr);
  EXPECT_EQ(count, kMaxFolderFiles);
}

TEST(FolderListing, SortIgnoresCaseAndKeepsShortLists) {
  FileNameCell cells[4] = {{"beta"}, {"Alpha"}, {"ALPHA"}, {"gamma"}};
  // A count of 1 leaves the array alone, including the cells beyond the count.
  SortFileNames(cells, 1);
  EXPECT_STREQ(cells[0].name, "beta");
  SortFileNames(cells, 4);
  // The two spellings of alpha compare as equal, so either may come first; the checks therefore
  // ignore case as well.
  EXPECT_EQ(CompareNoCase(cells[0].name, "alpha"), 0);
  EXPECT_EQ(CompareNoCase(cells[1].name, "alpha"), 0);
  EXPECT_STREQ(cells[2].name, "beta");
  EXPECT_STREQ(cells[3].name, "gamma");
  // By byte value "B" (66) would come before "a" (97); a negative result shows that case is folded
  // before comparing.
  EXPECT_LT(CompareNoCase("a", "B"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
}

TEST(PathHolder, TextLinesRecordsAndNumbers) {
  TempFolder temp;
  const std::string path = temp.File("lines.txt");
  PathHolder holder;
  char buffer[64];
  // Without an open stream each call answers -1. With one open, -2 means the data ran out, reads
  // otherwise return a length, and a successful WriteTextLine returns 0.
  EXPECT_EQ(holder.ReadTextLine(buffer, sizeof buffer), -1);
  EXPECT_EQ(holder.WriteTextLine("x"), -1);
  EXPECT_EQ(holder.ReadInt32(buffer), -1);
  EXPECT_EQ(holder.ReadRecordLine(buffer, 4), -1);

  ASSERT_TRUE(holder.OpenStream(path.c_str(), "wb"));
  EXPECT_EQ(holder.WriteTextLine("first"), 0);
  // Writing adds only "\n". The "\r" belongs to the text and reaches the file, since "wb" keeps
  // the platform from translating line ends.
  EXPECT_EQ(holder.WriteTextLine("second\r"), 0);
  // Closing flushes buffered output, so the file must be closed before it is read back by other
  // means.
  holder.CloseStream();
  EXPECT_EQ(corvina_test::ReadWholeFile(path), "first\nsecond\r\n");

  ASSERT_TRUE(holder.OpenStream(path.c_str(), "rb"));
  EXPECT_EQ(holder.ReadTextLine(buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "first");
  // Both the CR and the LF are removed, and the length of 6 counts what is left.
  EXPECT_EQ(holder.ReadTextLine(buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "second");
  EXPECT_EQ(holder.ReadTextLine(buffer, sizeof buffer), -2);

  ASSERT_TRUE(corvina_test::WriteWholeFile(path, std::string("ab\r\ncd\n\x01\x02\x03\x04", 11)));
  ASSERT_TRUE(holder.OpenStream(path.c_str(), "rb"));
  // Four bytes "ab\r\n": the last byte becomes the terminator, then the CR goes.
  EXPECT_EQ(holder.ReadRecordLine(buffer, 4), 2);
  EXPECT_STREQ(buffer, "ab");
  // The byte \x01 is consumed along with this record: 4 + 4 of the 11 bytes are gone, which is why
  // the next read finds three.
  EXPECT_EQ(holder.ReadRecordLine(buffer, 4), 2);  // "cd\n\x01" cut at its last byte
  EXPECT_STREQ(buffer, "cd");
  int32_t number = 0;
  EXPECT_EQ(holder.ReadInt32(&number), -2);  // only three bytes remain
  holder.CloseStream();

  ASSERT_TRUE(corvina_test::WriteWholeFile(path, std::string("\x01\x02\x03\x04", 4)));
  ASSERT_TRUE(holder.OpenStream(path.c_str(), "rb"));
  EXPECT_EQ(holder.ReadInt32(&number), 4);
  // The first byte in the file is the lowest of the number.
  EXPECT_EQ(number, 0x04030201);
  EXPECT_FALSE(holder.OpenStream((temp.File("missing") + "/x").c_str(), "rb"));
  // A failed open also drops the stream held before. Had the old one stayed, it would be at its
  // end and answer -2.
  EXPECT_EQ(holder.ReadInt32(&number), -1);
}

// Answers every question with a fixed reply and counts them.
class FixedPrompt : public UserPrompt {
 public:
  explicit FixedPrompt(bool yes) : yes_(yes) {}
  void ShowMessage(const char*, const char*) override {}
  bool AskYesNo(const char* text, const char* caption) override {
    ++asked;
    // Copied into strings, so the tests can look at them after the call that supplied the pointers
    // has returned.
    lastText = text;
    lastCaption = caption;
    return yes_;
  }
  int asked = 0;
  std::string lastText, lastCaption;

 private:
  bool yes_;
};

class CopyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(temp_.File("to"));
    source_ = temp_.File("a.fxp");
    folder_ = temp_.File("to");
    // Built with std::filesystem, so the separator is the platform's own; the path returned by the
    // copy is compared with this text exactly.
    target_ = (std::filesystem::path(folder_) / "a.fxp").string();
    ASSERT_TRUE(corvina_test::WriteWholeFile(source_, std::string(3000, 's')));
  }
  // The prompts are locals of the test bodies and are already destroyed when this runs, so the
  // installed pointer must be cleared before another test can ask through it.
  void TearDown() override { UseInstrumentPrompt(nullptr); }
  TempFolder temp_;
  std::string source_, folder_, target_;
};

TEST_F(CopyFixture, CopiesAndAsksBeforeReplacing) {
  PathHolder holder;
  FixedPrompt no(false);
  UseInstrumentPrompt(&no);
  const char* result = holder.CopyFileToFolder(source_.c_str(), folder_.c_str());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::string(result), target_);
  EXPECT_EQ(corvina_test::ReadWholeFile(target_), std::string(3000, 's'));
  EXPECT_EQ(no.asked, 0);

  // An existing target: No keeps it, Yes replaces it.
  ASSERT_TRUE(corvina_test::WriteWholeFile(target_, "old"));
  // A refusal gives null, the same answer as a failed copy.
  EXPECT_EQ(holder.CopyFileToFolder(source_.c_str(), folder_.c_str()), nullptr);
  EXPECT_EQ(no.asked, 1);
  EXPECT_EQ(no.lastCaption, "File already exists. Overwrite ?");
  // The question itself travels as the caption, and the text is the full path of the file that
  // would be replaced.
  EXPECT_EQ(no.lastText, target_);
  EXPECT_EQ(corvina_test::ReadWholeFile(target_), "old");

  FixedPrompt yes(true);
  UseInstrumentPrompt(&yes);
  ASSERT_NE(holder.CopyFileToFolder(source_.c_str(), folder_.c_str()), nullptr);
  EXPECT_EQ(yes.asked, 1);
  EXPECT_EQ(corvina_test::ReadWholeFile(target_), std::string(3000, 's'));
}

TEST_F(CopyFixture, SameFileAndFailures) {
  PathHolder holder;
  FixedPrompt yes(true);
  UseInstrumentPrompt(&yes);
  // Copying a file into its own folder answers it without touching it.
  const char* same = holder.CopyFileToFolder(source_.c_str(), temp_.path().c_str());
  // The target exists here too, since it is the source itself, but the answer is its path with no
  // question asked.
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(std::string(same), source_);
  EXPECT_EQ(yes.asked, 0);
  EXPECT_EQ(corvina_test::ReadWholeFile(source_), std::string(3000, 's'));

  // A missing source or target folder copies nothing and says so.
  EXPECT_EQ(holder.CopyFileToFolder(temp_.File("missing.fxp").c_str(), folder_.c_str()), nullptr);
  EXPECT_EQ(holder.CopyFileToFolder(source_.c_str(), temp_.File("nofolder").c_str()), nullptr);
  EXPECT_EQ(holder.CopyFileToFolder(nullptr, folder_.c_str()), nullptr);
}

TEST_F(CopyFixture, TheSameFileSpelledOtherwiseIsNeverEmptied) {
  PathHolder holder;
  FixedPrompt yes(true);
  UseInstrumentPrompt(&yes);
  std::string mixed = temp_.path();
  for (char& c : mixed)
    if (c == '/') c = '\\';
  // Joined with a.fxp, each spelling leads back to the source. Opening that target for writing
  // would cut the source to zero bytes before it is read, and the prompt would agree to a
  // replacement, so only recognising the same file keeps the 3000 bytes.
  const std::string spellings[] = {temp_.path() + "/", temp_.path() + "//", temp_.path() + "/./", mixed,
                                   mixed + "\\"};
  for (const std::string& folder : spellings) {
    const char* result = holder.CopyFileToFolder(source_.c_str(), folder.c_str());
    EXPECT_NE(result, nullptr) << folder;
    EXPECT_EQ(corvina_test::ReadWholeFile(source_), std::string(3000, 's')) << folder;
  }
  EXPECT_EQ(yes.asked, 0);
}

TEST(SameFilePath, TellsSpellingsOfOneFileFromOtherFiles) {
  TempFolder temp;
  ASSERT_TRUE(corvina_test::WriteWholeFile(temp.File("x.fxp"), "x"));
  ASSERT_TRUE(corvina_test::WriteWholeFile(temp.File("y.fxp"), "y"));
  EXPECT_TRUE(SameFilePath(temp.File("x.fxp").c_str(), (temp.path() + "//./x.fxp").c_str()));
  EXPECT_FALSE(SameFilePath(temp.File("x.fxp").c_str(), temp.File("y.fxp").c_str()));
  // These paths are not created by the test; they match through their text, with case, separator
  // kind and doubled separators ignored.
  EXPECT_TRUE(SameFilePath("C:\\Presets\\A.fxp", "c:/presets//a.fxp"));
  EXPECT_FALSE(SameFilePath("C:\\Presets\\A.fxp", "C:\\Presets\\B.fxp"));
  EXPECT_FALSE(SameFilePath(nullptr, "a"));
}

TEST(RelocateFolderPaths, RewritesEveryPathBelowTheOldFolder) {
  char text[128] = "C:\\Old\\a.fxp;D:\\x.fxp;c:\\old\\Bass.fxp";
  // Old folder names match in any case and are replaced by the new spelling. Each of the two
  // replacements turns 6 characters into 12, so the text grows from 37 to 49 and still fits; the
  // path on D: is left as it is.
  EXPECT_EQ(RelocateFolderPaths(text, "C:\\Old", "E:\\New Place", sizeof text), 2);
  EXPECT_STREQ(text, "E:\\New Place\\a.fxp;D:\\x.fxp;E:\\New Place\\Bass.fxp");
  // A folder that only begins like the old one is not it.
  char other[64] = "C:\\Older\\a.fxp";
  EXPECT_EQ(RelocateFolderPaths(other, "C:\\Old", "E:", sizeof other), 0);
  EXPECT_STREQ(other, "C:\\Older\\a.fxp");
}

TEST(RelocateFolderPaths, NeverWritesPastTheBuffer) {
  char text[24] = "C:\\O\\a.fxp";
  char copy[24];
  std::memcpy(copy, text, sizeof text);
  // The result would take 10 - 4 + 23 = 29 characters plus a terminator, more than the 24
  // available. Nothing is replaced, and the comparison covers the whole array, including the bytes
  // behind the text.
  EXPECT_EQ(RelocateFolderPaths(text, "C:\\O", "E:\\A Much Longer Folder", sizeof text), 0);
  EXPECT_EQ(std::memcmp(text, copy, sizeof text), 0);
  char fits[24] = "C:\\O\\a.fxp";
  // A trailing separator on the old folder makes no difference, and the result keeps one separator
  // before the name. Its 13 characters fit.
  EXPECT_EQ(RelocateFolderPaths(fits, "C:\\O\\", "E:\\Fits", sizeof fits), 1);
  EXPECT_STREQ(fits, "E:\\Fits\\a.fxp");
  EXPECT_EQ(RelocateFolderPaths(nullptr, "C:", "D:", 10), 0);
}

}  // namespace
