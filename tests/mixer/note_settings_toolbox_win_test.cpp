// The note settings toolbox in its real window: it opens over its owner with its three lists, a
// click on Apply applies the chosen action as one undo step, Enter does the same and Escape
// closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_toolbox_win.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"

namespace {

// Runs the toolbox as a real window on a three-note track and feeds it messages through
// SendMessageA, which returns after the window procedure has handled them, so results can be
// checked at once.
class NoteSettingsToolboxWindow : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    corvina_test::ClearElements();
    CreateUiFonts();
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = NoteSettingsToolboxProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QXNSTOOLS";
    // The result is not checked: from the second test in the same process on, the class already
    // exists, the call fails and the first registration stays in use.
    RegisterClassA(&wc);
    owner_ = CreateWindowExA(0, "STATIC", "Track 1 Notes", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(owner_);
    MakeTrack(0, 0, "C:\\Loops\\loop.wav");
    SetNotes(0, {{0, 36}, {8, 38}, {16, 40}});
    // Velocities 10, 11 and 12 differ, so a change to the wrong note shows.
    for (int n = 0; n < 3; ++n) Notes(0)[n].velocity = static_cast<int16_t>(10 + n);
    NoteSettingsTrack = 0;
    NoteSettingsPage = 0;
    SelectedNote = 1;
    // The choices outlive the window, so they are cleared here before a test opens it.
    ToolboxScope = ToolboxColumn = ToolboxAction = 0;
  }
  void TearDown() override {
    // Closed before its owner, because destroying an owner window makes Windows destroy the
    // windows it owns as well.
    CloseNoteSettingsToolbox();
    DestroyWindow(owner_);
    NoteSettingsTrack = -1;
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  static HWND List(int id) { return GetDlgItem(NoteSettingsToolbox, id); }
  // A choice in one of the lists, as the list reports it to its window.
  static void Choose(int id, int item) {
    // CB_SETCURSEL does not make the list send CBN_SELCHANGE, so the notification a user's choice
    // would cause is sent by hand. Without it the toolbox would not hear of the choice.
    SendMessageA(List(id), CB_SETCURSEL, item, 0);
    SendMessageA(NoteSettingsToolbox, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(List(id)));
  }
  static void Click(int x, int y) {
    SendMessageA(NoteSettingsToolbox, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(NoteSettingsToolbox, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  HWND owner_ = nullptr;
};

TEST_F(NoteSettingsToolboxWindow, ItOpensOverItsOwnerWithTheListsOfThePage) {
  OpenNoteSettingsToolboxFor(owner_);
  ASSERT_TRUE(NoteSettingsToolbox);
  char text[64];
  GetWindowTextA(NoteSettingsToolbox, text, sizeof text);
  EXPECT_STREQ(text, " Note Settings Toolbox");
  EXPECT_EQ(GetWindow(NoteSettingsToolbox, GW_OWNER), owner_);
  RECT r, client;
  GetWindowRect(NoteSettingsToolbox, &r);
  GetClientRect(NoteSettingsToolbox, &client);
  // The owner stands at 100, 100, so the toolbox opens 50 pixels right of and below its corner.
  EXPECT_EQ(r.left, 150);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(client.right, 186);
  EXPECT_EQ(SendMessageA(List(101), CB_GETCOUNT, 0, 0), 2);
  // Eight columns are the seven settings plus the entry for all settings at index 0, which is why
  // "Velocity", column 2 of a note, is item 3 here.
  EXPECT_EQ(SendMessageA(List(102), CB_GETCOUNT, 0, 0), 8);
  EXPECT_EQ(SendMessageA(List(103), CB_GETCOUNT, 0, 0), 8);
  SendMessageA(List(101), CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Current Note");
  SendMessageA(List(103), CB_GETLBTEXT, 6, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Increase");
  // A second open closes it.
  OpenNoteSettingsToolboxFor(owner_);
  EXPECT_EQ(NoteSettingsToolbox, nullptr);
}

TEST_F(NoteSettingsToolboxWindow, ApplyChangesTheChosenSettingsAndOneUndoRestoresThem) {
  OpenNoteSettingsToolboxFor(owner_);
  ASSERT_TRUE(NoteSettingsToolbox);
  Choose(101, 1);  // "Current Note"
  Choose(102, 3);  // "Velocity"
  Choose(103, 6);  // "Increase"
  Click(100, 44);  // beside the button: nothing
  EXPECT_EQ(Notes(0)[1].velocity, 11);
  // Same height as the click before, but 50 pixels further right, on the button. Note 1 goes from
  // 11 to 12, and its neighbours keep 10 and 12.
  Click(150, 44);
  EXPECT_EQ(Notes(0)[0].velocity, 10);
  EXPECT_EQ(Notes(0)[1].velocity, 12);
  EXPECT_EQ(Notes(0)[2].velocity, 12);
  Choose(101, 0);  // "All Notes"
  Choose(103, 0);  // "Reset"
  // The column list was not touched again, so Enter resets velocity, now for all three notes.
  SendMessageA(NoteSettingsToolbox, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageA(NoteSettingsToolbox, WM_KEYUP, VK_RETURN, 0);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Notes(0)[n].velocity, 0) << n;
  // The first undo takes back the Enter and the second the click, which shows that both ways of
  // applying record their own step.
  ApplyUndoStep(0);
  EXPECT_EQ(Notes(0)[0].velocity, 10);
  EXPECT_EQ(Notes(0)[1].velocity, 12);
  ApplyUndoStep(0);
  EXPECT_EQ(Notes(0)[1].velocity, 11);
  // The choices stay for the next opening; Escape closes.
  SendMessageA(NoteSettingsToolbox, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(NoteSettingsToolbox, nullptr);
  // The column is still item 3 from the first round of choices, and the action is 0 from the later
  // "Reset".
  EXPECT_EQ(ToolboxColumn, 3);
  EXPECT_EQ(ToolboxAction, 0);
}

}  // namespace
