// The track colour chooser's real system colour dialog under Wine: titled and placed by the shared
// hook, closed by a double-click or the close box as a pick, and a cancel with an own colour
// offering the default back.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "songview/track_colour_chooser.h"
#include "tests/support/song_fixture.h"

namespace {

std::string g_dialogTitle;
RECT g_dialogRect;
UINT g_closeMessage = WM_COMMAND;
int g_restoreAsked = 0;

// The visible dialog window of this thread.
BOOL CALLBACK FindColourDialog(HWND w, LPARAM out) {
  char cls[16] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(out) = w;
  return FALSE;
}

// Runs inside the dialog's own message loop: finds it, notes its title and place, closes it.
void CALLBACK CloseColourDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND d = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindColourDialog, reinterpret_cast<LPARAM>(&d));
  if (!d) return;
  KillTimer(nullptr, id);
  char title[80] = "";
  GetWindowTextA(d, title, sizeof title);
  g_dialogTitle = title;
  GetWindowRect(d, &g_dialogRect);
  if (g_closeMessage == WM_COMMAND) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  else PostMessageA(d, g_closeMessage, 0, 0);
}

int AnswerRestore(const char* text, const char*, unsigned) {
  if (std::string(text) == "Restore default colour?") ++g_restoreAsked;
  return AnswerYes;
}

class TrackColourDialog : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    g_dialogTitle.clear();
    g_restoreAsked = 0;
    g_closeMessage = WM_COMMAND;
    SetMessageAnswerHook(AnswerRestore);
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    SongFixture::TearDown();
  }
  static void Choose(int track) {
    SetTimer(nullptr, 0, 30, CloseColourDialog);
    ChooseTrackColour(track);
  }
};

TEST_F(TrackColourDialog, TitledAndPlacedByTheHook) {
  MakeTrack(4, 4);
  MakeTrack(2, 3);
  RecomputeShownTracks();
  SetViewOrigin(0, 0);
  Choose(4);
  EXPECT_EQ(g_dialogTitle, "Track 5 Section Colour");
  EXPECT_EQ(g_dialogRect.left, 150);
  EXPECT_EQ(g_dialogRect.top, GridTop + 4 * SongSettings.RowHeight);
  // Cancelled with no own colour: nothing changed, nothing asked.
  EXPECT_EQ(Track(4).OwnColour, 0);
  EXPECT_EQ(g_restoreAsked, 0);
  Choose(2);
  EXPECT_EQ(g_dialogTitle, "Track 3 Colour");
}

TEST_F(TrackColourDialog, CloseBoxPicksAndCancelRestores) {
  MakeTrack(1, 3);
  Track(1).OwnColour = 1;
  Track(1).Colour = static_cast<int32_t>(RGB(10, 20, 30));
  // Closing the dialog keeps the colour shown: the track's own, so it stays.
  g_closeMessage = WM_CLOSE;
  Choose(1);
  EXPECT_EQ(Track(1).OwnColour, 1);
  EXPECT_EQ(static_cast<COLORREF>(Track(1).Colour), RGB(10, 20, 30));
  EXPECT_EQ(g_restoreAsked, 0);
  // Cancel asks to restore the default; yes clears the own colour.
  g_closeMessage = WM_COMMAND;
  Choose(1);
  EXPECT_EQ(g_restoreAsked, 1);
  EXPECT_EQ(Track(1).OwnColour, 0);
}

}  // namespace
