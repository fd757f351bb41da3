// The Track Mixer and the Song Mixer as real windows with their own procedure: opened and closed
// by their function keys, a fader dragged with the mouse messages a person's drag sends, the Song
// Mixer's ten views chosen in its combo box, and the meters painted into the window from a mix
// buffer's levels, compared pixel by pixel with the lit and unlit images.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_win.h"
#include "mixer/song_mixer.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/button_commands.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

namespace {

class MixerWindows : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    UiThreadId.store(CurrentThreadId());
    ResetMixerState();
    TrackMixerPage = TrackMixerValue = 0;
    SongMixerView = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = MixerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXMIXER";
    RegisterClassA(&wc);
    for (int t = 0; t < 3; ++t) {
      TrackRecord& r = MakeTrack(t, 0, "tone.wav");
      std::snprintf(r.Name, sizeof r.Name, "Track %d", t + 1);
      r.Volume = 100;
    }
    TrackRecord& e = MakeTrack(3, 3);
    e.SubKind = 1;
    ResizeBarGrid(16, false);
  }
  void TearDown() override {
    CloseAllMixerWindows();
    IsPlaying = 0;
    UiThreadId.store(0);
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  static HWND Window(int slot) { return static_cast<HWND>(MixerWindowHandleForTest(slot)); }
  static WindowHandle MixerWindowHandleForTest(int slot);
  static int FaderX(int position) { return FaderOriginX(0) + MixerKnobWidth(0) / 2 + position; }
  static int StripY(int strip) { return 44 + 24 * strip; }
  static void Press(HWND w, int x, int y) { SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  static void MoveTo(HWND w, int x, int y) { SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
  static void Release(HWND w, int x, int y) { SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  static std::vector<COLORREF> Row(HWND w, int x, int y, int n) {
    std::vector<COLORREF> out;
    HDC dc = GetDC(w);
    for (int i = 0; i < n; ++i) out.push_back(GetPixel(dc, x + i, y) & 0xFFFFFF);
    ReleaseDC(w, dc);
    return out;
  }
};

WindowHandle MixerWindows::MixerWindowHandleForTest(int slot) {
  char title[96];
  BuildMixerTitle(slot, title, sizeof title);
  return FindWindowA("QXMIXER", title);
}

TEST_F(MixerWindows, FunctionKeysOpenAndCloseTheMixers) {
  RemoteTransportCommand(3, 1, 0);
  RemoteTransportCommand(3, 0, 0);
  ASSERT_TRUE(IsMixerWindowOpen(0));
  HWND track = Window(0);
  ASSERT_TRUE(track) << "a window of class QXMIXER named \"Track Mixer\"";
  EXPECT_TRUE(IsWindowVisible(track));
  RemoteTransportCommand(4, 1, 0);
  RemoteTransportCommand(4, 0, 0);
  ASSERT_TRUE(IsMixerWindowOpen(3));
  char title[96];
  GetWindowTextA(static_cast<HWND>(Window(3)), title, sizeof title);
  EXPECT_STREQ(title, "Song Mixer - Bar 1");
  RemoteTransportCommand(3, 1, 0);
  RemoteTransportCommand(3, 0, 0);
  EXPECT_FALSE(IsMixerWindowOpen(0)) << "the second press closes it";
  EXPECT_FALSE(IsWindow(track));
  // A right click on the caption closes the Song Mixer.
  SendMessageA(Window(3), WM_NCRBUTTONUP, HTCAPTION, 0);
  EXPECT_FALSE(IsMixerWindowOpen(3));
}

TEST_F(MixerWindows, DraggingAFaderChangesTheVolumeAndItsPicture) {
  OpenMixerWindow(0, -1);
  HWND w = Window(0);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  const std::vector<COLORREF> before = Row(w, FaderOriginX(0) - 4, StripY(1) + 2, 140);
  Press(w, FaderX(40), StripY(1));
  MoveTo(w, FaderX(55), StripY(2));
  MoveTo(w, FaderX(70), StripY(2));
  Release(w, FaderX(70), StripY(2));
  EXPECT_EQ(Track(1).Volume, 70);
  EXPECT_EQ(Track(2).Volume, 100) << "the drag keeps to the strip pressed";
  EXPECT_EQ(SliderPositions[0][1], 70) << "the knob is drawn where the value is";
  const std::vector<COLORREF> after = Row(w, FaderOriginX(0) - 4, StripY(1) + 2, 140);
  EXPECT_NE(before, after) << "the fader was painted anew";
  ApplyUndoStep(0);
  EXPECT_EQ(Track(1).Volume, 100);
  // Pan: the far left, then one pixel right.
  SendMessageA(GetDlgItem(w, 101), CB_SETCURSEL, 1, 0);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(w, 101)));
  EXPECT_EQ(TrackMixerValue, 1);
  Press(w, FaderX(1), StripY(0));
  Release(w, FaderX(1), StripY(0));
  EXPECT_EQ(Track(0).Pan, -124);
}

TEST_F(MixerWindows, TheStripKeyAndTheRightArrowMoveTheFaderOneStepATick) {
  OpenMixerWindow(0, -1);
  HWND w = Window(0);
  ASSERT_TRUE(w);
  UpdateWindow(w);  // the painter records the knob's place
  const int16_t mode = MixerKeyMode;
  MixerKeyMode = 1;
  SendMessageA(w, WM_KEYDOWN, 'X', 1);
  EXPECT_EQ(KeySelected[0][1], 1);
  SendMessageA(w, WM_KEYDOWN, VK_RIGHT, 1);
  EXPECT_EQ(Track(1).Volume, 100) << "the press alone moves nothing";
  for (int tick = 0; tick < 3; ++tick) {
    KeyRepeatTime = 0;  // each poll a timer tick apart
    SendMessageA(w, WM_KEYDOWN, VK_RIGHT, 1 | (1 << 30));  // the key's repeats change nothing
    PollMixerInput();
  }
  SendMessageA(w, WM_KEYUP, VK_RIGHT, static_cast<LPARAM>(0xC0000001u));
  SendMessageA(w, WM_KEYUP, 'X', static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(Track(1).Volume, 103);
  EXPECT_EQ(MixerSlots[0].DragItem, -1) << "the release committed the hold";
  ApplyUndoStep(0);
  EXPECT_EQ(Track(1).Volume, 100) << "as one undo step";
  MixerKeyMode = mode;
}

TEST_F(MixerWindows, EachSongMixerViewShowsItsStrips) {
  OpenMixerWindow(3, -1);
  HWND w = Window(3);
  ASSERT_TRUE(w);
  HWND combo = GetDlgItem(w, 103);
  ASSERT_TRUE(combo);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 10);
  for (int view = 0; view < 10; ++view) {
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(view), 0);
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(103, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(SongMixerView, view);
    UpdateWindow(w);
    const int items = CountMixerItems(3);
    EXPECT_EQ(MixerSlots[3].ItemCount, items) << "view " << view;
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.bottom, items ? 24 * items + 32 : 56) << "view " << view;
    // The first strip's label row holds drawn text: pixels that are not the background.
    const std::vector<COLORREF> label = Row(w, 30, 38 + 11, 120);
    const COLORREF back = GetBackgroundColour(7) & 0xFFFFFF;
    int drawn = 0;
    for (COLORREF c : label) drawn += c != back;
    EXPECT_GT(drawn, 0) << "view " << view;
  }
}

TEST_F(MixerWindows, MetersShowTheLevelOfTheBufferHeard) {
  OpenMixerWindow(0, -1);
  HWND w = Window(0);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  const int M = MixerMeterWidth();
  ASSERT_GT(M, 0);
  const int H = std::min<int>(ControlBitmaps[CbTrackMeterOff].height, 14);
  const int y = MixerStripTop(0, 0) + 4 + (6 - H) / 2 + H / 2;
  std::vector<uint8_t> levels(static_cast<size_t>(999) * 96, 0);
  uint8_t* saved = MixBuffers[0].trackLevels;
  MixBuffers[0].trackLevels = levels.data();
  const int points = 96 / std::max<int>(PlaybackBuffersPerBar(), 1);
  IsPlaying = 1;
  const std::vector<COLORREF> unlit = Row(w, MixerMeterX(0), y, M);
  levels[0] = static_cast<uint8_t>(M);
  RefreshMixerMeters(0, 0, 0, 0);
  const std::vector<COLORREF> lit = Row(w, MixerMeterX(0), y, M);
  EXPECT_NE(unlit, lit);
  const int level = M / 2;
  for (int step = 0; step < 6; ++step) {
    levels[0] = static_cast<uint8_t>(level);
    RefreshMixerMeters(0, 0, 0, 0);
  }
  const std::vector<COLORREF> half = Row(w, MixerMeterX(0), y, M);
  for (int x = 0; x < M; ++x) {
    if (lit[x] == unlit[x]) continue;
    EXPECT_EQ(half[x], x < level ? lit[x] : unlit[x]) << "column " << x;
  }
  // A fall of the whole width shows four pixels less at each update.
  levels[0] = 0;
  RefreshMixerMeters(0, 0, 0, 0);
  const std::vector<COLORREF> fell = Row(w, MixerMeterX(0), y, M);
  for (int x = 0; x < M; ++x) {
    if (lit[x] == unlit[x]) continue;
    EXPECT_EQ(fell[x], x < level - 4 ? lit[x] : unlit[x]) << "column " << x;
  }
  // A worker thread's hand-over (the timer stalled) draws nothing: the window is the interface's.
  levels[0] = static_cast<uint8_t>(M);
  std::thread worker([] { RefreshMixerMeters(0, 0, 0, 0); });
  worker.join();
  EXPECT_EQ(Row(w, MixerMeterX(0), y, M), fell);
  RefreshMixerMeters(0, 0, 0, 0);
  EXPECT_EQ(Row(w, MixerMeterX(0), y, M), lit) << "the interface thread's next update shows it";
  (void)points;
  IsPlaying = 0;
  MixBuffers[0].trackLevels = saved;
}

}  // namespace

// ---- The common key handler through the Song Mixer's procedure --------------------------------
#include "tests/sequencer/common_keys_win_check.h"

namespace {

TEST_F(MixerWindows, TheCommonKeyTablePlaysThroughTheSongMixer) {
  OpenMixerWindow(3, -1);
  common_keys_check::CheckKeyTable(Window(3));
}

}  // namespace
