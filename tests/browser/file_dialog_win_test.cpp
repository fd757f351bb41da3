// The real common dialogs under Wine: a driver thread finds the dialog by its caption, reads and
// sets its controls and presses its buttons while RunFileDialog runs it on this thread. The
// questions of the hook are answered by the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/browser/file_dialog_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace file_dialog_test;

struct DialogAsked {
  std::string text, title;
  unsigned type;
};
std::vector<DialogAsked> g_dialog_asked;
std::atomic<int> g_askedCount{0};
std::atomic<int> g_nextAnswer{AnswerNo};

int KeepQuestion(const char* text, const char* title, unsigned type) {
  g_dialog_asked.push_back({text ? text : "", title ? title : "", type});
  g_askedCount.fetch_add(1);
  return g_nextAnswer.load();
}

// Every dialog is shown for real.
int ShowForReal(const FileDialogPlan&, char*, size_t) { return -1; }

class FileDialogWin : public TwoOpenSongs {
 protected:
  void SetUp() override {
    TwoOpenSongs::SetUp();
    song_ = folder_.File("Demo Song.trk");
    SetSongPath(0, song_);
    SetSongPath(1, folder_.File("Other.trk"));
    g_dialog_asked.clear();
    g_askedCount = 0;
    g_nextAnswer = AnswerNo;
    SetMessageAnswerHook(KeepQuestion);
    SetFileDialogAnswerHook(ShowForReal);
  }
  corvina_test::TempFolder folder_;
  std::string song_;
};

// "Save Song File" proposes the song's own name in its folder, shows "Write Protect" from the
// song, writes the box back on every click, and adds the default extension to a typed name.
TEST_F(FileDialogWin, SaveDialogProposesTheNameAndKeepsWriteProtect) {
  SongSettings.WriteProtect = 1;
  std::string proposed, label;
  bool boxTicked = false;
  int16_t protectAfterClick = -1;
  int16_t result;
  {
    DialogDriver driver("Save Song File", [&](HWND dialog) {
      proposed = ControlText(dialog, kFileNameEdit);
      HWND templ = TemplateOf(dialog, 1024);
      if (!templ) return;
      label = ControlText(templ, 1095);
      boxTicked = IsDlgButtonChecked(templ, 1024) == BST_CHECKED;
      SendMessageA(GetDlgItem(templ, 1024), BM_CLICK, 0, 0);
      protectAfterClick = SongSettings.WriteProtect;
      SetName(dialog, folder_.File("Renamed"));
      PressOk(dialog);
    });
    result = RunFileDialog(FileDialogSongSave, 0, nullptr, 1);
    EXPECT_TRUE(driver.found);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(proposed, "Demo Song.trk");
  EXPECT_EQ(label, "Write Protect");
  EXPECT_TRUE(boxTicked);
  EXPECT_EQ(protectAfterClick, 0);
  EXPECT_EQ(SongSettings.WriteProtect, 0);
  EXPECT_STREQ(ChosenFilePath, folder_.File("Renamed.trk").c_str());
  EXPECT_TRUE(g_dialog_asked.empty()) << "a new name asks nothing";
}

// An existing file is replaced only after Yes; No keeps the dialog open with the name.
TEST_F(FileDialogWin, ExistingFileAsksBeforeItIsReplaced) {
  ASSERT_TRUE(corvina_test::WriteWholeFile(song_, "old"));
  bool openAfterNo = false;
  std::string nameAfterNo;
  int16_t result;
  {
    DialogDriver driver("Save Song File", [&](HWND dialog) {
      g_nextAnswer = AnswerNo;
      PressOk(dialog);
      if (!WaitFor([] { return g_askedCount.load() == 1; })) return;
      Sleep(200);
      openAfterNo = IsWindow(dialog) && IsWindowVisible(dialog);
      nameAfterNo = ControlText(dialog, kFileNameEdit);
      g_nextAnswer = AnswerYes;
      PressOk(dialog);
    });
    result = RunFileDialog(FileDialogSongSave, 0, nullptr, 1);
  }
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(openAfterNo);
  EXPECT_EQ(nameAfterNo, "Demo Song.trk");
  ASSERT_EQ(g_dialog_asked.size(), 2u);
  EXPECT_EQ(g_dialog_asked[0].text, song_ + " already exists.\r\nDo you want to replace it?");
  EXPECT_EQ(g_dialog_asked[0].title, "Save Song File");
  EXPECT_EQ(g_dialog_asked[0].type, MessageYesNo | MessageIconExclamation);
  EXPECT_STREQ(ChosenFilePath, song_.c_str());
  EXPECT_EQ(corvina_test::ReadWholeFile(song_), "old") << "the dialog itself writes nothing";
}

// The name of another open song is refused with a message; the dialog stays open until
// cancelled, and a cancel leaves the last choice as it was.
TEST_F(FileDialogWin, NameOfAnotherOpenSongIsRefused) {
  std::string other = folder_.File("Other.trk");
  bool openAfterRefusal = false;
  int16_t result;
  {
    DialogDriver driver("Save Song File", [&](HWND dialog) {
      SetName(dialog, other);
      PressOk(dialog);
      if (!WaitFor([] { return g_askedCount.load() == 1; })) return;
      Sleep(200);
      openAfterRefusal = IsWindow(dialog) && IsWindowVisible(dialog);
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    result = RunFileDialog(FileDialogSongSave, 0, nullptr, 1);
  }
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(openAfterRefusal);
  ASSERT_EQ(g_dialog_asked.size(), 1u);
  EXPECT_EQ(g_dialog_asked[0].text, other + " has already been opened in this session of Corvina.\r\n\r\n"
                                     "Please select a different name if you want to save this "
                                     "song, or close the existing song which uses this file.");
  EXPECT_EQ(g_dialog_asked[0].title, "Save Song File");
  EXPECT_EQ(g_dialog_asked[0].type & 0xF0u, static_cast<unsigned>(MessageIconExclamation));
  EXPECT_STREQ(ChosenFilePath, "before");
}

// "Open Song File" takes an existing song through the real dialog, with "Preview Songs" below
// the standard controls, and never asks before opening.
TEST_F(FileDialogWin, OpenDialogTakesAnExistingSong) {
  std::string path = folder_.File("Existing.trk");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, "song"));
  std::string label;
  int16_t result;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      HWND templ = TemplateOf(dialog, 1024);
      if (templ) label = ControlText(templ, 1092);
      SetName(dialog, path);
      PressOk(dialog);
    });
    result = RunFileDialog(FileDialogSongOpen, 0, nullptr, 1);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(label, "Preview Songs");
  EXPECT_STREQ(ChosenFilePath, path.c_str());
  EXPECT_STREQ(MultiSelectBuffer, path.c_str());
  EXPECT_TRUE(g_dialog_asked.empty());
}

// With song windows on, several songs typed in quotes come back as the folder and the names; the
// chosen path is the folder alone.
TEST_F(FileDialogWin, SongWindowsOpenSeveralSongs) {
  SongWindowsMode = 1;
  for (const char* name : {"One.trk", "Two.trk"})
    ASSERT_TRUE(corvina_test::WriteWholeFile(folder_.File(name), "song"));
  int16_t result;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      // A folder typed and entered becomes the dialog's folder, and the hook empties the name box
      // on the folder change; the names are then taken from that folder.
      SetName(dialog, folder_.path());
      PressOk(dialog);
      WaitFor([&] { return ControlText(dialog, kFileNameEdit).empty(); }, 5000);
      SetName(dialog, "\"One.trk\" \"Two.trk\"");
      PressOk(dialog);
    });
    result = RunFileDialog(FileDialogSongOpen, 0, nullptr, 1);
  }
  ASSERT_EQ(result, 1);
  std::string folder = folder_.path();
  EXPECT_STREQ(ChosenFilePath, folder.c_str());
  std::string list(MultiSelectBuffer, folder.size() + 18);
  EXPECT_EQ(list, folder + std::string("\0One.trk\0Two.trk\0\0", 18));
}

// The template's box writes its option on every click, and a click on its label ticks it as the
// box's own text would; each dialog opens with the option cleared.
TEST_F(FileDialogWin, TemplateBoxAndLabelKeepTheOption) {
  SongPreviewOn = 1;
  int16_t atOpen = -1, afterBox = -1, afterLabel = -1;
  bool tickedAfterLabel = true;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      HWND templ = TemplateOf(dialog, 1024);
      if (!templ) return;
      atOpen = SongPreviewOn;
      SendMessageA(GetDlgItem(templ, 1024), BM_CLICK, 0, 0);
      afterBox = SongPreviewOn;
      HWND label = GetDlgItem(templ, 1092);
      SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
      SendMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
      afterLabel = SongPreviewOn;
      tickedAfterLabel = IsDlgButtonChecked(templ, 1024) == BST_CHECKED;
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 0);
  }
  EXPECT_EQ(atOpen, 0);
  EXPECT_EQ(afterBox, 1);
  EXPECT_EQ(afterLabel, 0);
  EXPECT_FALSE(tickedAfterLabel);
}

// Choosing another file type writes the typed name back without its known extension.
TEST_F(FileDialogWin, TypeChangeDropsAKnownExtension) {
  std::string after;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      SetName(dialog, "Tune.trk");
      HWND types = GetDlgItem(dialog, 1136);
      SendMessageA(types, CB_SETCURSEL, 1, 0);
      // A choice in the list ends with these two notifications.
      for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1136, code), reinterpret_cast<LPARAM>(types));
      after = ControlText(dialog, kFileNameEdit);
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogSongOpen, 0, nullptr, 1), 0);
  }
  EXPECT_EQ(after, "Tune");
}

}  // namespace
