// What every file dialog but the browser adds to the common dialog, under Wine on the real
// dialog: OK while Cancel has the focus cancels, a right click on the title bar closes it, F1
// asks for its help page, and closing a track's export dialog ends the track-by-track export
// where "S&kip" goes on to the next track.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "base/message_dialog.h"
#include "samples/mixdown.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/browser/file_dialog_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace file_dialog_test;

std::vector<std::string> g_subclassMessages;

int RecordSubclassMessage(const char* text, const char*, unsigned) {
  g_subclassMessages.push_back(text ? text : "");
  return AnswerNo;
}

int SubclassShownForReal(const FileDialogPlan&, char*, size_t) { return -1; }

class DialogSubclassWin : public TwoOpenSongs {
 protected:
  void SetUp() override {
    TwoOpenSongs::SetUp();
    g_subclassMessages.clear();
    SetMessageAnswerHook(RecordSubclassMessage);
    SetFileDialogAnswerHook(SubclassShownForReal);
    song_ = folder_.File("Chosen.trk");
    ASSERT_TRUE(corvina_test::WriteWholeFile(song_, "song"));
  }
  void TearDown() override {
    ExportTrackIndex = -1;
    TwoOpenSongs::TearDown();
  }
  // Runs "Open Song File" with an existing song typed in and the script's action on it.
  int OpenSongWith(const std::function<void(HWND)>& action) {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      SetName(dialog, song_);
      action(dialog);
    });
    return RunFileDialog(FileDialogSongOpen, 0, nullptr, 1);
  }
  corvina_test::TempFolder folder_;
  std::string song_;
};

TEST_F(DialogSubclassWin, OkWhileCancelHasTheFocusCancels) {
  // With the focus on OK the typed song is taken; with it on Cancel the same OK cancels.
  EXPECT_EQ(OpenSongWith([](HWND dialog) { PressOk(dialog); }), 1);
  EXPECT_EQ(OpenSongWith([](HWND dialog) {
              PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDCANCEL)), TRUE);
              Sleep(100);
              PressOk(dialog);
            }),
            0);
}

TEST_F(DialogSubclassWin, ARightClickOnTheTitleBarClosesTheDialog) {
  bool closed = false;
  EXPECT_EQ(OpenSongWith([&](HWND dialog) {
              RECT r{};
              GetWindowRect(dialog, &r);
              const LPARAM at = MAKELPARAM(r.left + 40, r.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2);
              PostMessageA(dialog, WM_NCRBUTTONDOWN, HTCAPTION, at);
              PostMessageA(dialog, WM_NCRBUTTONUP, HTCAPTION, at);
              closed = WaitFor([&] { return !IsWindow(dialog); }, 3000);
            }),
            0);
  EXPECT_TRUE(closed);
}

TEST_F(DialogSubclassWin, HelpAsksForTheDialogsHelpPage) {
  // This test program has no help file beside it: the request ends in the help's own message.
  EXPECT_EQ(OpenSongWith([](HWND dialog) {
              HELPINFO info{};
              info.cbSize = sizeof info;
              info.iContextType = HELPINFO_WINDOW;
              info.hItemHandle = dialog;
              SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
              PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            }),
            0);
  ASSERT_EQ(g_subclassMessages.size(), 1u);
  EXPECT_EQ(g_subclassMessages[0], "Error loading Help file.");
}

TEST_F(DialogSubclassWin, ClosingATracksExportEndsTheExportWhereSkipGoesOn) {
  for (const bool close : {false, true}) {
    ExportTrackIndex = 2;
    {
      DialogDriver driver("Export Song", [&](HWND dialog) {
        PostMessageA(dialog, close ? WM_CLOSE : WM_COMMAND, close ? 0 : IDCANCEL, 0);
      });
      EXPECT_EQ(RunFileDialog(FileDialogSoundFile, -1, nullptr, 1), 0);
    }
    EXPECT_EQ(ExportTrackIndex, close ? -1 : 2) << (close ? "closed" : "skipped");
  }
}

}  // namespace

// ---- "Open Song File" with "Preview Songs" ----------------------------------------------------------

namespace {

void SelectListItem(HWND dialog, int item) {
  HWND view = FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr);
  HWND list = FindWindowExA(view, nullptr, "SysListView32", nullptr);
  LVITEMA state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
}

class SongPreviewWin : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    SetMessageAnswerHook(RecordSubclassMessage);
    SetFileDialogAnswerHook(SubclassShownForReal);
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    // The folder's only song, saved for real; the open song is another, untitled one.
    song_ = folder_.File("Audition.trk");
    ASSERT_TRUE(AddOpenSong(song_.c_str(), 0));
    ResetSongToDefaults(0);
    ASSERT_TRUE(SaveSongFile(song_.c_str(), 0));
    // The open song is another one (its file is elsewhere).
    std::snprintf(OpenSongTable[0].songPath, sizeof OpenSongTable[0].songPath, "%s", "C:\\Current.trk");
    ASSERT_EQ(OpenSongCount, 1);
  }
  void TearDown() override {
    EndSongFileAudition();
    FreeOpenSongTable();
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    SongFixture::TearDown();
  }
  std::string CurrentPath() const {
    return CurrentSongIndex >= 0 && OpenSongTable ? OpenSongTable[CurrentSongIndex].songPath : "";
  }
  // Takes the dialog to the song's folder, as a typed folder name does, and selects the song;
  // the template with "Preview Songs", or null.
  HWND SelectTheSong(HWND dialog) {
    HWND templ = TemplateOf(dialog, 1024);
    if (!templ) return nullptr;
    SetName(dialog, folder_.path());
    PressOk(dialog);
    Sleep(400);
    SelectListItem(dialog, 0);
    return templ;
  }
  corvina_test::TempFolder folder_;
  std::string song_;
};

TEST_F(SongPreviewWin, TickingPreviewSongsAuditionsTheSelectedSongUntilTheDialogCloses) {
  std::string withoutPreview, withPreview, afterUntick;
  int auditionWithout = -1, auditionWith = -1, auditionAfter = -1;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      HWND templ = SelectTheSong(dialog);
      if (!templ) return;
      Sleep(200);
      auditionWithout = SongFileAudition;
      withoutPreview = CurrentPath();
      SendMessageA(GetDlgItem(templ, 1024), BM_CLICK, 0, 0);
      Sleep(300);
      auditionWith = SongFileAudition;
      withPreview = CurrentPath();
      SendMessageA(GetDlgItem(templ, 1024), BM_CLICK, 0, 0);
      Sleep(200);
      auditionAfter = SongFileAudition;
      afterUntick = CurrentPath();
      SendMessageA(GetDlgItem(templ, 1024), BM_CLICK, 0, 0);
      Sleep(300);
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 0);
  }
  EXPECT_EQ(auditionWithout, 0) << "a selection without the preview plays nothing";
  EXPECT_EQ(auditionWith, 1);
  EXPECT_EQ(withPreview, song_);
  EXPECT_EQ(auditionAfter, 0) << "unticking stops the audition";
  EXPECT_NE(afterUntick, song_);
  EXPECT_EQ(SongFileAudition, 0) << "the audition ends with the dialog";
  EXPECT_EQ(OpenSongCount, 1);
  EXPECT_NE(CurrentPath(), song_);
}

// With "Preview Songs" on, the right button pressed in the list stops the song auditioned.
TEST_F(SongPreviewWin, TheRightButtonInTheListStopsTheAudition) {
  int auditionBefore = -1, auditionAfter = -1;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      HWND templ = SelectTheSong(dialog);
      if (!templ) return;
      SendMessageA(GetDlgItem(templ, 1024), BM_CLICK, 0, 0);
      Sleep(300);
      auditionBefore = SongFileAudition;
      HWND list = FindWindowExA(FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr), nullptr, "SysListView32",
                                nullptr);
      RECT client{};
      GetClientRect(list, &client);
      const LPARAM point = MAKELPARAM(client.right - 5, client.bottom - 5);
      PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, point);
      PostMessageA(list, WM_RBUTTONUP, 0, point);
      Sleep(500);
      // A menu the shell may have opened for the press goes.
      if (HWND menu = FindWindowA("#32768", nullptr)) PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
      Sleep(200);
      auditionAfter = SongFileAudition;
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 0);
  }
  EXPECT_EQ(auditionBefore, 1);
  EXPECT_EQ(auditionAfter, 0);
}

}  // namespace

// ---- The MIDI sound file editor ---------------------------------------------------------------------

namespace {

TEST_F(DialogSubclassWin, ApplyWritesTheSoundFileAndTheEditorStaysOpen) {
  const std::string name = folder_.File("Strings");
  std::string ok;
  bool cancelShown = true, openAfterApply = false;
  int16_t editedAfterApply = 0;
  {
    DialogDriver driver("Midi Sound Files", [&](HWND dialog) {
      HWND templ = TemplateOf(dialog, 1094);
      if (!templ) return;
      ok = ControlText(dialog, IDOK);
      cancelShown = IsWindowVisible(GetDlgItem(dialog, IDCANCEL)) != FALSE;
      SetDlgItemTextA(templ, 1006, "48");
      SetDlgItemTextA(templ, 1094, "1");
      SetDlgItemTextA(templ, 1005, "");
      SetDlgItemTextA(templ, 1007, "");
      SetName(dialog, name);
      PressOk(dialog);
      Sleep(400);
      openAfterApply = IsWindow(dialog) != FALSE;
      editedAfterApply = MdfFieldsEdited;
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogMidiSoundFile, 0, nullptr, 0), 0);
  }
  EXPECT_EQ(ok, "&Apply");
  EXPECT_FALSE(cancelShown);
  EXPECT_TRUE(openAfterApply);
  EXPECT_EQ(editedAfterApply, 1);
  const std::string written = corvina_test::ReadWholeFile(name + ".mdf");
  ASSERT_FALSE(written.empty()) << "the name gets \".mdf\"";
  EXPECT_EQ(written.substr(0, 10), "48,1,-1,-1");
}

}  // namespace
