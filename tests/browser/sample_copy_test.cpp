// Copying and moving a song's samples into one folder: each file once, clashing names numbered
// with their own extension, nothing already in the target overwritten, the tracks pointed at the
// copies; and the two file copiers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "browser/file_dialog.h"
#include "browser/sample_copy.h"
#include "base/file_io.h"
#include "samples/sample_sets.h"
#include "plugins/host_platform.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "tests/browser/file_drop_fixture.h"

namespace {

using drop_test::DropFixture;
using drop_test::MessageAnswer;
using drop_test::ShownMessages;

// Read each time the picker is called, so a test can point it at another folder after SetUp.
std::string PickedFolder;
// A file in a folder, with the platform's separator.
std::string In(const std::string& folder, const std::string& name) { return folder + PathSeparator + name; }
// Answers in place of the folder dialog; the 1 stands for a folder having been chosen.
int PickFolder(int, const char*, char* out, size_t size) {
  std::snprintf(out, size, "%s", PickedFolder.c_str());
  return 1;
}

// Runs the copy command on tracks that point at small files in a temporary folder. One zeroed song
// is open and current, and the folder picker is replaced by PickFolder. The tests then compare the
// bytes on disk and the file names held by the tracks.
class SampleCopy : public DropFixture {
 protected:
  void SetUp() override {
    DropFixture::SetUp();
    std::memset(&song_, 0, sizeof song_);
    OpenSongTable = &song_;
    OpenSongCount = 1;
    CurrentSongIndex = 0;
    SetSampleFolderPickerHook(PickFolder);
    PickedFolder = Folder("picked");
  }
  void TearDown() override {
    // The hook and the globals below outlive the fixture, so they are put back; song_ in
    // particular must not stay reachable through the table.
    SetSampleFolderPickerHook(nullptr);
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    // SampleTrack sets these flags, and one left set would add a track to a later test's
    // selection.
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    DropFixture::TearDown();
  }
  // Creates the folder as well as naming it, so the returned path can be written to at once.
  std::string Folder(const std::string& name) {
    const std::string path = folder_.File(name);
    MakeFolderIfMissing(path.c_str());
    return path;
  }
  void SetSongPath(const std::string& path) { std::snprintf(song_.songPath, sizeof song_.songPath, "%s", path.c_str()); }
  void SampleTrack(int t, const std::string& file, bool selected = true) {
    MakeTrack(t, 0, file.c_str());
    TrackSelectFlags[t] = selected ? 1 : 0;
  }
  // A missing file reads as an empty string, which the tests use to show that no copy was made.
  // For this to mean anything, the sample files they write are never empty.
  static std::string Read(const std::string& path) { return corvina_test::ReadWholeFile(path); }

  OpenSong song_;
};

TEST_F(SampleCopy, TwoTracksOfOneFileCopyItOnceAndBothPointAtTheCopy) {
  const std::string a = Write("kick.wav", "kick bytes");
  SampleTrack(0, a);
  SampleTrack(1, a);
  // Both tracks name the same source, so the second must reuse the first one's copy and not end up
  // with "kick(2).wav".
  CopyOrMoveSamples(SampleCopySelected);
  const std::string copy = In(PickedFolder, "kick.wav");
  EXPECT_EQ(Read(copy), "kick bytes");
  EXPECT_STREQ(Track(0).FileName, copy.c_str());
  EXPECT_STREQ(Track(1).FileName, copy.c_str());
  EXPECT_EQ(Read(a), "kick bytes");  // a copy leaves the source
}

TEST_F(SampleCopy, TwoFilesOfOneNameAreNumberedAndKeepTheirExtension) {
  Folder("one");
  Folder("two");
  const std::string a = Write(In("one", "loop.mp3"), "first");
  const std::string b = Write(In("two", "loop.mp3"), "second");
  SampleTrack(0, a);
  SampleTrack(1, b);
  // The first track keeps the plain name. Numbering starts at 2 and goes before the extension,
  // giving "loop(2).mp3".
  CopyOrMoveSamples(SampleCopySelected);
  EXPECT_EQ(Read(In(PickedFolder, "loop.mp3")), "first");
  EXPECT_EQ(Read(In(PickedFolder, "loop(2).mp3")), "second");
  EXPECT_STREQ(Track(1).FileName, (In(PickedFolder, "loop(2).mp3")).c_str());
}

TEST_F(SampleCopy, ADifferentFileAlreadyThereIsNotOverwritten) {
  const std::string a = Write("snare.wav", "new snare");
  // This file belongs to no track, so the clash can be noticed only by looking into the target
  // folder.
  ASSERT_TRUE(corvina_test::WriteWholeFile(In(PickedFolder, "snare.wav"), "someone else's snare"));
  SampleTrack(0, a);
  CopyOrMoveSamples(SampleCopySelected);
  EXPECT_EQ(Read(In(PickedFolder, "snare.wav")), "someone else's snare");
  EXPECT_EQ(Read(In(PickedFolder, "snare(2).wav")), "new snare");
  EXPECT_STREQ(Track(0).FileName, (In(PickedFolder, "snare(2).wav")).c_str());
}

TEST_F(SampleCopy, CopyingIntoTheSamplesOwnFolderCopiesNothingAndChangesNoPath) {
  // The sample already lies where its copy would go. That must not count as a name clash, or a
  // needless "hat(2).wav" would appear.
  const std::string a = Write(In("picked", "hat.wav"), "hat");
  SampleTrack(0, a);
  CopyOrMoveSamples(SampleCopySelected);
  EXPECT_STREQ(Track(0).FileName, a.c_str());
  EXPECT_EQ(Read(a), "hat");
  EXPECT_EQ(Read(In(PickedFolder, "hat(2).wav")), "");
}

TEST_F(SampleCopy, OnlyTheSelectedTracksAreCopied) {
  const std::string a = Write("a.wav", "a");
  const std::string b = Write("b.wav", "b");
  SampleTrack(0, a, true);
  SampleTrack(1, b, false);
  CopyOrMoveSamples(SampleCopySelected);
  EXPECT_STREQ(Track(1).FileName, b.c_str());
  EXPECT_EQ(Read(In(PickedFolder, "b.wav")), "");
}

TEST_F(SampleCopy, AMoveTakesTheFileAway) {
  const std::string a = Write("bass.wav", "bass");
  SampleTrack(0, a);
  CopyOrMoveSamples(SampleMoveSelected);
  EXPECT_EQ(Read(In(PickedFolder, "bass.wav")), "bass");
  EXPECT_FALSE(FileExists(a.c_str()));
  EXPECT_STREQ(Track(0).FileName, (In(PickedFolder, "bass.wav")).c_str());
}

TEST_F(SampleCopy, TheSongSaveCopiesIntoTheSongsFolderButNotForAnUntitledSong) {
  Folder("samples");
  const std::string a = Write(In("samples", "lead.wav"), "lead");
  // Left unselected on purpose: the copy made with a song save takes its tracks whatever the
  // selection.
  SampleTrack(0, a, false);
  // This path names no folder, so there is nowhere to copy to and the track keeps its file.
  SetSongPath("Untitled Song");
  CopyOrMoveSamples(SampleCopyToSongFolder);
  EXPECT_STREQ(Track(0).FileName, a.c_str());

  const std::string songFolder = Folder("song");
  // The target is the folder part of the song's path; the picked folder is not used here.
  SetSongPath(In(songFolder, "My Song.trk"));
  CopyOrMoveSamples(SampleCopyToSongFolder);
  EXPECT_EQ(Read(In(songFolder, "lead.wav")), "lead");
  EXPECT_STREQ(Track(0).FileName, (In(songFolder, "lead.wav")).c_str());
}

TEST_F(SampleCopy, ATooLongTargetPathIsRefusedWithAMessage) {
  // The name has 204 characters and the folder below 60. With a separator that is 265, over the
  // limit of 255 even before the temporary folder's own path is counted.
  const std::string a = Write(std::string(200, 'x') + ".wav", "x");
  PickedFolder = Folder(std::string(60, 'f'));
  SampleTrack(0, a);
  CopyOrMoveSamples(SampleCopySelected);
  EXPECT_STREQ(Track(0).FileName, a.c_str());
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_NE(ShownMessages()[0].text.find("longer than the 255 characters"), std::string::npos);
}

TEST_F(SampleCopy, ASetIsWrittenAnewWithItsKeySamplesCopiedBesideIt) {
  const std::string low = Write("low.wav", "low");
  const std::string high = Write("high.wav", "high");
  // The length is given explicitly because the two opening bytes are raw data and not text. Each
  // key follows as two bytes, low byte first (36 is 0x24 0x00), and then the raw MultisampleKey.
  std::string set("\x2d\x01", 2);
  for (auto [key, file] : {std::pair<int, std::string>{36, low}, {48, high}}) {
    MultisampleKey k{};
    std::snprintf(k.SampleFile, sizeof k.SampleFile, "%s", file.c_str());
    k.Level = 127;
    set.push_back(static_cast<char>(key));
    set.push_back('\0');
    set.append(reinterpret_cast<const char*>(&k), sizeof k);
  }
  const std::string setPath = Write("Piano.set", set);
  SampleTrack(0, setPath);
  Track(0).MultisampleSet = 1;
  // Copying a set asks first, so the answer has to be in place before the command runs.
  MessageAnswer() = AnswerYes;
  CopyOrMoveSamples(SampleCopySelected);

  ASSERT_FALSE(ShownMessages().empty());
  EXPECT_EQ(ShownMessages()[0].text, "Copy MultiSample sounds?");
  const std::string copiedSet = In(PickedFolder, "Piano.set");
  EXPECT_STREQ(Track(0).FileName, copiedSet.c_str());
  // The key samples go into a subfolder named after the set, while the set file itself lies
  // directly in the picked folder.
  const std::string keys = In(PickedFolder, "Piano samples") + PathSeparator;
  EXPECT_EQ(Read(keys + "low.wav"), "low");
  EXPECT_EQ(Read(keys + "high.wav"), "high");
  char path[256];
  std::snprintf(path, sizeof path, "%s", copiedSet.c_str());
  // Loading the written set back shows what it really holds: keys 36 and 48 must name the copies,
  // not the original files.
  ASSERT_EQ(LoadMultisample(path, MultisampleModeSet, 0, 0), 1);
  EXPECT_STREQ(CurrentKeyMap[36].SampleFile, (keys + "low.wav").c_str());
  EXPECT_STREQ(CurrentKeyMap[48].SampleFile, (keys + "high.wav").c_str());
  EXPECT_EQ(Read(setPath), set);  // the original set is untouched
}

// ---- The file copiers ---------------------------------------------------------------------------------

class FileCopiers : public DropFixture {};

TEST_F(FileCopiers, AnsweringNoToTheOverwriteKeepsTheOldFileAndCountsAsDone) {
  const std::string from = Write("from.bin", "new");
  // Upper case in the name makes the lower-casing in the question visible.
  const std::string to = Write("TO.bin", "old");
  MessageAnswer() = AnswerNo;
  // A refusal returns 1 just as a replacement does, so the result does not tell whether the file
  // was changed; the contents are compared for that.
  EXPECT_EQ(CopySongFiles(from.c_str(), to.c_str(), 0), 1u);
  EXPECT_EQ(corvina_test::ReadWholeFile(to), "old");
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].title, "Copy Song Files");
  EXPECT_NE(ShownMessages()[0].text.find("to.bin?"), std::string::npos);  // the path in lower case
  MessageAnswer() = AnswerYes;
  EXPECT_EQ(CopySongFiles(from.c_str(), to.c_str(), 0), 1u);
  EXPECT_EQ(corvina_test::ReadWholeFile(to), "new");
}

TEST_F(FileCopiers, AppendingCountsTheBytesAndAMissingSourceFails) {
  const std::string from = Write("from.bin", std::string(5000, 'b'));
  const std::string to = Write("to.bin", "head");
  // With a last argument of 1 the source is added to the end of the target and the result is the
  // number of bytes added, not a plain 1. A target that does not exist yet is created.
  EXPECT_EQ(CopySongFiles(from.c_str(), to.c_str(), 1), 5000u);
  EXPECT_EQ(corvina_test::ReadWholeFile(to), "head" + std::string(5000, 'b'));
  EXPECT_EQ(CopySongFiles(from.c_str(), folder_.File("made.bin").c_str(), 1), 5000u);
  EXPECT_EQ(CopySongFiles(folder_.File("missing.bin").c_str(), to.c_str(), 0), 0u);
  // Copying a file onto itself counts as done.
  EXPECT_EQ(CopySongFiles(to.c_str(), to.c_str(), 0), 1u);
}

TEST_F(FileCopiers, ABufferedCopyTakesItsRangeOnly) {
  std::string bytes;
  // The pattern repeats every 251 bytes, which does not divide evenly into buffer sizes such as
  // 4096, so a block copied from the wrong offset would show.
  for (int i = 0; i < 6000; ++i) bytes.push_back(static_cast<char>(i % 251));
  const std::string from = Write("from.bin", bytes);
  const std::string to = folder_.File("part.bin");
  ASSERT_TRUE(CopyFileBuffered(from.c_str(), to.c_str(), 100, 4500));
  EXPECT_EQ(corvina_test::ReadWholeFile(to), bytes.substr(100, 4500));
  // Only 1000 of the 6000 bytes lie past offset 5000. The short copy still succeeds, and nothing
  // of the earlier 4500-byte result may remain behind it.
  ASSERT_TRUE(CopyFileBuffered(from.c_str(), to.c_str(), 5000, 4500));  // the source ends first
  EXPECT_EQ(corvina_test::ReadWholeFile(to), bytes.substr(5000));
  EXPECT_FALSE(CopyFileBuffered(folder_.File("none.bin").c_str(), to.c_str(), 0, 10));
}

}  // namespace
