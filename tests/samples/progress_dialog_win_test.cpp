// The progress dialog under Wine: the real "IDD_FILECOPY" dialog over a real window, its bar and
// texts, the cancel flag set by Esc, Enter, Cancel, Save and closing, and the windows it disables.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "samples/progress_dialog.h"
#include "ui/appearance.h"
#include "ui/colours.h"

namespace {

// The buffer starts empty, so a window without text gives an empty string; a text longer than 299
// characters comes back cut.
std::string Text(HWND window) {
  char text[300] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// Gives each test two visible top-level windows: the dialog's owner, which also stands as
// MainWindow, and an unrelated one that shows whether the dialog disables more than its owner.
class ProgressDialogWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_ = CreateWindowExA(0, "STATIC", "Corvina", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                             300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    other_ = CreateWindowExA(0, "STATIC", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 420, 0, 200,
                             200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    MainWindow = owner_;
  }
  void TearDown() override {
    // Goes first, while the owner still exists; it does nothing when the test has already closed
    // the dialog.
    CloseProgressDialog();
    DestroyWindow(other_);
    DestroyWindow(owner_);
    MainWindow = nullptr;
    MSG m;
    // The tests share one thread and so one message queue. What is left in it is dropped
    // undispatched, so that the next test's updates do not pump it.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Read from the shared state at each call, so it follows every opening and is null after a
  // close.
  static HWND Dialog() { return static_cast<HWND>(ProgressDialogState.Dialog); }
  static HWND Item(int id) { return GetDlgItem(Dialog(), id); }
  HWND owner_ = nullptr;
  HWND other_ = nullptr;
};

TEST_F(ProgressDialogWindows, TheBarAndTheTextsShowTheUpdates) {
  OpenProgressDialog(owner_, "mix.wav");
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Dialog()));
  EXPECT_EQ(Text(Dialog()), " mix.wav");
  EXPECT_FALSE(IsWindowVisible(Item(ProgressSaveButtonId)));
  EXPECT_TRUE(IsWindowVisible(Item(ProgressCancelButtonId)));
  EXPECT_EQ(SendMessageA(Item(ProgressBarId), PBM_GETPOS, 0, 0), 0);

  UpdateProgressDialog(150, 3, "Copying", "left", 0);
  EXPECT_TRUE(IsWindowVisible(Item(ProgressBarId)));
  // The percentage is held to the bar's range: 150 shows as 100.
  EXPECT_EQ(SendMessageA(Item(ProgressBarId), PBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(Text(Item(ProgressMainTextId)), "Copying bar 3");
  EXPECT_EQ(Text(Item(ProgressSecondTextId)), "left");

  // A bar number of -1 hides the progress bar and leaves the " bar N" ending off the main text;
  // the null second text keeps "left" in place.
  UpdateProgressDialog(30, -1, "Searching", nullptr, 0);
  EXPECT_FALSE(IsWindowVisible(Item(ProgressBarId)));
  EXPECT_EQ(Text(Item(ProgressMainTextId)), "Searching");
  EXPECT_EQ(Text(Item(ProgressSecondTextId)), "left");

  // Opening again only renames.
  HWND first = Dialog();
  OpenProgressDialog(owner_, "other.wav");
  EXPECT_EQ(Dialog(), first);
  EXPECT_EQ(Text(Dialog()), " other.wav");
  CloseProgressDialog();
  EXPECT_EQ(Dialog(), nullptr);
  // The handle saved earlier shows that the window itself is destroyed, not just the pointer
  // cleared.
  EXPECT_FALSE(IsWindow(first));
  // Without a dialog updates and closes do nothing.
  UpdateProgressDialog(10, 1, "Copying", nullptr, 0);
  CloseProgressDialog();
}

// Each case posts one message and lets the next update pump it. The keys go to the owner rather
// than the dialog, so they count whichever of the job's windows receives them; Save is told apart
// from the other ways out by the value 2.
TEST_F(ProgressDialogWindows, EscEnterCancelSaveAndClosingSetTheCancelFlag) {
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    bool toDialog;
    int16_t cancel;
  } cases[] = {
      {"Esc pressed while a job updates", WM_KEYDOWN, VK_ESCAPE, false, 1},
      {"Enter pressed while a job updates", WM_KEYDOWN, VK_RETURN, false, 1},
      {"another key", WM_KEYDOWN, 'A', false, 0},
      {"the Cancel button", WM_COMMAND, ProgressCancelButtonId, true, 1},
      {"the Save button", WM_COMMAND, ProgressSaveButtonId, true, 2},
      {"closing the dialog", WM_CLOSE, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenProgressDialog(owner_, "job");
    ASSERT_NE(Dialog(), nullptr);
    // The case before may have left 1 or 2 in the flag; opening the dialog clears it.
    EXPECT_EQ(ProgressDialogState.Cancel.load(), 0);
    PostMessageA(c.toDialog ? Dialog() : owner_, c.message, c.wParam, 0);
    // A throttle of 0 makes this update run at once and pump the posted message.
    UpdateProgressDialog(50, 2, "Copying", nullptr, 0);
    EXPECT_EQ(ProgressDialogState.Cancel.load(), c.cancel);
    CloseProgressDialog();
    // The flag outlives the dialog for the job to read.
    EXPECT_EQ(ProgressDialogState.Cancel.load(), c.cancel);
  }
}

// The first update passes and starts the 30000 ms interval. The second falls inside it, so Esc
// stays in the queue and the text stays at bar 1; the third has no throttle and delivers the key.
TEST_F(ProgressDialogWindows, AThrottledUpdatePumpsNothing) {
  OpenProgressDialog(owner_, "job");
  UpdateProgressDialog(10, 1, "Copying", nullptr, 30000);
  PostMessageA(owner_, WM_KEYDOWN, VK_ESCAPE, 0);
  UpdateProgressDialog(20, 2, "Copying", nullptr, 30000);  // well inside the throttle
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 0);
  EXPECT_EQ(Text(Item(ProgressMainTextId)), "Copying bar 1");
  UpdateProgressDialog(20, 2, "Copying", nullptr, 0);
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 1);
}

TEST_F(ProgressDialogWindows, OtherWindowsWaitWhileItShowsAndADisabledOwnerStaysDisabled) {
  OpenProgressDialog(owner_, "job");
  EXPECT_FALSE(IsWindowEnabled(other_));
  EXPECT_FALSE(IsWindowEnabled(owner_));
  CloseProgressDialog();
  EXPECT_TRUE(IsWindowEnabled(other_));
  EXPECT_TRUE(IsWindowEnabled(owner_));

  // The owner is disabled before the dialog opens, so closing must enable only the windows that
  // were enabled at the opening.
  EnableWindow(owner_, FALSE);
  OpenProgressDialog(owner_, "job");
  CloseProgressDialog();
  EXPECT_FALSE(IsWindowEnabled(owner_));
  EXPECT_TRUE(IsWindowEnabled(other_));
  EnableWindow(owner_, TRUE);
}

TEST_F(ProgressDialogWindows, TheNoticeFormsHaveNoBarAndOnlyTheModalOneDisablesTheOthers) {
  OpenNoticeDialog("Learning the centre note");
  ASSERT_NE(Dialog(), nullptr);
  // The notice has no bar control at all, unlike the copy dialog, which hides its bar; an update
  // must cope with the missing control.
  EXPECT_EQ(Item(ProgressBarId), nullptr);
  EXPECT_NE(Item(ProgressCancelButtonId), nullptr);
  EXPECT_EQ(Text(Dialog()), " Learning the centre note");
  EXPECT_FALSE(IsWindowEnabled(other_));
  UpdateProgressDialog(0, -1, "Play the note", nullptr, 0);
  EXPECT_EQ(Text(Item(ProgressMainTextId)), "Play the note");
  CloseProgressDialog();
  EXPECT_TRUE(IsWindowEnabled(other_));

  OpenNonModalNoticeDialog("Tap the beat");
  ASSERT_NE(Dialog(), nullptr);
  EXPECT_EQ(Item(ProgressBarId), nullptr);
  EXPECT_TRUE(IsWindowEnabled(other_));
  EXPECT_TRUE(IsWindowEnabled(owner_));
  // The non-modal form takes Cancel the same way: the command waits in the queue until the next
  // update pumps it.
  PostMessageA(Dialog(), WM_COMMAND, ProgressCancelButtonId, 0);
  UpdateProgressDialog(0, -1, "Tap", nullptr, 0);
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 1);
  CloseProgressDialog();
  EXPECT_TRUE(IsWindowEnabled(other_));
}

// The edit colour's brush is the scheme's own: after a change of scheme the dialog paints with the
// new colour (a brush kept from the first dialog kept the old one for the rest of the run).
TEST_F(ProgressDialogWindows, TheEditBrushFollowsTheColourScheme) {
  // The colour table is global, so its value is kept here and put back at the end.
  const int32_t kept = ColourElements[6].ecolor;
  // Asks the dialog for its edit brush as an edit control does before painting, then reads the
  // colour out of the brush returned.
  auto editBrushColour = [] {
    HDC dc = GetDC(Dialog());
    const HGDIOBJ brush = reinterpret_cast<HGDIOBJ>(
        SendMessageA(Dialog(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), 0));
    ReleaseDC(Dialog(), dc);
    LOGBRUSH lb{};
    // A null or deleted brush is no OBJ_BRUSH; CLR_INVALID equals neither test colour, so the
    // comparison fails instead of reading a dead handle.
    if (GetObjectType(brush) != OBJ_BRUSH) return static_cast<COLORREF>(CLR_INVALID);
    GetObjectA(brush, sizeof lb, &lb);
    return lb.lbColor & 0xFFFFFF;
  };
  // Two different colours are needed: with one alone, a brush kept from the first opening would
  // pass as well.
  const COLORREF colours[] = {RGB(10, 200, 30), RGB(200, 20, 120)};
  for (COLORREF c : colours) {
    SCOPED_TRACE(c);
    // The order matters: the old objects go first, and the colour is set before the new ones are
    // created from it.
    FreeSchemeObjects();
    ColourElements[6].ecolor = static_cast<int32_t>(c);
    CreateSchemeObjects();
    OpenProgressDialog(owner_, "Copying");
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(editBrushColour(), c);
    CloseProgressDialog();
  }
  FreeSchemeObjects();
  ColourElements[6].ecolor = kept;
}

}  // namespace
