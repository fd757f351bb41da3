// The note window as a real "QXNOTE" window with its own procedure: opened on a track, painted by
// GDI (pixels at the cells the view's geometry gives), edited by the presses and drags a user
// makes, scrolled by its bars and closed by Esc. The repaint after one change touches only the
// changed cells, and the time of a full repaint of a busy page and of one change is measured.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_win.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_view.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_combos.h"
#include "sequencer/note_window_panel.h"
#include "ui/tooltip.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/note_window_win.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_paint.h"
#include "songview/scroll_bars.h"
#include "midi/midi_input.h"
#include "samples/sample_stream.h"
#include "tests/support/shell_drop_win.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/gdi_surface_win.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

namespace {

class NoteWindowTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    RegisterScrollBarClasses();
    AppInstance = GetModuleHandleA(nullptr);
    RegisterWindowClass("QXNOTE", NoteWindowProc);
    ClearUndoHistory();
    TrackRecord& r = MakeTrack(0, 1);
    std::snprintf(r.Name, sizeof r.Name, "Bass");
    r.Steps = 16;  // notes of 2 steps
    r.NoteLengthInSteps = 1;
    r.LengthInBars = 1;
    SetNotes(0, {{0, 36}, {4, 45}});
    ResizeBarGrid(70, false);
    SongHead.HighestUsedTrack = 0;
  }
  void TearDown() override {
    CloseNoteWindow();
    ClearUndoHistory();
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  static void RegisterWindowClass(const char* name, WNDPROC procedure) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  HWND Window() { return static_cast<HWND>(NoteWindow()); }
  void Open(int16_t track, int kind) {
    OpenNoteWindow(track, kind);
    ASSERT_TRUE(Window());
    UpdateWindow(Window());
  }
  ColourValue Pixel(int x, int y) {
    HDC dc = GetDC(Window());
    ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(Window(), dc);
    return c;
  }
  static int CellX(int column) {
    return NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + NoteColumnWidth() / 2;
  }
  static int KeyY(int key) {
    int row = NoteView.lowestKey + NoteView.keysShown - 1 - key;
    return NoteView.gridTop + row * NoteView.rowHeight + NoteView.rowHeight / 2;
  }
  // A corner of a cell, clear of the note names written into note starts.
  static int CornerX(int column) { return NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + 2; }
  static int CornerY(int key) { return KeyY(key) - NoteView.rowHeight / 2 + 2; }
  void Press(int x, int y) { SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Drag(int x, int y) { SendMessageA(Window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Release(int x, int y) { SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  static ColourValue NoteShade() { return TrackShadeColour(64, false, SequenceBlue); }
  static ColourValue Background() { return ElementBrushColour(0, ElementBrush::Background); }
};

TEST_F(NoteWindowTest, OpensOnATrackAsTheNoteWindowWithItsCaption) {
  Open(0, 1);
  char cls[32], caption[128];
  GetClassNameA(Window(), cls, sizeof cls);
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(cls, "QXNOTE");
  EXPECT_STREQ(caption, "Track 1 - Bass");
  EXPECT_TRUE(NoteWindowShows(0, 0));
  EXPECT_FALSE(NoteWindowShows(0, 1));
  RECT client;
  GetClientRect(Window(), &client);
  EXPECT_GE(client.right, NoteView.gridLeft + NoteView.gridWidth);
}

TEST_F(NoteWindowTest, TheGridKeysAndRulerArePaintedWhereTheViewPutsThem) {
  Open(0, 1);  // 13 rows from key 36, columns of 18 pixels from x 57
  ASSERT_EQ(NoteView.keysShown, 13);
  // Note starts in the track's shade, the body of the first note, empty and black-key rows.
  EXPECT_EQ(Pixel(CornerX(0), CornerY(36)), NoteShade());
  EXPECT_EQ(Pixel(CornerX(4), CornerY(45)), NoteShade());
  EXPECT_EQ(Pixel(CellX(1), KeyY(36)), NoteShade());          // the inner bar of its body
  EXPECT_EQ(Pixel(CornerX(1), CornerY(36)), Background());    // around the inner bar
  EXPECT_EQ(Pixel(CornerX(2), CornerY(40)), Background());
  EXPECT_EQ(Pixel(CornerX(2), CornerY(37)), ElementBrushColour(0, ElementBrush::Blend));
  // Grid lines at the cell edges.
  EXPECT_EQ(Pixel(NoteView.gridLeft + 18 * 3, CornerY(40)), GetGridColour(0));
  // The piano strip: a white key and the black half of a black key.
  EXPECT_EQ(Pixel(NoteView.gridLeft - 4, KeyY(38)), Rgb(255, 255, 255));
  EXPECT_EQ(Pixel(NoteView.gridLeft - 28, KeyY(37)), Rgb(0, 0, 0));
  // Key names left of the strip: some text pixels on the C row.
  int text = 0;
  for (int x = 5; x < 25; ++x)
    for (int y = KeyY(36) - 6; y < KeyY(36) + 6; ++y) text += Pixel(x, y) == GetTextColour(0);
  EXPECT_GT(text, 5);
  // The ruler above the grid: the label of beat 1:1.
  int ruler = 0;
  for (int x = NoteView.gridLeft; x < NoteView.gridLeft + 40; ++x)
    for (int y = NoteView.gridTop - 22; y < NoteView.gridTop - 10; ++y) ruler += Pixel(x, y) == GetTextColour(0);
  EXPECT_GT(ruler, 5);
}

TEST_F(NoteWindowTest, AClickAddsANoteASecondRemovesItAndUndoRestoresEach) {
  Open(0, 1);
  ASSERT_EQ(Pixel(CornerX(8), CornerY(40)), Background());
  NoteCellsPainted = 0;
  Click(CellX(8), KeyY(40));
  ASSERT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(Notes(0)[2].time, 8);
  EXPECT_EQ(Notes(0)[2].key, 40);
  EXPECT_EQ(NoteCellsPainted, 2);  // only the note's start and body step
  EXPECT_EQ(Pixel(CornerX(8), CornerY(40)), NoteShade());
  Click(CellX(8), KeyY(40));
  EXPECT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(Pixel(CornerX(8), CornerY(40)), Background());
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).NoteCount, 3);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).NoteCount, 2);
}

TEST_F(NoteWindowTest, ARightClickOnANotesTailShortensItAndTheEndMarkRestoresIt) {
  Track(0).Steps = 8;  // 4 steps
  Open(0, 1);
  SendMessageA(Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(CellX(2), KeyY(36)));
  SendMessageA(Window(), WM_RBUTTONUP, 0, MAKELPARAM(CellX(2), KeyY(36)));
  EXPECT_EQ(Notes(0)[0].length, 120);
  RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // Two steps: the start and the end mark (a red cross icon) on step 1; step 2 empty again.
  EXPECT_EQ(Pixel(CornerX(2), CornerY(36)), Background());
  int red = 0;
  for (int x = CornerX(1); x < CornerX(2); ++x)
    for (int y = CornerY(36); y < CornerY(36) + 14; ++y) red += Pixel(x, y) == StopRed;
  EXPECT_GT(red, 10);
  Click(CellX(1), KeyY(36));
  EXPECT_EQ(Notes(0)[0].length, 0);
  EXPECT_EQ(Track(0).NoteCount, 2);
}

TEST_F(NoteWindowTest, ADragInTheBarLevelsDrawsLevelsThatTheGridHolds) {
  TrackRecord& e = MakeTrack(1, 3);
  e.SubKind = 1;
  Open(1, 3);
  ASSERT_EQ(NoteView.mode, 2);
  const int top = NoteView.gridTop;
  Press(CellX(2), top + 256 - 2 * 101);  // level 100
  Drag(CellX(3), top + 256 - 2 * 51);    // level 50
  Release(CellX(3), top + 256 - 2 * 51);
  EXPECT_EQ(GetGridCell(2, 1), EffectCellValueBase + 100);
  EXPECT_EQ(GetGridCell(3, 1), EffectCellValueBase + 50);
  // The hatched level bar runs from the level down: background above it, hatch below.
  const ColourValue fore = SystemColour(SysColourGreyText);
  int hatch2 = 0, hatch3Above = 0;
  for (int y = top + 60; y < top + 250; ++y) {
    hatch2 += Pixel(CellX(2), y) == fore || Pixel(CellX(2) + 1, y) == fore;
    if (y < top + 256 - 2 * 51 - 4) hatch3Above += Pixel(CellX(3), y) == fore || Pixel(CellX(3) + 1, y) == fore;
  }
  EXPECT_GT(hatch2, 100);
  EXPECT_EQ(hatch3Above, 0);
  ApplyUndoStep(0);
  EXPECT_EQ(GetGridCell(2, 1), 0);
}

TEST_F(NoteWindowTest, ScrollBarsAndPageButtonsMoveTheView) {
  Open(0, 1);
  SendMessageA(Window(), WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(NoteView.firstColumn, 1);
  EXPECT_EQ(NoteView.followed, 1);
  SendMessageA(Window(), WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(NoteView.lowestKey, 37);
  // Page right under the overview, then page left.
  const int y = NoteView.gridHeight + 58;
  Click(NoteView.gridLeft + NoteView.gridWidth + 10, y);
  EXPECT_EQ(NoteView.page, 1);
  EXPECT_EQ(NoteView.firstColumn, 0);
  Click(NoteView.gridLeft - NoteView.keyStripWidth - 12, y);
  EXPECT_EQ(NoteView.page, 0);
  // Zoom "6" shows all 73 keys.
  Click(NoteView.gridLeft - 31 + 2 * 18 + 253, NoteView.gridHeight + 4);
  EXPECT_EQ(NoteView.keysShown, 73);
}

TEST_F(NoteWindowTest, TheScrollBarsThumbsPlaceTheView) {
  Open(0, 1);
  SendMessageA(Window(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
  EXPECT_EQ(NoteView.firstColumn, 40);
  SendMessageA(Window(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 73 - 24 - 13), 0);
  EXPECT_EQ(NoteView.lowestKey, 24);
  // The rows show the keys from 24 up: key 36's note start is painted on its new row.
  UpdateWindow(Window());
  EXPECT_EQ(Pixel(CornerX(40), CornerY(36)), Background());
  SendMessageA(Window(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 0), 0);
  UpdateWindow(Window());
  EXPECT_EQ(Pixel(CornerX(0), CornerY(36)), NoteShade());
}

TEST_F(NoteWindowTest, ACaptionDoubleClickSwitchesToTheLargeLayoutAndBack) {
  const int savedWidth = DesktopWidth;
  DesktopWidth = 1280;
  Open(0, 1);
  EXPECT_TRUE(GetWindowLongA(Window(), GWL_STYLE) & WS_MAXIMIZEBOX);
  SendMessageA(Window(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  EXPECT_EQ(NoteView.large, 1);
  EXPECT_EQ(NoteView.gridWidth, 768);
  EXPECT_EQ(NoteView.keysShown, 73);
  EXPECT_EQ(NoteView.rowHeight, 7);
  EXPECT_TRUE(GetWindowLongA(Window(), GWL_STYLE) & WS_MINIMIZEBOX);
  EXPECT_FALSE(GetWindowLongA(Window(), GWL_STYLE) & WS_MAXIMIZEBOX);
  RECT client;
  GetClientRect(Window(), &client);
  EXPECT_GE(client.right, NoteView.gridLeft + 768);
  UpdateWindow(Window());
  EXPECT_EQ(Pixel(CornerX(0), CornerY(36)), NoteShade());
  SendMessageA(Window(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
  EXPECT_EQ(NoteView.large, 0);
  EXPECT_EQ(NoteView.gridWidth, 576);
  DesktopWidth = savedWidth;
}

TEST_F(NoteWindowTest, EscClosesTheWindow) {
  Open(0, 1);
  HWND window = Window();
  SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(NoteWindowTrack, -1);
  EXPECT_FALSE(NoteWindow());
}

// The window takes the keys as it opens on a track that takes notes; each way a person closes it
// (Esc, the close box, a right click on the caption) gives them back.
TEST_F(NoteWindowTest, EachWayOfClosingItGivesTheKeysBack) {
  struct Way {
    const char* what;
    UINT message;
    WPARAM wParam;
  } ways[] = {{"Esc", WM_KEYDOWN, VK_ESCAPE}, {"the close box", WM_SYSCOMMAND, SC_CLOSE}, {"the caption", WM_NCRBUTTONUP, HTCAPTION}};
  for (const Way& way : ways) {
    Open(0, 1);
    EXPECT_EQ(InputTarget.mode, 5) << way.what;
    EXPECT_EQ(InputTarget.track, 0) << way.what;
    SendMessageA(Window(), way.message, way.wParam, 1);
    EXPECT_EQ(NoteWindowTrack, -1) << way.what;
    EXPECT_EQ(InputTarget.mode, -1) << way.what;
  }
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
}

TEST_F(NoteWindowTest, RepaintTimesOfABusyPage) {
  // 2,000 notes over the page's 16 bars, on 25 keys; the large layout shows 4 bars of 73 keys.
  std::vector<std::pair<int, int>> notes;
  ASSERT_TRUE(ReserveTrackNotes(0, 2000));
  for (int i = 0; i < 2000; ++i) {
    NoteEvent& n = Notes(0)[i];
    std::memset(&n, 0, sizeof n);
    n.time = static_cast<uint16_t>(i / 4);
    n.key = static_cast<int16_t>(24 + (i % 4) * 6 + (i / 4) % 3);
  }
  Track(0).NoteCount = 2000;
  NoteView.largeWanted = 1;
  NoteView.largeBarsAcross = 4;
  LayNoteView(0, 1, true);
  ShowNoteWindowPlatform();
  UpdateWindow(Window());
  HDC dc = GetDC(Window());
  double full = 1e9, change = 1e9;
  for (int round = 0; round < 5; ++round) {
    {
      GdiSurface s(dc);
      auto t0 = std::chrono::steady_clock::now();
      DrawNoteGrid(s, 1);
      GdiFlush();
      auto t1 = std::chrono::steady_clock::now();
      full = std::min(full, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    const int time = 100 + round * 3, key = 60;
    InsertNoteEvent(0, time, key, 1);
    {
      GdiSurface s(dc);
      NoteCellsPainted = 0;
      auto t0 = std::chrono::steady_clock::now();
      DrawNoteGrid(s, 0);
      GdiFlush();
      auto t1 = std::chrono::steady_clock::now();
      change = std::min(change, std::chrono::duration<double, std::milli>(t1 - t0).count());
      EXPECT_LE(NoteCellsPainted, 2);
    }
  }
  ReleaseDC(Window(), dc);
  std::printf("note view, 2000 notes, 73 keys x 128 columns: full repaint %.2f ms, one change %.2f ms\n", full, change);
  RecordProperty("full_repaint_ms", static_cast<int>(full * 1000));
  RecordProperty("one_change_us", static_cast<int>(change * 1000));
  NoteView.largeWanted = 0;
  NoteView.largeBarsAcross = 1;
}

// The combo boxes each mode shows, with their entries, and what a close-up on an entry sets.
TEST_F(NoteWindowTest, EachModeShowsItsComboBoxesAndAChoiceSetsTheTrack) {
  TrackRecord& fx = MakeTrack(1, 3);
  std::snprintf(fx.Name, sizeof fx.Name, "Filter");
  fx.PatternSource = 2;
  fx.PatternResolution = 32;
  struct Case {
    int track, openKind, sliceLevel;
    std::vector<int> counts;  // entries of each shown box, 0 hidden
    int combo, entry;
  };
  const Case cases[] = {
      {0, 1, 0, {0, 0, 0, 0, 0}, -1, 0},
      {0, 1, 2, {6, 3, 0, 0, 0}, 1, 2},   // placement "Full Range"
      {1, 2, 0, {4, 7, 3, 3, 0}, 1, 3},   // retrigger "Note Sequence"
      {1, 3, 0, {3, 10, 0, 0, 0}, 1, 9},  // auto fader resolution "1 / 384"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openKind * 10 + c.sliceLevel);
    Track(0).SliceLevel = static_cast<uint8_t>(c.sliceLevel);
    Open(static_cast<int16_t>(c.track), c.openKind);
    for (int i = 0; i < NoteComboCount; ++i) {
      HWND combo = NoteWindowCombo(i);
      ASSERT_TRUE(combo);
      EXPECT_EQ(IsWindowVisible(combo) != 0, c.counts[i] > 0) << "box " << i;
      if (c.counts[i]) EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), c.counts[i]) << "box " << i;
    }
    if (c.combo < 0) continue;
    HWND combo = NoteWindowCombo(c.combo);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(c.entry), 0);
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
    const TrackRecord& r = Track(c.track);
    const int value = c.openKind == 1 ? r.KeyLayout : c.openKind == 2 ? r.PatternPositionMode : static_cast<int>(r.GridValue);
    EXPECT_EQ(value, c.openKind == 1 ? 2 : c.openKind == 2 ? 3 : 384);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.entry) << "the box shows the value chosen";
  }
}

// Moving the window stores its place as the small or the large layout's preference; the next
// opening of that layout comes back there.
TEST_F(NoteWindowTest, TheWindowsPlaceIsKeptAsThePreferenceOfItsLayout) {
  NoteWindowPos = WindowPosition{-1, -1};
  NoteWindowMaxPos = WindowPosition{-1, -1};
  Open(0, 1);
  SetWindowPos(Window(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(NoteWindowPos.x, 40);
  EXPECT_EQ(NoteWindowPos.y, 30);
  EXPECT_EQ(NoteWindowMaxPos.x, -1) << "the large layout keeps its own";
  CloseNoteWindow();
  Open(0, 1);
  RECT r;
  GetWindowRect(Window(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
}

// The Transpose Up button held down: the window's timer moves the notes on a copy that the grid
// shows, and the release puts them into the track as one undo step. A move of the pointer over
// the panel arms the tooltip of the note window's kind.
TEST_F(NoteWindowTest, AHeldTransposeButtonRepeatsOnTheTimerAndTheReleaseKeepsIt) {
  Open(0, 1);
  const int x = NoteView.gridLeft - 31 + 3 * 18 + 288 + 15, y = NoteView.gridHeight + 4;
  ASSERT_EQ(NoteWindowControlAtPoint(x, y), 4);
  ToolTip = ToolTipStateRecord{};
  SendMessageA(Window(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  EXPECT_EQ(ToolTip.kind, 1);
  EXPECT_EQ(ToolTipOwner(), Window());
  Press(x, y);
  SendMessageA(Window(), WM_TIMER, 1, 0);
  ASSERT_NE(NoteWindowWorkingCopy, nullptr);
  EXPECT_EQ(NoteWindowWorkingCopy[0].key, 37);
  EXPECT_EQ(Notes(0)[0].key, 36) << "the track keeps its notes while the button is held";
  Sleep(320);
  SendMessageA(Window(), WM_TIMER, 1, 0);
  EXPECT_EQ(NoteWindowWorkingCopy[0].key, 38);
  Release(x, y);
  EXPECT_EQ(NoteWindowWorkingCopy, nullptr);
  EXPECT_EQ(Notes(0)[0].key, 38);
  EXPECT_EQ(Notes(0)[1].key, 47);
  ApplyUndoStep(0);
  EXPECT_EQ(Notes(0)[0].key, 36);
  EXPECT_EQ(Notes(0)[1].key, 45);
}

// Page right stops at the last page that 16-bit note positions reach (the press beside the
// overview leaves the view where it is), where a click still writes the note at its position.
TEST_F(NoteWindowTest, PageRightStopsAtTheLastPageOfNotePositions) {
  Open(0, 1);
  const int last = LastNotePage();
  ASSERT_EQ(last, 65535 / (16 * NoteView.columns));
  NoteView.page = static_cast<int16_t>(last - 1);
  const int y = NoteView.gridHeight + 58, right = NoteView.gridLeft + NoteView.gridWidth + 10;
  Click(right, y);
  EXPECT_EQ(NoteView.page, last);
  Click(right, y);
  EXPECT_EQ(NoteView.page, last) << "no page past the reach of note positions";
  EXPECT_EQ(NoteView.firstColumn, 0) << "the button beside the overview does not scroll it";
  Click(CellX(1), KeyY(40));
  ASSERT_EQ(Track(0).NoteCount, 3);
  EXPECT_EQ(Notes(0)[2].time, last * 16 * NoteView.columns + 1);
  EXPECT_EQ(Notes(0)[2].key, 40);
}

// Note Settings opens the mixer's note settings page on the notes in view; for a track without
// notes it shows the beats page, and a second press brings the page forward instead of closing.
TEST_F(NoteWindowTest, NoteSettingsShowsTheBeatsOfATrackWithoutNotesAndComesForward) {
  RegisterWindowClass("QXMIXER", MixerWindowProc);
  UiThreadId.store(CurrentThreadId());
  ResetMixerState();
  MakeTrack(2, 1);
  SongHead.HighestUsedTrack = 2;
  NoteSettingsPage = 0;
  BlocksOfTrack(0).Notes[0].velocity = 5;  // the notes page opens on notes that hold values
  auto pressNoteSettings = [this] {
    const int x = NoteView.gridLeft - 31 + 18 + 108 + 15, y = NoteView.gridHeight + 4;
    ASSERT_EQ(NoteWindowControlAtPoint(x, y), 16);
    Click(x, y);
  };
  Open(0, 1);
  pressNoteSettings();
  HWND page = static_cast<HWND>(MixerWindowHandle(NoteSettingsSlot));
  ASSERT_TRUE(page);
  EXPECT_EQ(NoteSettingsPage, 0);
  EXPECT_EQ(SendMessageA(GetDlgItem(page, 105), LB_GETCOUNT, 0, 0), 2) << "the notes of the track";

  Open(2, 1);
  pressNoteSettings();
  ASSERT_EQ(MixerWindowHandle(NoteSettingsSlot), page);
  EXPECT_EQ(MixerWindowTrack(NoteSettingsSlot), 2);
  EXPECT_EQ(NoteSettingsPage, 1);
  EXPECT_EQ(SendMessageA(GetDlgItem(page, 106), CB_GETCURSEL, 0, 0), 0) << "\"Beat Settings\"";
  EXPECT_EQ(SendMessageA(GetDlgItem(page, 105), LB_GETCOUNT, 0, 0), 6) << "the six beat classes";
  char title[128] = "";
  GetWindowTextA(page, title, sizeof title);
  EXPECT_STREQ(title, "Track 3 Beats - beat 1");

  pressNoteSettings();
  EXPECT_EQ(MixerWindowHandle(NoteSettingsSlot), page) << "the page comes forward and stays open";
  EXPECT_EQ(NoteSettingsPage, 1);
  CloseAllMixerWindows();
  UiThreadId.store(0);
}

// While the song plays, the Play button is "Solo Sequence": a press solos the shown track, a
// second press gives the song every track back; no audition starts.
TEST_F(NoteWindowTest, WhileTheSongPlaysPlayTogglesTheTracksSolo) {
  MakeTrack(1, 1);
  SongHead.HighestUsedTrack = 1;
  Open(0, 1);
  const int x = NoteView.gridLeft - 31 + 50, y = NoteView.gridHeight + 4;
  ASSERT_EQ(NoteWindowControlAtPoint(x, y), 9);
  IsPlaying = 1;
  char tip[64] = "";
  NoteWindowToolTipText(x, y, tip, sizeof tip);
  EXPECT_STREQ(tip, "Solo Sequence");
  Click(x, y);
  EXPECT_EQ(AuditionState, 0);
  EXPECT_EQ(SoloSelectedMode, 1);
  EXPECT_EQ(TrackSelectFlags[0], 1);
  EXPECT_EQ(TrackSelectFlags[1], 0) << "only the shown track is heard";
  Click(x, y);
  EXPECT_EQ(SoloSelectedMode, 0);
  EXPECT_EQ(TrackSelectFlags[0], 0);
  IsPlaying = 0;
}

// Files dropped on the window from the shell: in the level view a WAV's loudness becomes the
// effect track's steps, one a tick; in the note view a WAV becomes the shown track's sound; the
// bar levels take nothing.
TEST_F(NoteWindowTest, FilesDroppedOnTheWindowGoToItsTrackByMode) {
  SetSampleProbeHook(nullptr);  // the real probe reads the file's length
  corvina_test::TempFolder folder;
  const std::string wav = folder.File("Loop.wav");
  std::vector<int16_t> frames;
  for (int i = 0; i < 88200; ++i) {  // one bar at 120 BPM of a square wave at half level
    const int16_t v = (i / 50) % 2 ? -16384 : 16384;
    frames.push_back(v);
    frames.push_back(v);
  }
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, corvina_test::StereoWav16(frames, 44100)));
  TrackRecord& fx = MakeTrack(1, 3);
  fx.SubKind = 1;
  fx.PatternSource = 2;
  fx.PatternResolution = 384;
  SongHead.HighestUsedTrack = 1;
  auto drop = [this](const std::string& file) {
    SendMessageA(Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(corvina_test::ShellDrop({file}, {200, 100})), 0);
  };

  Open(1, 3);
  drop(wav);
  EXPECT_EQ(Track(1).ControlCount, 0) << "bar levels take no file";
  Open(1, 2);
  drop(wav);
  ASSERT_EQ(Track(1).ControlCount, 384);
  for (int k = 0; k < 384; k += 97) EXPECT_EQ(BlocksOfTrack(1).Controls[k].value, 63) << k;
  EXPECT_EQ(Track(1).LengthInBars, 1);

  Open(0, 1);
  drop(wav);
  EXPECT_EQ(Track(0).Kind, 0);
  EXPECT_STREQ(Track(0).FileName, wav.c_str());
  EXPECT_EQ(Track(0).NoteCount, 2) << "the notes stay";
  EXPECT_EQ(NoteWindowTrack, 0);
}

}  // namespace

// ---- The common key handler through the note window's procedure -------------------------------
#include "tests/sequencer/common_keys_win_check.h"

namespace {

TEST_F(NoteWindowTest, TheCommonKeyTablePlaysThroughTheNoteWindow) {
  Open(0, 0);
  common_keys_check::CheckKeyTable(Window());
}

}  // namespace
