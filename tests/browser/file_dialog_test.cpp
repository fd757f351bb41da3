// RunFileDialog with the dialogs answered by the test: what each dialog proposes, what a choice
// leaves behind, the cancel, requests made from inside a running dialog, and dialogs that
// cannot be served.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "tests/browser/file_dialog_fixture.h"

namespace {

struct Seen {
  int kind;
  std::string title, folder, fileName;
  uint8_t mode;
  bool open;
  uint32_t flags;
};

std::vector<Seen> g_seen;
// What the answering hook does: the file buffer it leaves (with its zeros) and its answer.
std::string g_answerBuffer;
int g_answer = 0;
// A request the hook makes from inside the first dialog it sees, -1 none.
int g_nestedKind = -1;
int16_t g_nestedResult = -7;

int Answer(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_seen.push_back({plan.setup.kind, plan.title, plan.folder, buffer, plan.setup.mode,
                    plan.setup.open, plan.setup.flags});
  if (g_nestedKind >= 0) {
    int kind = g_nestedKind;
    g_nestedKind = -1;
    g_nestedResult = RunFileDialog(kind, 0, nullptr, 0);
    return 0;
  }
  if (g_answer == 1) {
    size_t n = g_answerBuffer.size() < size ? g_answerBuffer.size() : size;
    std::memcpy(buffer, g_answerBuffer.data(), n);
  }
  return g_answer;
}

int AnswerMessageOk(const char*, const char*, unsigned) { return AnswerOk; }

class FileDialogRun : public TwoOpenSongs {
 protected:
  void SetUp() override {
    TwoOpenSongs::SetUp();
    SetSongPath(0, "C:\\Music\\Demo Song.trk");
    SetSongPath(1, "C:\\Music\\Other.trk");
    g_seen.clear();
    g_answer = 0;
    g_answerBuffer.clear();
    g_nestedKind = -1;
    g_nestedResult = -7;
    BrowserStartFolder[0] = '\0';
    SetFileDialogAnswerHook(Answer);
  }
  void Choose(const std::string& buffer) {
    g_answer = 1;
    g_answerBuffer = buffer;
  }
};

// The song save dialog proposes the song's own folder and name; an untitled song or a mix file
// proposes none. The choice is left in ChosenFilePath.
TEST_F(FileDialogRun, SongSaveProposesTheSongsNameAndTakesTheChoice) {
  struct Case {
    const char* songPath;
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\Music\\Demo Song.trk", "C:\\Music\\", "Demo Song.trk"},
      {"Untitled Song (2)", "", ""},
      {"C:\\Music\\Mixdown.wav.tkl", "", ""},
  };
  for (const Case& c : cases) {
    g_seen.clear();
    SetSongPath(0, c.songPath);
    Choose(std::string("D:\\Songs\\New.trk\0", 17));
    EXPECT_EQ(RunFileDialog(FileDialogSongSave, 0, nullptr, 1), 1) << c.songPath;
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].title, "Save Song File");
    EXPECT_FALSE(g_seen[0].open);
    EXPECT_EQ(g_seen[0].mode, FileDialogModeSaveSong);
    EXPECT_EQ(g_seen[0].folder, c.folder) << c.songPath;
    EXPECT_EQ(g_seen[0].fileName, c.name) << c.songPath;
    EXPECT_STREQ(ChosenFilePath, "D:\\Songs\\New.trk");
  }
  EXPECT_EQ(FileDialogRunning, 0);
  EXPECT_EQ(PendingDialogKind, -1);
}

// A cancelled dialog returns 0 and leaves the last choice as it was.
TEST_F(FileDialogRun, CancelKeepsTheLastChoice) {
  g_answer = 0;
  EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 0);
  EXPECT_STREQ(ChosenFilePath, "before");
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_TRUE(g_seen[0].open);
  EXPECT_EQ(g_seen[0].title, "Open Song File");
  EXPECT_EQ(g_seen[0].fileName, "") << "the open dialog proposes no name";
}

// With song windows on, several songs can be chosen: the whole list goes to MultiSelectBuffer
// and ChosenFilePath holds the folder; a single choice is one full path.
TEST_F(FileDialogRun, SongOpenKeepsAMultipleSelection) {
  SongWindowsMode = 1;
  const std::string list("C:\\Music\0a.trk\0b.trk\0\0", 22);
  Choose(list);
  EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 1);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_NE(g_seen[0].flags & DialogFlagAllowMultiSelect, 0u);
  EXPECT_STREQ(ChosenFilePath, "C:\\Music");
  EXPECT_EQ(std::string(MultiSelectBuffer, list.size()), list);

  Choose(std::string("C:\\Music\\a.trk\0\0", 16));
  EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 1);
  EXPECT_STREQ(ChosenFilePath, "C:\\Music\\a.trk");
  EXPECT_STREQ(MultiSelectBuffer, "C:\\Music\\a.trk");
  EXPECT_EQ(MultiSelectBuffer[std::strlen(MultiSelectBuffer) + 1], '\0');
}

// A request made from inside a running dialog runs at once inside it and consumes the pending
// request: the outer run ends without running it a second time.
TEST_F(FileDialogRun, RequestFromInsideARunningDialogRunsOnce) {
  g_nestedKind = FileDialogSongSave;
  EXPECT_EQ(RunFileDialog(FileDialogSongOpen, -1, nullptr, 0), 0);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].kind, FileDialogSongOpen);
  EXPECT_EQ(g_seen[1].kind, FileDialogSongSave);
  EXPECT_EQ(g_nestedResult, 0);
  EXPECT_EQ(FileDialogRunning, 0);
  EXPECT_EQ(PendingDialogKind, -1);
}

// Programs and presets need the track's plug-in instance: without one no dialog is shown.
TEST_F(FileDialogRun, DialogsThatCannotBeServedAreNotShown) {
  Choose(std::string("C:\\a.fxp\0", 9));
  for (int kind : {FileDialogLoadPluginProgram, FileDialogSavePreset})
    EXPECT_EQ(RunFileDialog(kind, 0, nullptr, 1), 0) << kind;
  EXPECT_TRUE(g_seen.empty());
  EXPECT_STREQ(ChosenFilePath, "before");
}

// The browser's dialog for a track's sound opens in the sound's folder with the sound to be
// selected there; the browser gives nothing back when it ends.
TEST_F(FileDialogRun, TheBrowserOfATrackOpensAtItsSound) {
  std::snprintf(Track(2).FileName, sizeof Track(2).FileName, "C:\\Loops\\Kick.wav");
  Choose(std::string("C:\\Loops\\Kick.wav\0", 19));
  EXPECT_EQ(RunFileDialog(FileDialogBrowser, 2, nullptr, 0), 0);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].mode, FileDialogModeBrowser);
  EXPECT_EQ(g_seen[0].folder, "C:\\Loops");
  EXPECT_STREQ(PendingBrowserSelection, "C:\\Loops\\Kick.wav");
  EXPECT_EQ(PendingBrowserSelectionSet, 1);
  EXPECT_STREQ(ChosenFilePath, "before");
}

// Titles that name a track count it from 1; an audio export sets the browser's next start
// folder, keeping a drive root's backslash.
TEST_F(FileDialogRun, TrackTitlesAndTheExportFolder) {
  Choose(std::string("C:\\Exports\\Mix.wav\0", 19));
  EXPECT_EQ(RunFileDialog(FileDialogTrackMidiExport, 4, nullptr, 1), 1);
  EXPECT_EQ(g_seen.back().title, "Track 5 Midi Export");
  EXPECT_STREQ(BrowserStartFolder, "") << "only the audio export moves the browser";

  EXPECT_EQ(RunFileDialog(FileDialogSoundFile, -1, nullptr, 1), 1);
  EXPECT_STREQ(BrowserStartFolder, "C:\\Exports");
  Choose(std::string("C:\\Mix.wav\0", 11));
  EXPECT_EQ(RunFileDialog(FileDialogSoundFile, -1, nullptr, 1), 1);
  EXPECT_STREQ(BrowserStartFolder, "C:\\");
}

// A run whose messages a test answers, but whose dialogs it does not, shows no dialog.
TEST_F(FileDialogRun, UnansweredDialogIsCancelledWhileMessagesAreAnswered) {
  SetFileDialogAnswerHook(nullptr);
  SetMessageAnswerHook(AnswerMessageOk);
  EXPECT_EQ(RunFileDialog(FileDialogSongSave, 0, nullptr, 1), 0);
  EXPECT_STREQ(ChosenFilePath, "before");
}

TEST_F(FileDialogRun, PathOpenInAnotherSong) {
  EXPECT_TRUE(IsPathOpenInAnotherSong("c:\\music\\OTHER.TRK"));
  EXPECT_FALSE(IsPathOpenInAnotherSong("C:\\Music\\Demo Song.trk")) << "the current song";
  EXPECT_FALSE(IsPathOpenInAnotherSong("C:\\Music\\Other.trk.bak"));
  EXPECT_FALSE(IsPathOpenInAnotherSong(""));
  CurrentSongIndex = 1;
  EXPECT_TRUE(IsPathOpenInAnotherSong("C:\\Music\\Demo Song.trk"));
}

TEST(FileDialogText, AddExtensionIfMissing) {
  struct Case {
    const char* path;
    int size;
    const char* expected;
  } cases[] = {
      {"C:\\a", 64, "C:\\a.trk"},
      {"C:\\a.TRK", 64, "C:\\a.TRK"},
      {"C:\\a.trk.bak", 64, "C:\\a.trk.bak.trk"},
      {"C:\\abc", 10, "C:\\abc"},  // no room for ".trk" and its zero
      {"C:\\ab", 10, "C:\\ab.trk"},
  };
  for (const Case& c : cases) {
    char path[64];
    std::strcpy(path, c.path);
    AddExtensionIfMissing(path, "trk", c.size);
    EXPECT_STREQ(path, c.expected) << c.path;
  }
}

}  // namespace
