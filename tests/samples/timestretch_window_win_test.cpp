// The time-stretch window as a real "QXTS" window with its own procedure: its lists and caption,
// a list closing up storing both settings so that the track's stretch follows them, one window at
// a time that moves between tracks and toggles, time-stretch switched on by opening, the open and
// save dialogs closing it, undo and redo refreshing its lists; and a click on the beat tapper's
// dialog counting as a tap.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "browser/file_dialog.h"
#include "browser/file_dialog_kinds.h"
#include "engine/transport_timing.h"
#include "samples/beat_tapper.h"
#include "samples/progress_dialog.h"
#include "samples/timestretch.h"
#include "samples/timestretch_window.h"
#include "samples/timestretch_window_win.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/song_fixture.h"

namespace {

std::string WindowText(HWND window) {
  char text[128] = "";
  GetWindowTextA(window, text, sizeof text);
  return text;
}

int CountStretchWindows() {
  int count = 0;
  HWND w = nullptr;
  while ((w = FindWindowExA(nullptr, w, "QXTS", nullptr)) != nullptr) ++count;
  return count;
}

std::vector<std::string> g_stretchMessages;
int AnswerOkQuietly(const char* text, const char*, unsigned) {
  g_stretchMessages.push_back(text ? text : "");
  return AnswerOk;
}
int CancelEveryDialog(const FileDialogPlan&, char*, size_t) { return 0; }

class TimestretchWindowTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = TimestretchWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXTS";
    RegisterClassA(&wc);
    SetMessageAnswerHook(AnswerOkQuietly);
    SongSettings.SongTempo = 12000;
    for (int t = 3; t <= 4; ++t) MakeTrack(t, 0, "C:\\loops\\loop.wav");
    ClearUndoHistory();
  }
  void TearDown() override {
    CloseTimestretchWindow(-1);
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  static HWND Window() { return static_cast<HWND>(TimestretchWindowHandle()); }
  static HWND List(int id) { return GetDlgItem(Window(), id); }
  // The user picks list positions and the list closes up.
  static void Choose(int id, int position) {
    SendMessageA(List(id), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(id, CBN_CLOSEUP), reinterpret_cast<LPARAM>(List(id)));
  }
  static int Shown(int id) { return static_cast<int>(SendMessageA(List(id), CB_GETCURSEL, 0, 0)); }
};

TEST_F(TimestretchWindowTest, ItsListsCaptionAndSize) {
  OpenTimestretchWindow(3, 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_EQ(WindowText(Window()), " Track 4 Timestretch");
  EXPECT_TRUE(GetWindowLongPtrA(Window(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.right, 158);
  EXPECT_EQ(client.bottom, 62 + GetSystemMetrics(SM_CYSMCAPTION));
  const std::vector<std::string> rhythm = {"Tightest", "Tight", "Default", "Loose", "Loosest"};
  const std::vector<std::string> fade = {"Shortest", "Short", "Default", "Long"};
  for (auto [id, names] : {std::pair{1, rhythm}, std::pair{2, fade}}) {
    ASSERT_EQ(SendMessageA(List(id), CB_GETCOUNT, 0, 0), static_cast<LRESULT>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      char text[32] = "";
      SendMessageA(List(id), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      EXPECT_EQ(text, names[i]);
    }
    // A stored 0 is "Default", shown at its level.
    EXPECT_EQ(Shown(id), 2);
  }
  RECT list{};
  GetWindowRect(List(1), &list);
  MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&list), 2);
  EXPECT_EQ(list.left, 76);
  EXPECT_EQ(list.top, 8);
  EXPECT_EQ(list.right - list.left, 70);
  CloseTimestretchWindow(-1);
  // The preview's window.
  PreviewRhythmSetting = 4;
  OpenTimestretchWindow(-1, 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(WindowText(Window()), " Preview Timestretch");
  EXPECT_EQ(Shown(1), 4);
  Choose(2, 2);
  EXPECT_EQ(PreviewRhythmSetting, 4);
  EXPECT_EQ(PreviewFadeSetting, 0);
  // -2 closes only the preview's window.
  CloseTimestretchWindow(-2);
  EXPECT_EQ(Window(), nullptr);
  PreviewRhythmSetting = PreviewFadeSetting = 0;
}

// The stored values and the stretch the track's sound gets from them.
TEST_F(TimestretchWindowTest, AListClosingUpChangesTheTracksStretch) {
  constexpr int32_t kIn = 30000, kOut = 44100;
  std::vector<float> source(2 * kIn);
  for (int32_t i = 0; i < kIn; ++i) source[2 * i] = source[2 * i + 1] = static_cast<float>(i % 20000);
  auto render = [&] {
    std::vector<float> out(2 * kOut, 0.0f);
    int32_t length = kIn;
    EXPECT_EQ(TimestretchFrames(3, source.data(), kOut, out.data(), 0.0f, &length, 0, kOut), 1);
    return out;
  };
  auto expected = [&](int slices, int divisor) {
    std::vector<float> out(2 * kOut, 0.0f);
    StretchFramesFloat(source.data(), kIn, out.data(), kOut, TimestretchGrain(kIn, kOut, SamplesPerBar(-1), slices),
                       divisor);
    return out;
  };
  const std::vector<float> before = render();
  EXPECT_EQ(before, expected(16, 2));

  OpenTimestretchWindow(3, 0);
  ASSERT_NE(Window(), nullptr);
  Choose(1, 0);  // "Tightest"
  Choose(2, 3);  // "Long"
  EXPECT_EQ(Track(3).Rhythm, 1);
  EXPECT_EQ(Track(3).FadeTime, 3);
  const std::vector<float> after = render();
  EXPECT_NE(after, before);
  EXPECT_EQ(after, expected(64, 1));
  // "Tight" is stored as 2, "Loosest" as itself; "Default" in both lists stores 0 and 0.
  Choose(1, 1);
  EXPECT_EQ(Track(3).Rhythm, 2);
  Choose(1, 4);
  EXPECT_EQ(Track(3).Rhythm, 4);
  Choose(1, 2);
  Choose(2, 2);
  EXPECT_EQ(Track(3).Rhythm, 0);
  EXPECT_EQ(Track(3).FadeTime, 0);
  EXPECT_EQ(render(), before);
}

TEST_F(TimestretchWindowTest, OneWindowThatMovesTogglesAndSwitchesTimeStretchOn) {
  Track(3).TimeStretch = 0;
  Track(4).TimeStretch = 1;
  OpenTimestretchWindow(3, 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Track(3).TimeStretch, 1);
  OpenTimestretchWindow(4, 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(CountStretchWindows(), 1);
  EXPECT_EQ(WindowText(Window()), " Track 5 Timestretch");
  EXPECT_EQ(Track(4).TimeStretch, 1);
  // The same track again closes it.
  OpenTimestretchWindow(4, 0);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(CountStretchWindows(), 0);
  // The left click on the control only toggles.
  OpenTimestretchWindow(4, 1);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(Track(4).TimeStretch, 0);
  // A close for another track leaves it; a right click on its caption and the close box close it.
  OpenTimestretchWindow(3, 0);
  CloseTimestretchWindow(4);
  ASSERT_NE(Window(), nullptr);
  SendMessageA(Window(), WM_NCRBUTTONDOWN, HTCAPTION, 0);
  EXPECT_EQ(Window(), nullptr);
  // F1 asks for the window's help page (this test program has no help file beside it).
  OpenTimestretchWindow(3, 0);
  g_stretchMessages.clear();
  SendMessageA(Window(), WM_KEYDOWN, VK_F1, 0);
  ASSERT_EQ(g_stretchMessages.size(), 1u);
  EXPECT_EQ(g_stretchMessages[0], "Error loading Help file.");
  SendMessageA(Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(CountStretchWindows(), 0);
}

TEST_F(TimestretchWindowTest, TheOpenAndSaveDialogsCloseIt) {
  SetFileDialogAnswerHook(CancelEveryDialog);
  for (int kind : {FileDialogSongOpen, FileDialogSongSave}) {
    OpenTimestretchWindow(3, 0);
    ASSERT_NE(Window(), nullptr);
    RunFileDialog(kind, -1, nullptr, 0);
    EXPECT_EQ(Window(), nullptr) << kind;
    EXPECT_EQ(CountStretchWindows(), 0);
  }
}

TEST_F(TimestretchWindowTest, UndoAndRedoRefreshItsLists) {
  OpenTimestretchWindow(3, 0);
  ASSERT_NE(Window(), nullptr);
  Choose(1, 4);  // "Loosest"
  EXPECT_EQ(Track(3).Rhythm, 4);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(3).Rhythm, 0);
  ASSERT_NE(Window(), nullptr);
  EXPECT_EQ(Shown(1), 2);
  ApplyUndoStep(1);
  EXPECT_EQ(Track(3).Rhythm, 4);
  EXPECT_EQ(Shown(1), 4);
  // A list closing up without a change records nothing.
  ApplyUndoStep(0);
  Choose(1, 2);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(3).Rhythm, 0);
}

// The beat tapper's dialog takes clicks as taps (the real "IDD_FILECOPY2" dialog).
bool g_dialogTapSounding = true;
bool DialogTapPlay(int16_t) { return true; }
bool DialogTapSounding() { return g_dialogTapSounding; }
void DialogTapStop() { g_dialogTapSounding = false; }
int64_t g_dialogTapFrames = 0;
int64_t DialogTapPosition() { return g_dialogTapFrames; }
int64_t DialogTapStart() { return 0; }

class BeatTapperDialogTest : public stream_test::StreamTest {};

TEST_F(BeatTapperDialogTest, ClicksOnItsDialogAreTaps) {
  const BeatTapperServices services{nullptr, DialogTapPlay, DialogTapSounding, DialogTapStop, DialogTapPosition,
                                    DialogTapStart};
  SetBeatTapperServices(&services);
  SongSettings.SongTempo = 12000;
  stream_test::WavShape shape;
  shape.data.assign(static_cast<size_t>(44100) * 10 * 2, '\0');
  const std::string path = Write("loops\\tap.wav", stream_test::MakeWav(shape));
  MakeTrack(1, 0, path.c_str());
  NoteWindowTrack = 1;
  StartBeatTapper();
  ASSERT_TRUE(BeatTapper.Active);
  HWND dialog = static_cast<HWND>(ProgressDialogState.Dialog);
  ASSERT_NE(dialog, nullptr);
  for (int i = 0; i < 6; ++i) {
    g_dialogTapFrames = 22050LL * i;
    SendMessageA(dialog, i % 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  }
  EXPECT_EQ(BeatTapper.CountIn, 0);
  EXPECT_EQ(BeatTapper.Taps, 2);
  char text[64] = "";
  GetDlgItemTextA(dialog, ProgressMainTextId, text, sizeof text);
  EXPECT_STREQ(text, "Beat 6");
  // Its Cancel button ends the tapping at the next tick, the track as it was.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(ProgressCancelButtonId, BN_CLICKED), 0);
  BeatTapperTick();
  EXPECT_FALSE(BeatTapper.Active);
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
  EXPECT_FALSE(IsWindow(dialog));
  NoteWindowTrack = -1;
  SetBeatTapperServices(nullptr);
}

}  // namespace
