// The audio export dialog under Wine as a user works it: the song's export shows its options from
// the preferences, clearing "Whole bars" clears and disables "Loop", the MIDI format hides every
// format list and WAV shows them again; a track's export hides the song's options and its Cancel
// reads "S&kip".
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include <array>
#include <string>

#include "browser/file_dialog.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "samples/mixdown.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/browser/file_dialog_fixture.h"

namespace {

using namespace file_dialog_test;

// Works the real export dialog through window messages and compares its controls with the export
// globals. The fixture sets those globals to known values and installs this hook, whose -1 lets
// the dialog appear instead of answering for it. Each test gives a DialogDriver a script that acts
// on the open dialog during RunFileDialog, copies what it sees into locals and posts Cancel. The
// checks come after the driver's block has ended.
int ExportShownForReal(const FileDialogPlan&, char*, size_t) { return -1; }
int ExportNoQuestions(const char*, const char*, unsigned) { return AnswerNo; }

class ExportDialogWin : public TwoOpenSongs {
 protected:
  void SetUp() override {
    TwoOpenSongs::SetUp();
    SetMessageAnswerHook(ExportNoQuestions);
    SetFileDialogAnswerHook(ExportShownForReal);
    // TearDown restores these by position, so both lists must keep the same order. Without the
    // copy, the clicks a test makes would carry over into later tests.
    saved_ = {ExportSaveMix, ExportWholeBars, ExportLoop, ExportFormatIndex};
    ExportSaveMix = 1;
    ExportWholeBars = 1;
    ExportLoop = 1;
    ExportFormatIndex = 1;
  }
  void TearDown() override {
    ExportSaveMix = saved_[0];
    ExportWholeBars = saved_[1];
    ExportLoop = saved_[2];
    ExportFormatIndex = saved_[3];
    // A track index left at 0 would turn a later song export into a track's export.
    ExportTrackIndex = -1;
    TwoOpenSongs::TearDown();
  }
  std::array<int16_t, 4> saved_{};
};

void ChooseFileType(HWND dialog, int index) {
  HWND types = GetDlgItem(dialog, 1136);
  SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL does not notify the parent, so the notifications a user's choice would cause are
  // sent by hand. SendMessageA returns once the dialog has handled them, so callers can read the
  // new state at once.
  for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1136, code), reinterpret_cast<LPARAM>(types));
}

// False also when a parent window is hidden or the template has no control with this id.
bool Shown(HWND templ, int id) { return IsWindowVisible(GetDlgItem(templ, id)) != FALSE; }

// The position of the file type whose text names MIDI files (the list offers MP3 only with the
// encoder, so the position differs from machine to machine).
int MidiTypeIndex(HWND dialog) {
  HWND types = GetDlgItem(dialog, 1136);
  const int n = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[128] = "";
    // The length excludes the terminating null, so texts of up to 126 characters are read and
    // longer ones are skipped before they could overrun the buffer.
    if (SendMessageA(types, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 127) continue;
    SendMessageA(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    if (std::strstr(text, "*.mid")) return i;
  }
  return -1;
}

TEST_F(ExportDialogWin, WholeBarsLoopAndTheFormatLists) {
  // The flags start opposite to what is expected, so a script that returns early for want of the
  // template fails the checks.
  bool loopEnabledAtOpen = false, loopEnabledAfter = true, loopTickedAfter = true;
  bool rateAtOpen = false, mp3AtOpen = true, rateForMidi = true, mp3ForMidi = true, rateAgain = false;
  int16_t formatForMidi = 0;
  int rateEntries = 0, midiIndex = -1;
  LONG heightAtOpen = 0, heightForMidi = 0, heightAgain = 0;
  {
    DialogDriver driver("Export Song", [&](HWND dialog) {
      HWND templ = TemplateOf(dialog, 1026);
      if (!templ) return;
      RECT r{};
      GetWindowRect(dialog, &r);
      heightAtOpen = r.bottom - r.top;
      loopEnabledAtOpen = IsWindowEnabled(GetDlgItem(templ, 1025)) != FALSE;
      rateAtOpen = Shown(templ, 1174);
      mp3AtOpen = Shown(templ, 1245);
      rateEntries = static_cast<int>(SendMessageA(GetDlgItem(templ, 1174), CB_GETCOUNT, 0, 0));
      SendMessageA(GetDlgItem(templ, 1026), BM_CLICK, 0, 0);
      loopEnabledAfter = IsWindowEnabled(GetDlgItem(templ, 1025)) != FALSE;
      loopTickedAfter = IsDlgButtonChecked(templ, 1025) == BST_CHECKED;
      midiIndex = MidiTypeIndex(dialog);
      ChooseFileType(dialog, midiIndex);
      formatForMidi = ExportFormatIndex;
      rateForMidi = Shown(templ, 1174);
      mp3ForMidi = Shown(templ, 1245);
      GetWindowRect(dialog, &r);
      heightForMidi = r.bottom - r.top;
      ChooseFileType(dialog, 0);
      rateAgain = Shown(templ, 1174);
      GetWindowRect(dialog, &r);
      heightAgain = r.bottom - r.top;
      // Posted, not sent, so the script does not wait inside the dialog's closing.
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogSoundFile, -1, nullptr, 1), 0);
  }
  EXPECT_TRUE(loopEnabledAtOpen);
  EXPECT_TRUE(rateAtOpen);
  EXPECT_FALSE(mp3AtOpen);
  EXPECT_EQ(rateEntries, 8);
  EXPECT_FALSE(loopEnabledAfter);
  EXPECT_FALSE(loopTickedAfter);
  // Both options stay cleared although the dialog ended with Cancel.
  EXPECT_EQ(ExportWholeBars, 0);
  EXPECT_EQ(ExportLoop, 0);
  // Must stop the test here: with -1 for a type not found, the next check would compare 0 with 0
  // and pass.
  ASSERT_GE(midiIndex, 1) << "the MIDI type follows the WAV type";
  // List positions count from 0 and formats from 1, so the type at position 2 is stored as 3.
  EXPECT_EQ(formatForMidi, midiIndex + 1) << "the chosen type is kept";
  EXPECT_FALSE(rateForMidi);
  EXPECT_FALSE(mp3ForMidi);
  // The dialog shrinks when the lists are hidden and must regain its exact height when they
  // return.
  EXPECT_LT(heightForMidi, heightAtOpen);
  EXPECT_TRUE(rateAgain);
  EXPECT_EQ(heightAgain, heightAtOpen);
}

TEST_F(ExportDialogWin, ATracksExportSkipsInsteadOfCancelling) {
  ExportTrackIndex = 0;
  std::string cancel;
  bool saveMixShown = true;
  {
    DialogDriver driver("Export Song", [&](HWND dialog) {
      // Found by the rate list's id, because the song options are what this export hides.
      HWND templ = TemplateOf(dialog, 1174);
      if (!templ) return;
      cancel = ControlText(dialog, IDCANCEL);
      saveMixShown = Shown(templ, 1024);
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(RunFileDialog(FileDialogSoundFile, -1, nullptr, 1), 0);
  }
  EXPECT_EQ(cancel, "S&kip");
  EXPECT_FALSE(saveMixShown);
}

}  // namespace
