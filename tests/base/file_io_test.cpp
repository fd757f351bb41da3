/*
 * Runs the file routines on real files in a temporary folder and the path helpers on tables of
 * strings. A typical test lays down known bytes, opens a handle, reads, writes or seeks, closes it
 * and compares what is then on disk. Opening takes a last argument that decides whether a failure
 * is shown to the user; the fixture sends such messages to RecordMessage, so g_shown tells both
 * what was shown and that nothing was. The path helpers touch neither the folder nor the hook.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "song/song_model.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;

struct ShownMessage {
  std::string text;
  std::string title;
  unsigned type;
};
// Outlives the single test, so SetUp clears it. It has no lock, so the routines under test must be
// called from the test's own thread.
std::vector<ShownMessage> g_shown;

int RecordMessage(const char* text, const char* title, unsigned type) {
  // A std::string must not be made from a null pointer, so a missing text or title is kept as an
  // empty one.
  g_shown.push_back({text ? text : "", title ? title : "", type});
  return AnswerOk;
}

// A temporary folder and a record of every message the file routines show.
class FileIoTest : public testing::Test {
 protected:
  void SetUp() override {
    g_shown.clear();
    SetMessageAnswerHook(RecordMessage);
  }
  // Taken out again so that messages from other tests do not end up in this record.
  void TearDown() override { SetMessageAnswerHook(nullptr); }
  std::string Path(const char* name) const { return folder_.File(name); }

  // GoogleTest builds a new fixture object for each test, so this folder object is not shared
  // between them.
  corvina_test::TempFolder folder_;
};

TEST_F(FileIoTest, CreatedFileIsWrittenAndReadBack) {
  std::string path = Path("song.trk");
  FileHandle out = OpenFileHandle(path.c_str(), FileModeCreate, 1);
  ASSERT_NE(out, InvalidFileHandle);
  EXPECT_EQ(WriteFileBytes(out, "hello world", 11), 11u);
  CloseFileHandle(out);

  FileHandle in = OpenFileHandle(path.c_str(), FileModeRead, 1);
  ASSERT_NE(in, InvalidFileHandle);
  char buffer[64] = {};
  EXPECT_EQ(ReadFileBytes(in, buffer, sizeof buffer), 11u);  // short read at the end
  EXPECT_EQ(std::string(buffer, 11), "hello world");
  // The end of the file is not an error: the read simply gives 0 bytes, the same value as a failed
  // read.
  EXPECT_EQ(ReadFileBytes(in, buffer, sizeof buffer), 0u);
  CloseFileHandle(in);
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(FileIoTest, OpeningAMissingFileFailsReportsAndCreatesNothing) {
  std::string path = Path("missing.wav");
  // These three modes need a file that is already there; only FileModeCreate makes one.
  for (int mode : {FileModeRead, FileModeWrite, FileModeReadWrite}) {
    g_shown.clear();
    EXPECT_EQ(OpenFileHandle(path.c_str(), mode, 1), InvalidFileHandle) << "mode " << mode;
    EXPECT_EQ(FileExists(path.c_str()), 0) << "mode " << mode;
    ASSERT_EQ(g_shown.size(), 1u) << "mode " << mode;
    EXPECT_EQ(g_shown[0].text, path);
    EXPECT_EQ(g_shown[0].title, "Error Opening File");
    EXPECT_EQ(g_shown[0].type, 0x30u);

    g_shown.clear();
    // The same failure with the last argument 0: the invalid handle is then the only sign of it.
    EXPECT_EQ(OpenFileHandle(path.c_str(), mode, 0), InvalidFileHandle) << "mode " << mode;
    EXPECT_TRUE(g_shown.empty()) << "mode " << mode;
  }
}

TEST_F(FileIoTest, CreatingInAMissingFolderReportsTheCreation) {
  // The temporary folder exists but the one below it does not, and creating a file does not create
  // its folder. The title names the creation, while the text is again just the path.
  std::string path = Path("no such folder") + "/mix.wav";
  EXPECT_EQ(OpenFileHandle(path.c_str(), FileModeCreate, 1), InvalidFileHandle);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].text, path);
  EXPECT_EQ(g_shown[0].title, "Error Creating File");
  EXPECT_EQ(g_shown[0].type, 0x30u);
}

TEST_F(FileIoTest, CreateTruncatesWhileWriteModesKeepTheRest) {
  struct Case {
    int mode;
    const char* expected;
  } cases[] = {
      {FileModeCreate, "ab"},
      {FileModeWrite, "ab23456789"},
      {FileModeReadWrite, "ab23456789"},
  };
  // The file is set back to the same ten digits for each mode. Writing "ab" leaves 2 bytes after a
  // create, but 10 after the write modes, which replace only "01".
  for (const Case& c : cases) {
    std::string path = Path("existing.dat");
    ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
    FileHandle h = OpenFileHandle(path.c_str(), c.mode, 1);
    ASSERT_NE(h, InvalidFileHandle) << "mode " << c.mode;
    EXPECT_EQ(WriteFileBytes(h, "ab", 2), 2u);
    CloseFileHandle(h);
    EXPECT_EQ(ReadWholeFile(path), c.expected) << "mode " << c.mode;
  }
  EXPECT_TRUE(g_shown.empty());
}

TEST_F(FileIoTest, ReadWriteModeReadsThenWritesInPlace) {
  std::string path = Path("settings.dat");
  ASSERT_TRUE(WriteWholeFile(path, "0123456789"));
  FileHandle h = OpenFileHandle(path.c_str(), FileModeReadWrite, 1);
  ASSERT_NE(h, InvalidFileHandle);
  char head[3];
  EXPECT_EQ(ReadFileBytes(h, head, 3), 3u);
  // Reading and writing share one position: after 3 bytes read, "XY" lands on offsets 3 and 4 and
  // replaces "34", so "012XY56789" remains.
  EXPECT_EQ(WriteFileBytes(h, "XY", 2), 2u);
  CloseFileHandle(h);
  EXPECT_EQ(ReadWholeFile(path), "012XY56789");
}

TEST_F(FileIoTest, UnknownModesOpenNothingAndStaySilent) {
  std::string existing = Path("existing.dat");
  ASSERT_TRUE(WriteWholeFile(existing, "keep"));
  std::string missing = Path("missing.dat");
  // An unknown mode fails without a message even though the last argument is 1, does not create
  // the missing file and leaves the existing one as it was.
  for (int mode : {-1, 3, 4, 4095, 4097, 8192}) {
    EXPECT_EQ(OpenFileHandle(existing.c_str(), mode, 1), InvalidFileHandle) << "mode " << mode;
    EXPECT_EQ(OpenFileHandle(missing.c_str(), mode, 1), InvalidFileHandle) << "mode " << mode;
  }
  EXPECT_TRUE(g_shown.empty());
  EXPECT_EQ(FileExists(missing.c_str()), 0);
  EXPECT_EQ(ReadWholeFile(existing), "keep");
}

TEST_F(FileIoTest, SeekMovesFromEachOriginAndRefusesBeforeTheStart) {
  std::string path = Path("hundred.bin");
  std::string bytes;
  // Each byte holds its own offset, so a byte read later tells where the read took place.
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i));
  ASSERT_TRUE(WriteWholeFile(path, bytes));
  FileHandle h = OpenFileHandle(path.c_str(), FileModeRead, 0);
  ASSERT_NE(h, InvalidFileHandle);

  struct Case {
    int32_t distance;
    int origin;
    int64_t result;
    int64_t position_after;  // where the next read starts
  } cases[] = {
      {10, SeekFromBegin, 10, 10},    {5, SeekFromCurrent, 15, 15},
      {-20, SeekFromEnd, 80, 80},     {-1, SeekFromBegin, -1, 80},
      {-81, SeekFromCurrent, -1, 80}, {-101, SeekFromEnd, -1, 80},
      {0, 7, -1, 80},                 {0, SeekFromEnd, 100, 100},
  };
  // The cases share one handle and build on each other, so their order matters: 10, then 10 + 5 =
  // 15, then 100 - 20 = 80. The refused ones, such as 80 - 81 = -1 or the unknown origin 7, leave
  // the position at 80.
  for (const Case& c : cases) {
    EXPECT_EQ(SeekFile(h, c.distance, c.origin), c.result)
        << "distance " << c.distance << " origin " << c.origin;
    // A move by 0 from the current place changes nothing and returns the position, which shows
    // that a refused seek did not move it.
    EXPECT_EQ(SeekFile(h, 0, SeekFromCurrent), c.position_after);
  }
  EXPECT_EQ(SeekFile(h, 42, SeekFromBegin), 42);
  uint8_t byte = 0;
  EXPECT_EQ(ReadFileBytes(h, &byte, 1), 1u);
  EXPECT_EQ(byte, 42);
  // Past the end is a valid position; reading there gives nothing.
  EXPECT_EQ(SeekFile(h, 50, SeekFromEnd), 150);
  EXPECT_EQ(ReadFileBytes(h, &byte, 1), 0u);
  CloseFileHandle(h);
}

TEST_F(FileIoTest, FailedReadsAndWritesGiveZeroBytes) {
  std::string path = Path("data.bin");
  ASSERT_TRUE(WriteWholeFile(path, "abcdef"));
  char buffer[8];

  FileHandle reader = OpenFileHandle(path.c_str(), FileModeRead, 0);
  ASSERT_NE(reader, InvalidFileHandle);
  EXPECT_EQ(WriteFileBytes(reader, "zz", 2), 0u);  // opened for reading only
  CloseFileHandle(reader);

  FileHandle writer = OpenFileHandle(path.c_str(), FileModeWrite, 0);
  ASSERT_NE(writer, InvalidFileHandle);
  EXPECT_EQ(ReadFileBytes(writer, buffer, sizeof buffer), 0u);  // opened for writing only
  CloseFileHandle(writer);

  // Each routine accepts the invalid handle and answers with its usual failure value, so a caller
  // that missed a failed open gets 0 bytes or -1. Closing it must do no harm either.
  EXPECT_EQ(ReadFileBytes(InvalidFileHandle, buffer, sizeof buffer), 0u);
  EXPECT_EQ(WriteFileBytes(InvalidFileHandle, "zz", 2), 0u);
  EXPECT_EQ(SeekFile(InvalidFileHandle, 0, SeekFromBegin), -1);
  CloseFileHandle(InvalidFileHandle);
  EXPECT_EQ(ReadWholeFile(path), "abcdef");
}

TEST_F(FileIoTest, FileExistsOnlyForFiles) {
  std::string file = Path("kick.wav");
  ASSERT_TRUE(WriteWholeFile(file, "RIFF"));
  std::string empty_file = Path("empty.wav");
  ASSERT_TRUE(WriteWholeFile(empty_file, ""));
  struct Case {
    // Holds the string itself, because some paths are built on the spot and a plain pointer into
    // such a temporary would dangle.
    std::string path;
    int exists;
  } cases[] = {
      {"", 0},
      {file, 1},
      {empty_file, 1},
      {Path("snare.wav"), 0},
      {folder_.path(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST_F(FileIoTest, AFolderCannotBeOpenedAsAFile) {
  // A folder is there but is no file, so it fails with the same title as a missing one.
  EXPECT_EQ(OpenFileHandle(folder_.path().c_str(), FileModeRead, 1), InvalidFileHandle);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].title, "Error Opening File");
}

TEST(HasExtension, MatchesTheDottedEndingIgnoringCase) {
  struct Case {
    const char* path;
    const char* extension;
    int result;
  } cases[] = {
      {"x.qx1", "qx1", 1},
      {"qx1", "qx1", 0},  // no longer than the extension
      {".qx1", "qx1", 1},
      {"DRUMS.QX1", "qx1", 1},
      {"drums.qx1", "QX1", 1},
      {"drumsqx1", "qx1", 0},
      {"drums.qx10", "qx1", 0},
      {"C:\\Tools\\Echo.Qx8", "qx8", 1},
      {"C:\\Tools.qx1\\echo", "qx1", 0},
      {"", "qx1", 0},
      {"song.trk", "tkl", 0},
  };
  // The extension is given without its dot, but the dot must stand right before it in the path:
  // "drumsqx1" fails, while ".qx1" is enough with nothing in front. Only the very end counts, so
  // "Tools.qx1" as a folder name does not match.
  for (const Case& c : cases) {
    EXPECT_EQ(HasExtension(c.path, c.extension), c.result) << c.path << " / " << c.extension;
  }
  EXPECT_EQ(HasExtension(nullptr, "qx1"), 0);
  EXPECT_EQ(HasExtension("x.qx1", nullptr), 0);
}

TEST(IsTrackToolFile, KnowsTheThreeToolExtensions) {
  struct Case {
    const char* path;
    int result;
  } cases[] = {
      {"reverse.qx1", 1}, {"C:\\Track Tools\\NORMALISE.QX2", 1}, {"fade.qx8", 1},
      {"effect.qx3", 0},  {"qx1", 0},                            {"tool.qx", 0},
      {"tool.qx1.wav", 0},
  };
  // Only the last extension decides, so "tool.qx1.wav" is no tool file, and a bare "qx1" without a
  // dot is none either.
  for (const Case& c : cases) EXPECT_EQ(IsTrackToolFile(c.path), c.result) << c.path;
}

TEST(LastPathSeparator, TakesBackslashesAndSlashesAlike) {
  struct Case {
    const char* path;
    int at;  // -1: none
  } cases[] = {
      {"c:\\a\\b.trk", 4}, {"examples/Example Song.trk", 8}, {"z:/x\\y/z", 6},
      {"c:\\x/y\\", 6},     {"name.wav", -1},                  {"", -1},
  };
  for (const Case& c : cases) {
    const char* p = LastPathSeparator(c.path);
    // The pointer is turned into an offset so that it fits the table, with -1 for null. In
    // "z:/x\\y/z" the separators stand at 2, 4 and 6, and the last one wins whichever kind it is.
    EXPECT_EQ(p ? static_cast<int>(p - c.path) : -1, c.at) << c.path;
  }
  EXPECT_EQ(LastPathSeparator(static_cast<const char*>(nullptr)), nullptr);
}

TEST(TidyFileNameCase, RewritesOnlyAllCapitalFileNames) {
  struct Case {
    const char* path;
    const char* tidied;
  } cases[] = {
      {"KICK.WAV", "Kick.wav"},
      {"Kick.WAV", "Kick.WAV"},
      {"kick.wav", "kick.wav"},
      {"C:\\SAMPLES\\DRUMS\\KICK.WAV", "C:\\SAMPLES\\DRUMS\\Kick.wav"},
      {"C:\\Samples\\kICK.WAV", "C:\\Samples\\kICK.WAV"},
      {"samples/SNARE 2.WAV", "samples/Snare 2.wav"},
      {"C:KICK.WAV", "C:Kick.wav"},
      {"808 KICK.WAV", "808 kick.wav"},
      {"C:\\SAMPLES\\", "C:\\SAMPLES\\"},
      {"X", "X"},
      {"", ""},
  };
  // Only the part after the last separator or the drive's colon is looked at, and a single small
  // letter there leaves it alone, as in "kICK.WAV". Otherwise the first character is kept and the
  // rest made small; since "808 KICK.WAV" starts with a digit, its K becomes small too.
  for (const Case& c : cases) {
    char buffer[260];
    // The name is rewritten in place, so it needs a writable copy; the table's string literals
    // must not be changed.
    std::snprintf(buffer, sizeof buffer, "%s", c.path);
    TidyFileNameCase(buffer);
    EXPECT_STREQ(buffer, c.tidied) << c.path;
  }
  TidyFileNameCase(nullptr);
}
}  // namespace
