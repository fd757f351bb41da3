// The Track Mixer and the Song Mixer as real windows with their own procedure: opened and closed
// by their function keys, a fader dragged with the mouse messages a person's drag sends, the Song
// Mixer's ten views chosen in its combo box, and the meters painted into the window from a mix
// buffer's levels, compared pixel by pixel with the lit and unlit images.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/edit_menu.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_table.h"
#include "vst2/vst2.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_win.h"
#include "mixer/song_mixer.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_view.h"
#include "mixer/plugin_page_view.h"
#include "mixer/track_page_view.h"
#include "mixer/track_pages.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "samples/effect_curves.h"
#include "sequencer/track_windows.h"
#include "songview/button_commands.h"
#include "songview/grid_cells.h"
#include "songview/navigators.h"
#include "songview/song_view.h"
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
  // Notes a beat apart from key 30 up, velocities 1, 2, ..., with both lengths given.
  static NoteEvent* FillNotes(int t, int count, int length, int triggerLength) {
    EXPECT_TRUE(ReserveTrackNotes(t, count));
    NoteEvent* n = BlocksOfTrack(t).Notes;
    for (int i = 0; i < count; ++i) {
      n[i] = NoteEvent{};
      n[i].time = static_cast<uint16_t>(8 * i);
      n[i].key = static_cast<int16_t>(30 + i);
      n[i].velocity = static_cast<int16_t>(i + 1);
      n[i].length = static_cast<int16_t>(length);
      n[i].triggerLength = static_cast<int16_t>(triggerLength);
    }
    Track(t).NoteCount = static_cast<int16_t>(count);
    return n;
  }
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

// While its strip key is held in the Track Mixer, an instrument track takes the keys of the note
// input; at the release they go back.
TEST_F(MixerWindows, TheHeldStripKeyOfAnInstrumentTrackGivesItTheKeys) {
  MakeTrack(1, 2, "Synth.qxs");
  OpenMixerWindow(0, -1);
  HWND w = Window(0);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  const int16_t mode = MixerKeyMode;
  MixerKeyMode = 1;
  SendMessageA(w, WM_KEYDOWN, 'X', 1);
  ASSERT_EQ(KeySelected[0][1], 1);
  EXPECT_EQ(InputTarget.mode, 3);
  EXPECT_EQ(InputTarget.track, 1);
  SendMessageA(w, WM_KEYUP, 'X', static_cast<LPARAM>(0xC0000001u));
  EXPECT_EQ(KeySelected[0][1], 0);
  EXPECT_EQ(InputTarget.mode, -1);
  MixerKeyMode = mode;
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
}

// The selected instrument track takes the keys while a mixer is in front: the mixer's focus
// chooses the target again, and so does the focus leaving it for another window.
TEST_F(MixerWindows, TheFocusOfAMixerChoosesTheInputTargetAgain) {
  MakeTrack(1, 2, "Synth.qxs");
  TrackSelectFlags[1] = 1;
  HWND other = CreateWindowExA(0, "QXMIXER", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(other);
  OpenMixerWindow(0, -1);
  HWND w = Window(0);
  ASSERT_TRUE(w);
  SetForegroundWindow(w);
  SetActiveWindow(w);
  SetFocus(w);
  ASSERT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(InputTarget.mode, 3);
  EXPECT_EQ(InputTarget.track, 1);
  EXPECT_EQ(InputTarget.window, w);
  SetForegroundWindow(other);
  SetActiveWindow(other);
  SetFocus(other);
  ASSERT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(InputTarget.mode, -1) << "another window in front";
  DestroyWindow(other);
  TrackSelectFlags[1] = 0;
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
}

// The pages that show one track close with that track's windows, or with those of a run of
// tracks that holds it.
TEST_F(MixerWindows, ClosingATracksWindowsClosesItsPages) {
  OpenMixerWindow(TrackSettingsSlot, 1);
  ASSERT_TRUE(MixerWindowHandle(TrackSettingsSlot));
  CloseTrackWindows(2);
  CloseTrackWindowsFrom(2);
  EXPECT_TRUE(MixerWindowHandle(TrackSettingsSlot)) << "track 1 lies above";
  CloseTrackWindowsFrom(1);
  EXPECT_FALSE(MixerWindowHandle(TrackSettingsSlot));
  Track(3).SubKind = 15;  // an equaliser
  OpenMixerWindow(EqualiserSlot, 3);
  ASSERT_TRUE(MixerWindowHandle(EqualiserSlot));
  CloseTrackWindows(3);
  EXPECT_FALSE(MixerWindowHandle(EqualiserSlot));
  OpenMixerWindow(EqualiserSlot, 3);
  ASSERT_TRUE(MixerWindowHandle(EqualiserSlot));
  CloseTrackWindows(-1);
  EXPECT_FALSE(MixerWindowHandle(EqualiserSlot));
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

// The one-track pages as windows. The equaliser page of an equaliser track: its bands' faders
// take a drag, one undo step each; its combo changes the band count (averaging the gains) and the
// window's height with it.
TEST_F(MixerWindows, TheEqualiserPageDragsItsBandsAndChangesItsBandCount) {
  TrackRecord& eq = Track(3);
  eq.SubKind = 15;
  eq.TrackParameter = 1;  // four bands
  for (int b = 0; b < 4; ++b) eq.XgEffectValues[b] = static_cast<int16_t>(10 * (b + 1));
  OpenMixerWindow(EqualiserSlot, 3);
  HWND w = FindWindowA("QXMIXER", "Equaliser Settings");
  ASSERT_TRUE(w);
  EXPECT_EQ(MixerWindowTrack(EqualiserSlot), 3);
  UpdateWindow(w);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.bottom, 24 * 4 + 40);
  const int K = MixerKnobWidth(EqualiserSlot);
  auto faderX = [K](int position) { return 40 + K / 2 + 90 + position; };
  const int row2 = TrackPageRowTop(EqualiserSlot, 2) + 10;
  const std::vector<COLORREF> before = Row(w, 126, row2 - 2, 140);
  Press(w, faderX(10), row2);
  MoveTo(w, faderX(127), TrackPageRowTop(EqualiserSlot, 3) + 10);
  Release(w, faderX(127), row2);
  EXPECT_EQ(eq.XgEffectValues[2], 127) << "the far right is the largest gain";
  EXPECT_EQ(eq.XgEffectValues[3], 40) << "the drag keeps to the band pressed";
  EXPECT_NE(Row(w, 126, row2 - 2, 140), before) << "the fader was painted anew";
  // The far left is stored as -128 ("0"); the reset box gives the band its plain level.
  Press(w, faderX(0), row2);
  Release(w, faderX(0), row2);
  EXPECT_EQ(eq.XgEffectValues[2], -128);
  Press(w, 104, TrackPageRowTop(EqualiserSlot, 0) + 10);
  Release(w, 104, TrackPageRowTop(EqualiserSlot, 0) + 10);
  EXPECT_EQ(eq.XgEffectValues[0], 0);
  ApplyUndoStep(0);
  EXPECT_EQ(eq.XgEffectValues[0], 10) << "one undo step a drag";
  ApplyUndoStep(0);
  EXPECT_EQ(eq.XgEffectValues[2], 127);
  // "2 Band": each new band the average of the two it takes in.
  HWND combo = GetDlgItem(w, 104);
  ASSERT_TRUE(combo);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(104, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(eq.TrackParameter, 0);
  EXPECT_EQ(eq.XgEffectValues[0], 15);
  EXPECT_EQ(eq.XgEffectValues[1], (127 + 40) / 2);
  GetClientRect(w, &c);
  EXPECT_EQ(c.bottom, 24 * 2 + 40) << "the window fits the two bands";
  // The song window's toggle: a second open for the track closes the page.
  OpenMixerWindow(EqualiserSlot, 3);
  EXPECT_FALSE(IsMixerWindowOpen(EqualiserSlot));
  EXPECT_EQ(PageTrack, -1);
}

// The track-settings page of a sample track: its envelope rows take a drag into the track, and
// the graph under them follows the envelope; a MIDI track's page has no rows.
TEST_F(MixerWindows, TheTrackSettingsPageEditsASampleTracksEnvelope) {
  TrackRecord& r = Track(1);
  r.Attack = r.Decay = r.Sustain = 0;
  r.Release = 0;
  OpenMixerWindow(TrackSettingsSlot, 1);
  HWND w = static_cast<HWND>(MixerWindowHandle(TrackSettingsSlot));
  ASSERT_TRUE(w);
  char title[128];
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Track 2 Track 2 Envelope");
  UpdateWindow(w);
  // The graph's line at x 110 runs the whole height while nothing fades.
  const COLORREF own = RGB(0x70, 0x70, 0xC0);
  HDC dc = GetDC(w);
  EXPECT_EQ(GetPixel(dc, 110, 150) & 0xFFFFFF, own);
  ReleaseDC(w, dc);
  const int K = MixerKnobWidth(TrackSettingsSlot);
  const int attackY = TrackPageRowTop(TrackSettingsSlot, 0) + 10;
  Press(w, 40 + K / 2 + 90 + 20, attackY);
  MoveTo(w, 40 + K / 2 + 90 + 127, attackY);
  Release(w, 40 + K / 2 + 90 + 127, attackY);
  EXPECT_EQ(r.Attack, 127);
  EXPECT_EQ(r.Decay, 0);
  // A full attack: the envelope starts from nothing, so the first lines are short.
  dc = GetDC(w);
  EXPECT_NE(GetPixel(dc, 20, 150) & 0xFFFFFF, own) << "the graph did not follow the attack";
  ReleaseDC(w, dc);
  ApplyUndoStep(0);
  EXPECT_EQ(r.Attack, 0);
  CloseMixerWindow(TrackSettingsSlot);
  // A MIDI track: only the text, and a press writes nothing.
  TrackRecord& m = MakeTrack(5, 1, "Keys");
  m.Attack = 9;
  OpenMixerWindow(TrackSettingsSlot, 5);
  w = static_cast<HWND>(MixerWindowHandle(TrackSettingsSlot));
  ASSERT_TRUE(w);
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Track 6 Keys Midi Volume");
  Press(w, 40 + K / 2 + 90 + 60, TrackPageRowTop(TrackSettingsSlot, 0) + 10);
  Release(w, 40 + K / 2 + 90 + 60, TrackPageRowTop(TrackSettingsSlot, 0) + 10);
  EXPECT_EQ(m.Attack, 9);
}

// The note settings page as a window: its list holds a line per note with the current one
// selected, a line chosen in the list becomes the note its faders edit, a fader drag writes that
// note (one undo step), and the page combo shows the beat classes; a second open for the same
// track and note closes it.
TEST_F(MixerWindows, TheNoteSettingsPageListsTheNotesAndEditsTheChosenOne) {
  TrackRecord& r = Track(0);
  r.OnePitch = 0;
  NoteEvent* n = FillNotes(0, 3, 60, 0);
  NoteSettingsPage = 0;
  SelectedNote = 1;
  OpenMixerWindow(NoteSettingsSlot, 0);
  HWND w = static_cast<HWND>(MixerWindowHandle(NoteSettingsSlot));
  ASSERT_TRUE(w);
  EXPECT_EQ(MixerWindowTrack(NoteSettingsSlot), 0);
  HWND list = GetDlgItem(w, 105);
  ASSERT_TRUE(list);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1) << "the note it was opened for";
  char title[128];
  GetWindowTextA(w, title, sizeof title);
  EXPECT_EQ(std::string(title).substr(0, 23), "Track 1 Notes - 1:2:1 -");
  // The third line chosen: its note is the one the faders write.
  SendMessageA(list, LB_SETCURSEL, 2, 0);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(105, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(SelectedNote, 2);
  GetWindowTextA(w, title, sizeof title);
  EXPECT_EQ(std::string(title).substr(0, 23), "Track 1 Notes - 1:3:1 -");
  const int K = MixerKnobWidth(NoteSettingsSlot);
  const int y = NoteSettingsRowTop(2) + 10;
  Press(w, 40 + K / 2 + 90 + 30, y);
  MoveTo(w, 40 + K / 2 + 90 + 74, y);
  Release(w, 40 + K / 2 + 90 + 74, y);
  EXPECT_EQ(n[2].velocity, 10);
  EXPECT_EQ(n[1].velocity, 2);
  char line[256];
  SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(line));
  EXPECT_NE(std::string(line).find("\t+10"), std::string::npos) << "the list shows the new value: " << line;
  ApplyUndoStep(0);
  EXPECT_EQ(BlocksOfTrack(0).Notes[2].velocity, 3);
  // "Beat Settings": the six beat classes.
  HWND combo = GetDlgItem(w, 106);
  ASSERT_TRUE(combo);
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(NoteSettingsPage, 1);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 6);
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Track 1 Beats - beat 1");
  // Back to the notes page; the same request again closes the window.
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  OpenMixerWindow(NoteSettingsSlot, 0);
  OpenMixerWindow(NoteSettingsSlot, 0);
  EXPECT_FALSE(IsMixerWindowOpen(NoteSettingsSlot));
  EXPECT_EQ(NoteSettingsTrack, -1);
}

// Keys typed in the note list scroll it by a page or a line and leave the chosen note; Escape
// closes the window.
TEST_F(MixerWindows, TheNoteListsPageAndArrowKeysScrollItWithoutChangingTheChoice) {
  Track(0).OnePitch = 0;
  FillNotes(0, 60, 60, 0);
  NoteSettingsPage = 0;
  SelectedNote = 0;
  OpenMixerWindow(NoteSettingsSlot, 0);
  HWND w = static_cast<HWND>(MixerWindowHandle(NoteSettingsSlot));
  ASSERT_TRUE(w);
  HWND list = GetDlgItem(w, 105);
  ASSERT_TRUE(list);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 60);
  RECT r{};
  GetClientRect(list, &r);
  const int page = r.bottom / static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(page, 1);
  SetFocus(list);
  SendMessageA(list, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), page);
  SendMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), page + 1);
  SendMessageA(list, WM_KEYDOWN, VK_UP, 0);
  SendMessageA(list, WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0) << "the chosen note stays";
  EXPECT_EQ(SelectedNote, 0);
  SendMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsMixerWindowOpen(NoteSettingsSlot));
}

}  // namespace

// ---- The common key handler through the Song Mixer's procedure --------------------------------
#include "tests/sequencer/common_keys_win_check.h"

namespace {

TEST_F(MixerWindows, TheCommonKeyTablePlaysThroughTheSongMixer) {
  OpenMixerWindow(3, -1);
  common_keys_check::CheckKeyTable(Window(3));
}

// The track-settings page of an effect track that drives an XG block: the block's type list, one
// row per parameter of the type whose fader goes over the parameter's range, the reset box giving
// the default, and a new type bringing its defaults as one undo step.
TEST_F(MixerWindows, TheTrackSettingsPageOfAnXgTrackEditsItsParameters) {
  const MidiInstrument saved = MidiInstruments[0];
  MidiInstrument& xg = MidiInstruments[0];
  std::memset(&xg, 0, sizeof xg);
  std::snprintf(xg.name, sizeof xg.name, "XG Module");
  xg.xgEffects = 2;
  xg.deviceIndex = 0;
  UpdateXgInstrument();
  // A top-level effect row (no sound track above it) of the reverb block.
  TrackRecord& r = MakeTrack(0, 3);
  r.SubKind = 91;
  r.XgEffectType = static_cast<int16_t>(GetXgEffectTypeAtPosition(0, 1));
  LoadXgEffectDefaults(0);
  ASSERT_EQ(GetXgEffectBlock(0), 1);
  const XgParamRange* d = XgEffectDefaults(r.XgEffectType);
  ASSERT_TRUE(d);
  ASSERT_LT(d[0].minimum, d[0].maximum);
  OpenMixerWindow(TrackSettingsSlot, 0);
  HWND w = static_cast<HWND>(MixerWindowHandle(TrackSettingsSlot));
  ASSERT_TRUE(w);
  HWND types = GetDlgItem(w, 109);
  ASSERT_TRUE(types);
  EXPECT_EQ(SendMessageA(types, CB_GETCOUNT, 0, 0), XgBlockTypeCount(1));
  EXPECT_EQ(SendMessageA(types, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(XgTypeLabel(0), "Reverb Type");
  const int K = MixerKnobWidth(TrackSettingsSlot);
  const int y = TrackPageRowTop(TrackSettingsSlot, 0) + 10;
  Press(w, 40 + K / 2 + 90 + 10, y);
  MoveTo(w, 40 + K / 2 + 90 + 127, y);
  Release(w, 40 + K / 2 + 90 + 127, y);
  EXPECT_EQ(r.XgEffectValues[0], d[0].maximum) << "the far right is the range's top";
  Press(w, PageXgResetX + 4, y);
  Release(w, PageXgResetX + 4, y);
  EXPECT_EQ(r.XgEffectValues[0], d[0].value) << "the reset box gives the default";
  // Another type: its defaults, one undo step.
  const int16_t before = r.XgEffectType;
  SendMessageA(types, CB_SETCURSEL, 3, 0);
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(109, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
  EXPECT_EQ(r.XgEffectType, GetXgEffectTypeAtPosition(0, 3));
  const XgParamRange* e = XgEffectDefaults(r.XgEffectType);
  ASSERT_TRUE(e);
  EXPECT_EQ(r.XgEffectValues[0], e[0].value);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).XgEffectType, before);
  CloseMixerWindow(TrackSettingsSlot);
  MidiInstruments[0] = saved;
  UpdateXgInstrument();
}

}  // namespace

namespace {

// The Song Mixer's header: Insert Copy duplicates the selected bars after themselves and moves the
// selection onto the copy, the shift buttons move the selection, the navigator button opens and
// closes the bookmark navigator, and the record button switches song-mixer recording on (the loop
// button with it, the caption saying so, the button drawn pressed) and off again; while recording,
// Insert Copy and the shifts do nothing.
TEST_F(MixerWindows, TheSongMixersHeaderButtonsCopyShiftNavigateAndRecord) {
  for (int b = 0; b < 2; ++b) GridRow(b)[0] = 1;
  SelectBars(0, 2);
  OpenMixerWindow(3, -1);
  HWND w = Window(3);
  ASSERT_TRUE(w);
  auto click = [w](int x) {
    Press(w, x, 14);
    Release(w, x, 14);
  };
  const int bars = SongHead.BarCount;
  click(170);  // Insert Copy
  EXPECT_EQ(GridRow(2)[0], 1);
  EXPECT_EQ(GridRow(3)[0], 1);
  EXPECT_EQ(GridRow(4)[0], 0);
  EXPECT_EQ(SelectionFirstBar, 2);
  EXPECT_EQ(SelectionLastBar, 3);
  EXPECT_GE(SongHead.BarCount, bars);
  ApplyUndoStep(0);
  EXPECT_EQ(GridRow(2)[0], 0) << "one undo step";
  SelectBars(2, 2);
  click(370);  // >>
  EXPECT_EQ(SelectionFirstBar, 4);
  EXPECT_EQ(SelectionLastBar, 5);
  click(338);  // <<
  EXPECT_EQ(SelectionFirstBar, 2);
  char title[96];
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Song Mixer - Bars 3 to 4");

  click(132);  // the navigator
  EXPECT_TRUE(NavigatorWindows[NavigatorBookmarks]) << "the bookmark navigator opened";
  click(132);
  EXPECT_FALSE(NavigatorWindows[NavigatorBookmarks]) << "and closed";

  auto face = [w] {  // the record button's face, row by row
    std::vector<COLORREF> all;
    for (int y = 5; y < 22; ++y) {
      const std::vector<COLORREF> row = Row(w, 186, y, 31);
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  };
  UpdateWindow(w);
  const std::vector<COLORREF> up = face();
  IsPlaying = 1;  // playing already: the button does not start it
  LoopButtonState = 0;
  click(200);  // record
  EXPECT_EQ(SongMixerRecording, 1);
  EXPECT_EQ(LoopButtonState, 1);
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Recording Bars 3 to 4");
  UpdateWindow(w);
  EXPECT_NE(face(), up) << "the record button is drawn pressed";
  click(170);
  click(370);
  EXPECT_EQ(GridRow(4)[0], 0) << "no Insert Copy while recording";
  EXPECT_EQ(SelectionFirstBar, 2) << "no shift while recording";
  click(200);
  EXPECT_EQ(SongMixerRecording, 0);
  GetWindowTextA(w, title, sizeof title);
  EXPECT_STREQ(title, "Song Mixer - Bars 3 to 4");
  SongMixerRecording = 1;
  StopPlay(0);
  EXPECT_EQ(SongMixerRecording, 0) << "stopping the song ends the recording";
}

// The orientation button turns the Track Mixer's strips into columns side by side (the window
// sized to twelve columns at least, the setting kept) and back; in columns a drag up the fader
// of the second strip sets its volume as the drag along the row would.
TEST_F(MixerWindows, TheOrientationButtonTurnsTheStripsIntoColumns) {
  OpenMixerWindow(0, -1);
  HWND w = Window(0);
  ASSERT_TRUE(w);
  RECT rows;
  GetClientRect(w, &rows);
  Press(w, 14, 13);
  Release(w, 14, 13);
  EXPECT_EQ(MixerSlots[0].Orientation, 1);
  EXPECT_EQ(TrackMixerModeSetting, 1);
  RECT columns;
  GetClientRect(w, &columns);
  EXPECT_EQ(columns.right, 24 * 12 + 19);
  EXPECT_NE(columns.bottom, rows.bottom);
  const int K = MixerKnobWidth(0), M = MixerMeterWidth();
  const int y = K / 2 + M + 216 - 70;  // position 70 of the column's fader
  Press(w, 24 + 12, y + 20);
  MoveTo(w, 24 + 12, y);
  Release(w, 24 + 12, y);
  EXPECT_EQ(Track(1).Volume, 70);
  EXPECT_EQ(Track(0).Volume, 100);
  Press(w, 14, 13);
  Release(w, 14, 13);
  EXPECT_EQ(MixerSlots[0].Orientation, 0);
  GetClientRect(w, &columns);
  EXPECT_EQ(columns.right, rows.right) << "back to rows";
}

// MIDI learn through the Song Mixer's "Midi Learn" view: the strip's learn button makes the effect
// track wait, a controller binds it, and the controller's values then set the track's value.
TEST_F(MixerWindows, TheLearnButtonBindsAnEffectTrackToAController) {
  SongMixerView = 8;
  OpenMixerWindow(3, -1);
  HWND w = Window(3);
  ASSERT_TRUE(w);
  const int strip = MixerStripOfTrack(3, 3);
  ASSERT_GE(strip, 0);
  Press(w, 212, StripY(strip));
  Release(w, 212, StripY(strip));
  EXPECT_EQ(LearnChannel[3], -2) << "waiting for a controller";
  HandleMixerMidiController(4, 21, 50);
  EXPECT_EQ(LearnChannel[3], 4);
  EXPECT_EQ(LearnedController[3], 21);
  HandleMixerMidiController(4, 21, 90);
  EXPECT_EQ(GetGridCell(0, 3), EffectCellValueBase + 90);
  HandleMixerMidiController(4, 22, 10);
  EXPECT_EQ(GetGridCell(0, 3), EffectCellValueBase + 90) << "another controller is not taken";
  Press(w, 212, StripY(strip));
  Release(w, 212, StripY(strip));
  EXPECT_EQ(LearnChannel[3], -1) << "the button again forgets it";
}

}  // namespace

namespace {

// An effect track routed to an output of its own shows a green badge left of its name in the
// Song Mixer, the name moved right past it; routed nowhere, the strip has no badge.
TEST_F(MixerWindows, ARoutedEffectTrackShowsItsRoutingBadge) {
  SongMixerView = 3;  // "All Effects"
  TrackRecord& e = MakeTrack(0, 3);  // at the top: no sound track owns it
  e.SubKind = 1;
  auto greens = [](HWND w, int strip) {
    int n = 0;
    for (int y = StripY(strip) - 6; y < StripY(strip) + 8; ++y)
      for (COLORREF c : Row(w, 30, y, 16)) n += c == RGB(0, 172, 0);
    return n;
  };
  OpenMixerWindow(3, -1);
  HWND w = Window(3);
  ASSERT_TRUE(w);
  const int strip = MixerStripOfTrack(3, 0);
  ASSERT_GE(strip, 0);
  UpdateWindow(w);
  EXPECT_EQ(greens(w, strip), 0) << "no badge without a routing";
  CloseMixerWindow(3);
  Track(0).AudioRouting = 2;
  OpenMixerWindow(3, -1);
  w = Window(3);
  ASSERT_TRUE(w);
  UpdateWindow(w);
  EXPECT_GT(greens(w, strip), 60) << "the badge of a direct output";
}

}  // namespace

namespace {

// The notes page of a simple trigger track in its window: the "Note Length" combo under the
// header shows the chosen note's length, a choice there writes it (undoably), the window is 26
// pixels taller than for another track, and the combo hides on the beats page.
TEST_F(MixerWindows, TheNoteLengthComboOfASimpleTriggerTrackSetsTheNotesLength) {
  TrackRecord& r = Track(0);
  r.OnePitch = 0;
  r.Steps = 1;
  r.NoteLengthInSteps = 16;
  NoteEvent* n = FillNotes(0, 2, 480, 480);  // 1/4
  NoteSettingsPage = 0;
  SelectedNote = 1;
  OpenMixerWindow(NoteSettingsSlot, 0);
  HWND w = static_cast<HWND>(MixerWindowHandle(NoteSettingsSlot));
  ASSERT_TRUE(w);
  HWND combo = GetDlgItem(w, 109);
  ASSERT_TRUE(combo) << "the note-length combo";
  EXPECT_TRUE(IsWindowVisible(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 10);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 6) << "1/4";
  RECT client;
  GetClientRect(w, &client);
  EXPECT_EQ(client.bottom, 24 * NoteSettingsRowCount(0) + 174 + 26);
  SendMessageA(combo, CB_SETCURSEL, 4, 0);  // "1 bar"
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(109, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(n[1].length, 1920);
  EXPECT_EQ(n[1].triggerLength, 1920);
  EXPECT_EQ(n[0].length, 480) << "the chosen note alone";
  ApplyUndoStep(0);
  n = BlocksOfTrack(0).Notes;
  EXPECT_EQ(n[1].triggerLength, 480);
  HWND pages = GetDlgItem(w, 106);
  SendMessageA(pages, CB_SETCURSEL, 0, 0);  // "Beat Settings"
  SendMessageA(w, WM_COMMAND, MAKEWPARAM(106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(pages));
  EXPECT_EQ(NoteSettingsPage, 1);
  EXPECT_FALSE(IsWindowVisible(combo)) << "no length row on the beats page";
  GetClientRect(w, &client);
  EXPECT_EQ(client.bottom, 24 * NoteSettingsRowCount(0) + 174);
}

}  // namespace

namespace {

intptr_t SilentDispatcher(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

// The plug-in page's header: in "Track Settings" mode the colour swatch is a menu button drawn in
// the plug-in's colour and pressed while held, and the menu it opens is the plug-in menu of the
// page's track; in "Automation" mode the swatch is a plain square that takes no press.
TEST_F(MixerWindows, ThePluginPagesSwatchIsTheMenuButtonOfItsTrack) {
  AEffect effect{};
  effect.magic = kEffectMagic;
  effect.dispatcher = SilentDispatcher;
  PluginInfo info{};
  info.Kind = PluginKindVstInstrument;
  PluginInstance in{};
  in.Owner = &info;
  in.Effect = &effect;
  in.OwnerTrack = 0;
  in.Colour = static_cast<int32_t>(RGB(200, 0, 0));
  in.State = InstanceLive;
  info.Instances = &in;
  PluginInfo* const savedTable = PluginTable;
  const int16_t savedCount = PluginCount;
  PluginTable = &info;  // the track's plug-in, live in slot 0
  PluginCount = 1;
  Track(0).Kind = 2;
  Track(0).PluginIndex = 0;
  Track(0).InstanceIndex = 0;
  MixerPluginInstance = &in;
  OpenMixerWindow(PluginPageSlot, 0);
  HWND w = static_cast<HWND>(MixerWindowHandle(PluginPageSlot));
  ASSERT_TRUE(w);
  UpdateWindow(w);
  auto reds = [w] {
    int n = 0;
    for (int y = 4; y < 21; ++y)
      for (COLORREF c : Row(w, 6, y, 17)) n += c == RGB(200, 0, 0);
    return n;
  };
  auto swatch = [w] {
    std::vector<COLORREF> all;
    for (int y = 4; y < 21; ++y) {
      const std::vector<COLORREF> row = Row(w, 6, y, 17);
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  };
  EXPECT_GT(reds(), 20) << "the button shows the plug-in's colour";
  const std::vector<COLORREF> up = swatch();
  Press(w, 14, 12);
  EXPECT_EQ(PressedHeaderButton, PluginMenuButtonCode);
  UpdateWindow(w);
  EXPECT_NE(swatch(), up) << "drawn pressed while held";
  PressedHeaderButton = 0;  // (the release would run the menu, which waits for a choice)
  ContextMenuModel model{};
  BuildEditContextMenu(6, &model, MixerWindowHandle(PluginPageSlot));
  ASSERT_GT(model.count, 0) << "the page's menu is its track's plug-in menu";
  EXPECT_STREQ(model.items[0].text, "Reload Track 1 Preset...");

  in.AutomationMode = 1;
  RedrawMixerSlot(PluginPageSlot);
  UpdateWindow(w);
  EXPECT_GT(reds(), 150) << "a filled square in Automation mode";
  Press(w, 14, 12);
  EXPECT_EQ(PressedHeaderButton, 0) << "no menu button in Automation mode";
  Release(w, 14, 12);
  CloseMixerWindow(PluginPageSlot);
  MixerPluginInstance = nullptr;
  info.Instances = nullptr;
  PluginTable = savedTable;
  PluginCount = savedCount;
}

}  // namespace

namespace {

// Solo and mute as the Song Mixer shows them: a track soloed with the solo toggle leaves the
// other sound tracks without a strip, toggling it again brings them back; a muted track loses its
// strip while the others keep theirs.
TEST_F(MixerWindows, SoloAndMuteTakeTheSilencedTracksOutOfTheSongMixer) {
  for (int t = 0; t < 3; ++t) GridRow(0)[t] = 1;
  OpenMixerWindow(3, -1);
  HWND w = Window(3);
  ASSERT_TRUE(w);
  auto shown = [] {
    std::vector<int> tracks;
    for (int t = 0; t < 3; ++t)
      if (MixerStripOfTrack(3, t) >= 0) tracks.push_back(t);
    return tracks;
  };
  ASSERT_EQ(shown(), (std::vector<int>{0, 1, 2}));
  RECT all;
  GetClientRect(w, &all);
  ToggleTrackSolo(1);
  RelayoutMixerWindows();
  EXPECT_EQ(shown(), (std::vector<int>{1})) << "the soloed track alone";
  RECT solo;
  GetClientRect(w, &solo);
  EXPECT_LT(solo.bottom, all.bottom) << "the window holds fewer strips";
  ToggleTrackSolo(1);
  RelayoutMixerWindows();
  EXPECT_EQ(SoloSelectedMode, 0);
  EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2}));
  MuteSelectedMode = 1;
  TrackSelectFlags[2] = 1;
  RelayoutMixerWindows();
  EXPECT_EQ(shown(), (std::vector<int>{0, 1})) << "the muted track has no strip";
  MuteSelectedMode = 0;
  TrackSelectFlags[2] = 0;
}

}  // namespace
