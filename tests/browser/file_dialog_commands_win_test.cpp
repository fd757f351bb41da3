// The song commands around the dialogs under Wine, with a real top-level window as the main
// window: Exit asks to save a modified song and stops when the user cancels or the save fails;
// a Yes saves through the real save dialog; Open stops when the song could not be saved; the
// title follows the song's name and its modified mark.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "app/startup.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/browser/file_dialog_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace file_dialog_test;

struct Asked {
  std::string text, title;
};
std::vector<Asked> g_asked;
std::vector<int> g_answers;  // given in turn; AnswerCancel once they run out

int AnswerInTurn(const char* text, const char* title, unsigned) {
  g_asked.push_back({text ? text : "", title ? title : ""});
  if (g_asked.size() > g_answers.size()) return AnswerCancel;
  return g_answers[g_asked.size() - 1];
}

std::vector<int> g_dialogsSeen;
int SeeAndCancel(const FileDialogPlan& plan, char*, size_t) {
  g_dialogsSeen.push_back(plan.setup.kind);
  return 0;
}
// The save dialog is shown for real and driven by a thread; every other kind is cancelled.
int RealSaveDialog(const FileDialogPlan& plan, char* b, size_t s) {
  return plan.setup.kind == FileDialogSongSave ? -1 : SeeAndCancel(plan, b, s);
}

// The open dialog answers with one path longer than any song's path.
int ChooseOverlongPath(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_dialogsSeen.push_back(plan.setup.kind);
  std::string path = "C:\\" + std::string(ChosenFilePathSize + 100, 'a') + ".trk";
  if (path.size() + 2 > size) return 0;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  buffer[path.size() + 1] = '\0';
  return 1;
}

std::string Caption(HWND window) {
  char text[300] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

class SongCommands : public TwoOpenSongs {
 protected:
  void SetUp() override {
    TwoOpenSongs::SetUp();
    // One open song in the program's own table, which closing the songs frees.
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    path_ = folder_.File("Tune.trk");
    ASSERT_TRUE(AddOpenSong(path_.c_str(), 0));
    MakeTrack(0, 0, "Loop.wav");
    std::memcpy(savedTestFolder_, TestFolder, sizeof TestFolder);
    std::snprintf(TestFolder, sizeof TestFolder, "%s", folder_.path().c_str());
    window_ = CreateWindowExA(0, "STATIC", "Corvina", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    MainWindow = window_;
    g_asked.clear();
    g_answers.clear();
    g_dialogsSeen.clear();
    SetMessageAnswerHook(AnswerInTurn);
    SetFileDialogAnswerHook(SeeAndCancel);
  }
  void TearDown() override {
    if (AppClosing.load()) {
      AppClosing.store(0);
      ReleaseEngine();
    }
    if (IsWindow(window_)) DestroyWindow(window_);
    MainWindow = nullptr;
    std::memcpy(TestFolder, savedTestFolder_, sizeof TestFolder);
    HeapFreeNull(GeneralHeap, &OpenSongTable);
    TwoOpenSongs::TearDown();
  }
  static OpenSong& Song() { return OpenSongTable[CurrentSongIndex]; }
  static void SetPath(const std::string& path) {
    std::memset(Song().songPath, 0, sizeof Song().songPath);
    std::strncpy(Song().songPath, path.c_str(), sizeof Song().songPath - 1);
  }
  std::string Stages() {
    std::string log = corvina_test::ReadWholeFile(folder_.File("stages.log")), out;
    for (char c : log)
      if (c != '\r') out += c == '\n' ? ' ' : c;
    if (!out.empty()) out.pop_back();
    return out;
  }
  corvina_test::TempFolder folder_;
  std::string path_;
  HWND window_ = nullptr;
  char savedTestFolder_[sizeof TestFolder];
};

constexpr const char* kStagesToSongs = "1081 1082 1097 1098 1099 1083";
constexpr const char* kAllExitStages = "1081 1082 1097 1098 1099 1083 1084 1085 1086";

// The title shows the song's name, with "* " once it is modified.
TEST_F(SongCommands, TitleShowsTheNameAndTheModifiedMark) {
  UpdateMainTitle(-1);
  EXPECT_EQ(Caption(window_), "Tune");
  MarkSongModified();
  EXPECT_EQ(Song().modified, 1);
  EXPECT_EQ(Caption(window_), "* Tune");
  EXPECT_TRUE(SaveSongCommand(1));
  EXPECT_EQ(Caption(window_), "Tune");
}

// Exit with a modified song asks to save it; Cancel leaves the program running after the
// song stage, and the song stays modified.
TEST_F(SongCommands, ExitAsksAndCancelKeepsTheProgramRunning) {
  Song().modified = 1;
  g_answers = {AnswerCancel};
  RunExitSequence();
  ASSERT_EQ(g_asked.size(), 1u);
  EXPECT_EQ(g_asked[0].text, "Tune has been modified but not saved, do you want to save the file now?");
  EXPECT_EQ(Stages(), kStagesToSongs);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(AppClosing.load(), 0);
  EXPECT_EQ(Song().modified, 1);
  EXPECT_FALSE(FileExists(path_.c_str()));
}

// A Yes whose save fails is reported, and Exit stops: the program runs on with the song
// still modified. Open stops the same way before its dialog.
TEST_F(SongCommands, FailedSaveStopsExitAndOpen) {
  std::string gone = folder_.File("gone") + "\\Tune.trk";
  SetPath(gone);
  Song().modified = 1;
  g_answers = {AnswerYes, AnswerOk};
  RunExitSequence();
  ASSERT_EQ(g_asked.size(), 2u);
  EXPECT_EQ(g_asked[1].title, "File Error");
  EXPECT_EQ(Stages(), kStagesToSongs);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_EQ(AppClosing.load(), 0);
  EXPECT_EQ(Song().modified, 1);

  g_asked.clear();
  g_answers = {AnswerYes, AnswerOk};
  OpenSongCommand();
  EXPECT_EQ(g_asked.size(), 2u);
  EXPECT_TRUE(g_dialogsSeen.empty()) << "no open dialog after a failed save";
}

// Open with a chosen path longer than a song's path opens nothing: the path is never cut to a
// shorter one and loaded, and the current song stays.
TEST_F(SongCommands, OpenOfAnOverlongPathOpensNothing) {
  SetFileDialogAnswerHook(ChooseOverlongPath);
  OpenSongCommand();
  ASSERT_EQ(g_dialogsSeen.size(), 1u);
  EXPECT_TRUE(g_asked.empty()) << g_asked[0].text;
  EXPECT_EQ(OpenSongCount, 1);
  EXPECT_EQ(std::string(Song().songPath), path_);
}

// Yes on an untitled song goes to the real save dialog; the song is saved under the typed name
// and the shut-down stages run to the end, destroying the main window.
TEST_F(SongCommands, YesSavesAnUntitledSongThroughTheSaveDialogAndExitGoesOn) {
  SetPath("Untitled Song");
  Song().modified = 1;
  g_answers = {AnswerYes};
  SetFileDialogAnswerHook(RealSaveDialog);
  std::string typed = folder_.File("Named");
  {
    DialogDriver driver("Save Song File", [&](HWND dialog) {
      SetName(dialog, typed);
      PressOk(dialog);
    });
    RunExitSequence();
    EXPECT_TRUE(driver.found);
  }
  EXPECT_TRUE(FileExists((typed + ".trk").c_str()));
  EXPECT_EQ(OpenSongCount, 0) << "every song closed";
  EXPECT_EQ(Stages(), kAllExitStages);
  EXPECT_FALSE(IsWindow(window_));
}

}  // namespace
