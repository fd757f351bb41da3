// The arrangement painted by GDI on a real window: pixels at the cells the layout computes show
// the sounds where the song has them, scrolling by a bar moves them one column, the scroll bars
// are the custom ones and sit where the layout put them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "app/main_window_win.h"
#include "app/service_hooks.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_win.h"
#include "mixer/song_mixer.h"
#include "midi/midi_browser.h"
#include "midi/midi_input.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/button_commands.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/pointer_input.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "ui/option_bar.h"
#include "ui/value_edit.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "browser/file_browser.h"
#include "ui/recording_surface.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"

namespace {

// While set, the window keeps its size whatever it is asked (as a window manager may keep it).
bool KeepWindowSize = false;

LRESULT CALLBACK TestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_WINDOWPOSCHANGING && KeepWindowSize) {
    reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOSIZE;
    return 0;
  }
  // The pointer and the keys go to the main window's own handler, as in the program.
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_KEYDOWN || message == WM_KEYUP ||
      message == WM_CAPTURECHANGED || message == WM_KILLFOCUS || message == WM_COMMAND)
    return MainWindowProc(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintWindowBackground(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom, window, dc, -3);
    PaintMainWindow(&ps.rcPaint, dc);
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_MOUSEMOVE) {
    HoverSongWindow(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), 0, 0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class SongWindow : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    OpenLowerPane = PaneNone;
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    AppRunning = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaSongWindowTest";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "CorvinaSongWindowTest", "Song window", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                              0, 0, 1100, 760, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window_);
    MainWindow = window_;
    // Two MIDI tracks: the first plays bars 0 and 2, the second bar 1.
    for (int t = 0; t < 2; ++t) {
      TrackRecord& r = MakeTrack(t, 1);
      r.Steps = 16;
      std::snprintf(r.Name, sizeof r.Name, "Track %d", t + 1);
      SetNotes(t, {{0, 24}, {4, 24}});
    }
    ResizeBarGrid(32, false);
    SetGridCell(0, 0, 1);
    SetGridCell(2, 0, 1);
    SetGridCell(1, 1, 1);
    SongHead.HighestUsedTrack = 1;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    CreateSongWindowControls();
    LayoutMainWindow(0);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  void TearDown() override {
    KeepWindowSize = false;
    if (window_) DestroyWindow(window_);
    MainWindow = nullptr;
    MainHScrollBar = MainVScrollBar = HeaderListA = HeaderListB = nullptr;
    AppRunning = 0;
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  // The colour at the middle of a grid cell on the window.
  ColourValue CellColour(int column, int row) {
    HDC dc = GetDC(window_);
    const int x = GridLeft + column * SongSettings.BarWidth + SongSettings.BarWidth / 2;
    const int y = GridTop + row * SongSettings.RowHeight + SongSettings.BarHeaderHeight / 2;
    const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(window_, dc);
    return c;
  }
  // What a person does with the mouse and the keys, through the window's message handler.
  void MoveTo(int x, int y, WPARAM buttons = 0) { SendMessageA(window_, WM_MOUSEMOVE, buttons, MAKELPARAM(x, y)); }
  void Press(int x, int y) { SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void Release(int x, int y) { SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  void Key(int key) {
    SendMessageA(window_, WM_KEYDOWN, static_cast<WPARAM>(key), 1);
    SendMessageA(window_, WM_KEYUP, static_cast<WPARAM>(key), 0xC0000001);
  }
  // The pixels of a rectangle of the window in one colour.
  int PixelsOf(ColourValue colour, int left, int top, int right, int bottom) {
    HDC dc = GetDC(window_);
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if ((GetPixel(dc, x, y) & 0xFFFFFF) == colour) ++n;
    ReleaseDC(window_, dc);
    return n;
  }
  std::vector<ColourValue> Pixels(int left, int top, int right, int bottom) {
    HDC dc = GetDC(window_);
    std::vector<ColourValue> out;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) out.push_back(GetPixel(dc, x, y) & 0xFFFFFF);
    ReleaseDC(window_, dc);
    return out;
  }
  // The highlight pixels in a track cell of the first row.
  int HighlightedPixels(int code) {
    const TrackColumn c = *FindColumn(code);
    const int top = GridTop;
    return PixelsOf(ElementBrushColour(11, ElementBrush::Highlight), c.x, top, c.x + c.width, top + SongSettings.BarHeaderHeight);
  }
  // Track 1 is empty from bar 3 on: a press there places its sound, the drag continues the run.
  void DragOverBarsThreeAndFour() {
    const int y = GridTop + SongSettings.RowHeight + 5;
    Press(GridLeft + 3 * SongSettings.BarWidth + 4, y);
    ASSERT_EQ(PressedControl, 0);
    MoveTo(GridLeft + 4 * SongSettings.BarWidth + 4, y, MK_LBUTTON);
    ASSERT_TRUE(LiveEditRow.cells);
  }
  // The gesture ended as its release would end it.
  static void ExpectDragEndedIntoTheSong() {
    EXPECT_EQ(SongPointer.buttonHeld, 0);
    EXPECT_EQ(PressedControl, -1);
    EXPECT_EQ(LiveEditRow.cells, nullptr) << "the copy went into the song";
    EXPECT_NE(GetGridCell(3, 1), 0);
    EXPECT_NE(GetGridCell(4, 1), 0);
  }
  HWND window_ = nullptr;
};

// The place a person clicks on a control of the header band: the first point of the column x
// over the band's rows where the hit test finds the code, from the top or from the bottom.
int BandY(int x, int code, bool fromBottom) {
  const int top = HeaderStripTop, bottom = HeaderStripTop + SongSettings.BarHeaderHeight;
  for (int i = 0; i <= bottom - top; ++i) {
    const int y = fromBottom ? bottom - i : top + i;
    if (ControlAtPoint(x, y) == code) return y;
  }
  return -1;
}

TEST_F(SongWindow, SoundsStandInTheirCellsAndMoveWithTheScroll) {
  ASSERT_GT(VisibleBars, 4);
  EXPECT_EQ(CellColour(0, 0), SequenceBlue);
  EXPECT_NE(CellColour(1, 0), SequenceBlue);
  EXPECT_EQ(CellColour(2, 0), SequenceBlue);
  EXPECT_EQ(CellColour(1, 1), SequenceBlue);
  EXPECT_NE(CellColour(0, 1), SequenceBlue);
  // An empty cell shows the grid brush of the Bar Window.
  EXPECT_EQ(CellColour(3, 0), ElementBrushColour(12, ElementBrush::Grid));

  ScrollBarsRight();
  EXPECT_EQ(FirstVisibleBar, 1);
  EXPECT_NE(CellColour(0, 0), SequenceBlue);
  EXPECT_EQ(CellColour(1, 0), SequenceBlue);
  EXPECT_EQ(CellColour(0, 1), SequenceBlue);
  EXPECT_NE(CellColour(1, 1), SequenceBlue);

  ScrollBarsLeft();
  EXPECT_EQ(CellColour(0, 0), SequenceBlue);
  EXPECT_EQ(CellColour(1, 1), SequenceBlue);
}

TEST_F(SongWindow, TheScrollBarsAreCustomAndPlacedByTheLayout) {
  ASSERT_TRUE(MainHScrollBar);
  ASSERT_TRUE(MainVScrollBar);
  char cls[32] = "";
  GetClassNameA(static_cast<HWND>(MainHScrollBar), cls, sizeof cls);
  EXPECT_STREQ(cls, "QXHSCROLL");
  GetClassNameA(static_cast<HWND>(MainVScrollBar), cls, sizeof cls);
  EXPECT_STREQ(cls, "QXVSCROLL");
  RECT r;
  GetWindowRect(static_cast<HWND>(MainHScrollBar), &r);
  EXPECT_EQ(r.left, GridLeft);
  EXPECT_EQ(r.top, GridTop + ShownRows * SongSettings.RowHeight + 2);
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYHSCROLL) + 1) << "custom bars keep the system height + 1";
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(MainHScrollBar)));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(static_cast<HWND>(MainHScrollBar), SB_HORZ, &info);
  EXPECT_EQ(info.nMax, SongHead.BarCount + VisibleBars / 2);
  EXPECT_EQ(static_cast<int>(info.nPage), VisibleBars);
  // A range with min = max and page 0 becomes min..min + 1 with page 1.
  SetScrollBarRange(MainVScrollBar, 4, 4, 0, 0);
  GetScrollInfo(static_cast<HWND>(MainVScrollBar), SB_VERT, &info);
  EXPECT_EQ(info.nMin, 4);
  EXPECT_EQ(info.nMax, 5);
  EXPECT_EQ(static_cast<int>(info.nPage), 1);
  // The thumb follows the view.
  ScrollToBar(7);
  EXPECT_EQ(GetScrollPos(static_cast<HWND>(MainHScrollBar), SB_HORZ), 7);
}

TEST_F(SongWindow, AWindowTooSmallThatKeepsItsSizeStillGetsItsScrollBars) {
  // The window is made lower than the minimum rows need, and then keeps that size: the layout's
  // resize changes nothing and no WM_SIZE comes.
  SetWindowPos(window_, nullptr, 0, 0, 1100, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  KeepWindowSize = true;
  LayoutMainWindow(0);
  RECT outer;
  GetWindowRect(window_, &outer);
  ASSERT_EQ(outer.bottom - outer.top, 200);
  EXPECT_EQ(ShownRows, 10 - LargeGrid);
  const HWND h = static_cast<HWND>(MainHScrollBar), v = static_cast<HWND>(MainVScrollBar);
  EXPECT_TRUE(IsWindowVisible(h));
  EXPECT_TRUE(IsWindowVisible(v));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(r.top, GridTop + ShownRows * SongSettings.RowHeight + 2) << "under the minimum rows";
  GetWindowRect(v, &r);
  EXPECT_EQ(r.bottom - r.top, ShownRows * SongSettings.RowHeight - 2);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_PAGE;
  GetScrollInfo(h, SB_HORZ, &info);
  EXPECT_EQ(static_cast<int>(info.nPage), VisibleBars);
}

TEST_F(SongWindow, ThePlayMarkerLeavesTheBarNumbersWhole) {
  // Bar 5 carries the number "5" in the header; the marker passes over it during playback.
  const int bw = SongSettings.BarWidth, x = GridLeft + 4 * bw;
  auto number = [&] { return Pixels(x, HeaderTop + 11, x + bw, HeaderTop + 26); };
  const std::vector<ColourValue> before = number();
  const ColourValue text = GetTextColour(14);
  ASSERT_GT(std::count(before.begin(), before.end(), text), 5) << "the number is drawn";
  {
    MainSurface s;
    ASSERT_TRUE(s);
    DrawPlayPositionMarker(*s, 4);
    DrawPlayPositionMarker(*s, 5);
  }
  EXPECT_EQ(number(), before) << "the number of the bar the marker left is whole again";
}

TEST_F(SongWindow, TheSmallGaugeLightsSeventyPercentOfALevelInColumns) {
  // The gauge's images of the program: off and on, 58 pixels wide.
  const SchemeBitmap& off = ImageOf(116);
  const SchemeBitmap& on = ImageOf(117);
  ASSERT_TRUE(off.handle);
  ASSERT_TRUE(on.handle);
  ASSERT_EQ(off.width, 58);
  const int x = 17 * ToolbarSpread + 452, y = ToolbarHeight + 20;
  const struct {
    int level, lit;
  } cases[] = {{0, 0}, {1, 0}, {50, 29}, {99, 57}, {100, 58}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    RecordingSurface s;
    DrawMainMeter(s, c.level, 1);
    const std::vector<DrawOp> copies = s.OpsOf(DrawOp::Copy);
    ASSERT_EQ(copies.size(), c.lit > 0 ? 2u : 1u);
    EXPECT_EQ(copies[0].bitmap, off.handle);
    EXPECT_EQ(copies[0].rect.left, x);
    EXPECT_EQ(copies[0].rect.top, y);
    if (c.lit > 0) {
      EXPECT_EQ(copies[1].bitmap, on.handle);
      EXPECT_EQ(copies[1].rect.right - copies[1].rect.left, c.lit);
    }
    // The same level again draws nothing unless forced.
    RecordingSurface again;
    DrawMainMeter(again, c.level, 0);
    EXPECT_TRUE(again.ops.empty());
  }
}

TEST_F(SongWindow, TheTrackNamesArePainted) {
  // Dark text pixels in the name cell of the first row, none in the empty third row's.
  const TrackColumn name = SongSettings.columnsA[3];
  auto darkPixels = [&](int row) {
    HDC dc = GetDC(window_);
    int dark = 0;
    const int top = GridTop + row * SongSettings.RowHeight;
    for (int y = top; y < top + SongSettings.BarHeaderHeight; ++y)
      for (int x = name.x + 2; x < name.x + name.width; ++x) {
        const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
        if (RedOf(c) + GreenOf(c) + BlueOf(c) < 200) ++dark;
      }
    ReleaseDC(window_, dc);
    return dark;
  };
  EXPECT_GT(darkPixels(0), 10);
  EXPECT_EQ(darkPixels(2), 0);
}

TEST_F(SongWindow, APassingPointerLeavesNoCellHighlighted) {
  const TrackColumn name = *FindColumn(5);
  ASSERT_EQ(HighlightedPixels(5), 0);
  MoveTo(name.x + 4, GridTop + 5);
  ASSERT_EQ(HoverControl.code, 5);
  EXPECT_GT(HighlightedPixels(5), 20) << "the cell under the pointer is highlighted";
  // Along the row to the pitch cell and away into the grid.
  const TrackColumn pitch = *FindColumn(23);
  MoveTo(pitch.x + 4, GridTop + 5);
  EXPECT_EQ(HoverControl.code, 23);
  EXPECT_EQ(HighlightedPixels(5), 0) << "the name cell the pointer left is plain again";
  EXPECT_GT(HighlightedPixels(23), 20);
  MoveTo(GridLeft + 3 * SongSettings.BarWidth + 4, GridTop + 5);
  EXPECT_EQ(HoverControl.code, -1);
  EXPECT_EQ(HighlightedPixels(23), 0);
}

TEST_F(SongWindow, AKeyAMessageOrAnotherWindowLeavesNoCellHighlighted) {
  const TrackColumn name = *FindColumn(5);
  // A key pressed while the pointer rests on a cell.
  MoveTo(name.x + 4, GridTop + 5);
  ASSERT_EQ(HoverControl.code, 5);
  ASSERT_GT(HighlightedPixels(5), 20);
  Key(VK_SHIFT);
  EXPECT_EQ(HoverControl.code, -1);
  EXPECT_EQ(HighlightedPixels(5), 0) << "a key clears the highlight";
  // A message takes the pointer into its own window.
  MoveTo(name.x + 6, GridTop + 5);
  ASSERT_GT(HighlightedPixels(5), 20);
  InstallServiceHooks();
  UiThreadId = CurrentThreadId();
  SetMessageAnswerHook([](const char*, const char*, unsigned) { return 1; });
  ShowAppMessage(window_, "Message", "Corvina", MessageIconExclamation);
  SetMessageAnswerHook(nullptr);
  UiThreadId = 0;
  EXPECT_EQ(HoverControl.code, -1);
  EXPECT_EQ(HighlightedPixels(5), 0) << "a message clears the highlight";
  // Another window takes the focus.
  MoveTo(name.x + 4, GridTop + 5);
  ASSERT_GT(HighlightedPixels(5), 20);
  SendMessageA(window_, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(HoverControl.code, -1);
  EXPECT_EQ(HighlightedPixels(5), 0) << "a window taking the focus clears the highlight";
}

TEST_F(SongWindow, ALostFocusEndsTheDragAsItsReleaseWould) {
  DragOverBarsThreeAndFour();
  // The focus goes elsewhere (Alt+Tab with the button held).
  SendMessageA(window_, WM_KILLFOCUS, 0, 0);
  ExpectDragEndedIntoTheSong();
  ReleaseCapture();
}

// While the song window is in front, a click on an instrument track's number cell gives its
// plug-in the keys of the note input; a second click takes the track out and the keys with it.
TEST_F(SongWindow, AClickOnAnInstrumentTracksNumberCellGivesItTheKeys) {
  MakeTrack(1, 2, "Synth.qxs");
  SetForegroundWindow(window_);
  SetActiveWindow(window_);
  ASSERT_EQ(GetActiveWindow(), window_);
  const int y = GridTop + SongSettings.RowHeight + 5;
  Click(10, y);
  ASSERT_EQ(TrackSelectFlags[1], 1);
  EXPECT_EQ(InputTarget.mode, 3);
  EXPECT_EQ(InputTarget.track, 1);
  EXPECT_EQ(InputTarget.window, window_);
  Click(10, y);
  ASSERT_EQ(TrackSelectFlags[1], 0);
  EXPECT_EQ(InputTarget.mode, -1);
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
}

TEST_F(SongWindow, F3PressesTheTrackMixerButtonUntilItComesUp) {
  PressedControl = -1;
  SendMessageA(window_, WM_KEYDOWN, VK_F3, 1);
  EXPECT_EQ(PressedControl, 48) << "the key holds the button down as a press does";
  SendMessageA(window_, WM_KEYUP, VK_F3, 0xC0000001);
  EXPECT_EQ(PressedControl, -1) << "and releases it on the way up";
}

// The place of a control in the header above the rows, -1 none.
int HeaderY(int x, int code) {
  for (int y = HeaderTop; y <= HeaderTop + 24; ++y)
    if (ControlAtPoint(x, y) == code) return y;
  return -1;
}

TEST_F(SongWindow, TheColumnModeButtonsDropTheirListsAndTheChoiceSetsTheMode) {
  corvina_test::TempFolder folder;
  char savedSettings[sizeof SettingsFilePath];
  std::snprintf(savedSettings, sizeof savedSettings, "%s", SettingsFilePath);
  std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%s", folder.File("Corvina.ini").c_str());
  struct Case {
    const char* what;
    int code, x, row;
    HWND list;
    const char* key;
    int16_t* mode;
  } cases[] = {
      {"mix column", 58, 570, 2, static_cast<HWND>(HeaderListA), "Leveltype", &MixColumnMode},
      {"timing column", 66, 350, 3, static_cast<HWND>(HeaderListB), "Delaytype", &TimingColumnMode},
  };
  MixColumnMode = 0;
  TimingColumnMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.list);
    const int y = HeaderY(c.x, c.code);
    ASSERT_GE(y, 0);
    EXPECT_EQ(SendMessageA(c.list, LB_GETCOUNT, 0, 0), c.code == 58 ? 5 : 4);
    Click(c.x, y);
    EXPECT_TRUE(IsWindowVisible(c.list)) << "the button drops its list";
    EXPECT_EQ(SendMessageA(c.list, LB_GETCURSEL, 0, 0), *c.mode) << "with the mode in force selected";
    // A second click puts it away, a third drops it again.
    Click(c.x, y);
    EXPECT_FALSE(IsWindowVisible(c.list));
    Click(c.x, y);
    ASSERT_TRUE(IsWindowVisible(c.list));
    // The row is chosen with the mouse.
    const int h = static_cast<int>(SendMessageA(c.list, LB_GETITEMHEIGHT, 0, 0));
    const LPARAM at = MAKELPARAM(5, c.row * h + h / 2);
    SendMessageA(c.list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(c.list, WM_LBUTTONUP, 0, at);
    EXPECT_EQ(*c.mode, c.row) << "the column shows the mode chosen";
    EXPECT_FALSE(IsWindowVisible(c.list)) << "and the list is put away";
    EXPECT_EQ(ReadIniInt("Audio", c.key, -1, SettingsFilePath), c.row) << "the next start shows it too";
  }
  MixColumnMode = 0;
  TimingColumnMode = 0;
  std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%s", savedSettings);
}

TEST_F(SongWindow, ARightClickOnAMixCellInsertsAnEffectTrackBelow) {
  MixColumnMode = 0;
  // The first track a sample track.
  TrackRecord& first = Track(0);
  first.Kind = 0;
  std::snprintf(first.FileName, sizeof first.FileName, "loop.wav");
  first.Steps = 36;
  const TrackColumn level = *FindColumn(4);
  const LPARAM at = MAKELPARAM(level.x + 3, GridTop + 5);
  SendMessageA(window_, WM_RBUTTONDOWN, MK_RBUTTON, at);
  SendMessageA(window_, WM_RBUTTONUP, 0, at);
  ASSERT_EQ(Track(1).Kind, 3) << "an effect track below the first track";
  EXPECT_STREQ(Track(1).Name, "Volume");
  EXPECT_STREQ(Track(2).Name, "Track 2") << "the second track moved down a row";
  // The new row is painted with its name.
  const TrackColumn name = *FindColumn(5);
  int dark = 0;
  HDC dc = GetDC(window_);
  const int top = GridTop + SongSettings.RowHeight;
  for (int y = top; y < top + SongSettings.BarHeaderHeight; ++y)
    for (int x = name.x + 2; x < name.x + name.width; ++x) {
      const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
      if (RedOf(c) + GreenOf(c) + BlueOf(c) < 200) ++dark;
    }
  ReleaseDC(window_, dc);
  EXPECT_GT(dark, 10);
}

TEST_F(SongWindow, ATypedValueLeavesItsCellPlain) {
  const TrackColumn pitch = *FindColumn(23);
  Click(pitch.x + 4, GridTop + 5);
  ASSERT_TRUE(ValueEdit.active);
  ASSERT_EQ(ValueEdit.kind, 23);
  // The pointer goes elsewhere while the value is typed.
  MoveTo(GridLeft + 3 * SongSettings.BarWidth + 4, GridTop + 5);
  Key('5');
  Key(VK_RETURN);
  Key(VK_ESCAPE);
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(HighlightedPixels(23), 0) << "the typed cell is plain once the edit is over";

  // The tempo display: typed, then plain on the edit brush again.
  const ColourValue highlight = ElementBrushColour(14, ElementBrush::Highlight);
  ASSERT_NE(highlight, ElementBrushColour(14, ElementBrush::Edit));
  const int x = TempoDisplayEntry.x + 6 * ToolbarSpread + 4, y = BandY(x, 7, false);
  ASSERT_GE(y, 0);
  const int left = 107 + 6 * ToolbarSpread, right = 153 + 6 * ToolbarSpread;
  const int top = HeaderStripTop, bottom = HeaderStripTop + 15;
  Click(x, y);
  ASSERT_TRUE(ValueEdit.active);
  ASSERT_EQ(ValueEdit.kind, 7);
  MoveTo(GridLeft + 3 * SongSettings.BarWidth + 4, GridTop + 5);
  for (int key : {int('1'), int('3'), int('0'), VK_RETURN}) Key(key);
  Key(VK_ESCAPE);
  EXPECT_FALSE(ValueEdit.active);
  EXPECT_EQ(SongSettings.SongTempo, 13000);
  EXPECT_EQ(PixelsOf(highlight, left, top, right, bottom), 0) << "the tempo display keeps no highlight";
}

TEST_F(SongWindow, TheLowerHalfOfASpinStepsDown) {
  const int t = ToolbarSpread;
  struct Case {
    const char* what;
    int code, x;
    bool lower;
    int tempo, key;
  } cases[] = {
      {"tempo, down", 20, 6 * t + 159, true, 11900, 5},
      {"tempo, up", 20, 6 * t + 159, false, 12100, 5},
      {"key, down", 25, 7 * t + 202, true, 12000, 4},
      {"key, up", 25, 7 * t + 202, false, 12000, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongSettings.SongTempo = 12000;
    SongSettings.BaseNoteCode = 5;
    SongSettings.KeyType = 0;
    const int y = BandY(c.x, c.code, c.lower);
    ASSERT_GE(y, 0);
    Click(c.x, y);
    EXPECT_EQ(SongSettings.SongTempo, c.tempo);
    EXPECT_EQ(SongSettings.BaseNoteCode, c.key);
  }
}

TEST_F(SongWindow, TheMainVolumeSliderFollowsTheDrag) {
  const int t = ToolbarSpread, y = ToolbarHeight + 4;
  const int left = 17 * t + 432, right = 17 * t + 520;
  ASSERT_EQ(ControlAtPoint(left + 10, y), 9);
  SongSettings.MasterVolume = 40;
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const int top = ToolbarHeight, bottom = ToolbarHeight + 21;
  Press(left + 10, y);
  const std::vector<ColourValue> pressed = Pixels(left - 20, top, right + 20, bottom);
  MoveTo(left + 60, y, MK_LBUTTON);
  const std::vector<ColourValue> dragged = Pixels(left - 20, top, right + 20, bottom);
  EXPECT_NE(pressed, dragged) << "the knob moves while the button is held";
  EXPECT_EQ(SongSettings.MasterVolume, 40) << "the volume is stored at the release";
  Release(left + 60, y);
  EXPECT_NE(SongSettings.MasterVolume, 40);
  EXPECT_EQ(PendingVolume, -1);
  const std::vector<ColourValue> released = Pixels(left - 20, top, right + 20, bottom);
  EXPECT_EQ(released, dragged) << "nothing jumps at the release";
}

TEST_F(SongWindow, TheTrackTypeButtonLooksPressedWhileHeld) {
  // The button of the first row, a MIDI track's, and of the first unused row.
  const TrackColumn type = *FindColumn(36);
  const int hh = SongSettings.BarHeaderHeight;
  for (int row : {0, 3}) {
    SCOPED_TRACE(row);
    const int top = GridTop + row * SongSettings.RowHeight, y0 = top + (hh - 14) / 2;
    const int x = type.x + 7, y = y0 + 7;
    ASSERT_EQ(ControlAtPoint(x, y), 36);
    auto face = [&] { return Pixels(type.x + 2, y0 + 2, type.x + 14, y0 + 14); };
    const std::vector<ColourValue> up = face();
    Press(x, y);
    ASSERT_EQ(PressedControl, 36);
    EXPECT_NE(face(), up) << "drawn pressed while the button is held";
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Key(VK_ESCAPE);
    CloseTrackPopups(-1);
    RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(face(), up) << "and raised again after the release";
  }
}

TEST_F(SongWindow, TheSequenceButtonLooksPressedWhileHeld) {
  // The first row's MIDI track has no pattern mode and plays its notes as they are: its Sequence
  // cell is a button.
  Track(0).OnePitch = 0;
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const TrackColumn seq = *FindColumn(1);
  const int x = seq.x + seq.width / 2, y = GridTop + 5;
  ASSERT_EQ(ControlAtPoint(x, y), 1);
  auto face = [&] { return Pixels(seq.x, GridTop, seq.x + seq.width, GridTop + SongSettings.BarHeaderHeight + 1); };
  const std::vector<ColourValue> up = face();
  Press(x, y);
  ASSERT_EQ(PressedControl, 1);
  EXPECT_NE(face(), up) << "drawn pressed while the button is held";
  Release(x, y);
  EXPECT_EQ(face(), up) << "and raised again by the release";
}

// The docked browser's part of the pane strip as the window paints it: the three list modes with
// their words, the Timestretch box with its word while the selection is a WAV, the modes greyed
// for a MIDI file; a click on "Percussion" holds it down and leaves it the chosen mode.
TEST_F(SongWindow, TheDockedBrowsersListModesArePaintedAndPercussionStaysDownWhenClicked) {
  const int16_t savedMode = BrowserListMode, savedOption = FileWindowLoopSetting;
  BrowserDocked = 1;
  OpenLowerPane = PaneBrowser;
  BrowserListMode = 0;
  FileWindowLoopSetting = 1;
  TakeBrowserSelection("C:\\loops\\beat.wav");
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const int y1 = PaneStripTop();
  ASSERT_LT(y1 + 20, 760) << "the strip lies inside the window";
  // The inside of an item, within its outline and bevel.
  auto inside = [&](int i) { return Pixels(BrowserItemLeft(i) + 2, y1 + 2, BrowserItemLeft(i) + 67, y1 + 15); };
  auto count = [](const std::vector<ColourValue>& px, ColourValue c) {
    return static_cast<int>(std::count(px.begin(), px.end(), c));
  };
  const ColourValue text = GetButtonTextColour(14) & 0xFFFFFF, shade = GetButtonShadeColour(14) & 0xFFFFFF;
  ASSERT_NE(text, shade);
  for (int i = 0; i < 3; ++i) EXPECT_GT(count(inside(i), text), 15) << "the word of mode " << i;
  const int x3 = BrowserItemLeft(3);
  EXPECT_GT(PixelsOf(GetTextColour(14) & 0xFFFFFF, x3 + 26, y1 + 1, x3 + 90, y1 + 15), 15) << "\"Timestretch\"";
  const std::vector<ColourValue> ticked = Pixels(x3 + 9, y1 + 1, x3 + 23, y1 + 15);

  // The option off: the box shows it.
  FileWindowLoopSetting = 0;
  DrawOptionBar(nullptr, 13);
  EXPECT_NE(Pixels(x3 + 9, y1 + 1, x3 + 23, y1 + 15), ticked) << "the mark follows the option";

  // A person clicks on "Percussion".
  const std::vector<ColourValue> single = inside(0), up = inside(1);
  int x = -1;
  for (int px = BrowserItemLeft(1); px <= BrowserItemLeft(1) + 69 && x < 0; ++px)
    if (ControlAtPoint(px, y1 + 8) == 54) x = px;
  ASSERT_GE(x, 0) << "the hit test finds Percussion on its button";
  Press(x, y1 + 8);
  EXPECT_EQ(PressedControl, 54);
  const std::vector<ColourValue> held = inside(1);
  EXPECT_NE(held, up) << "drawn pressed while held";
  Release(x, y1 + 8);
  EXPECT_EQ(BrowserListMode, 1);
  EXPECT_EQ(inside(1), held) << "it stays down as the chosen mode";
  EXPECT_NE(inside(0), single) << "\"Single Play\" comes up";

  // A MIDI file offers none of the modes nor the stretch.
  TakeBrowserSelection("C:\\songs\\tune.mid");
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(count(inside(i), text), 0) << "mode " << i;
    EXPECT_GT(count(inside(i), shade), 15) << "mode " << i << " greyed";
  }
  EXPECT_EQ(PixelsOf(GetTextColour(14) & 0xFFFFFF, x3 + 26, y1 + 1, x3 + 90, y1 + 15), 0) << "no \"Timestretch\"";

  TakeBrowserSelection("");
  BrowserDocked = 0;
  OpenLowerPane = PaneNone;
  BrowserListMode = savedMode;
  FileWindowLoopSetting = savedOption;
  PaneFacts = SongWindowPaneFacts{};
}

TEST_F(SongWindow, ALostCaptureEndsTheDragAsItsReleaseWould) {
  DragOverBarsThreeAndFour();
  // Another window takes the capture (Alt+Tab with the button held).
  HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetCapture(other);
  ExpectDragEndedIntoTheSong();
  ReleaseCapture();
  DestroyWindow(other);
  // A right press is taken again.
  SendMessageA(window_, WM_RBUTTONDOWN, MK_RBUTTON,
               MAKELPARAM(GridLeft + 3 * SongSettings.BarWidth + 4, GridTop + SongSettings.RowHeight + 5));
  EXPECT_EQ(SongPointer.buttonHeld, 0);
}

}  // namespace

// While the Song Mixer records a looped bar, the view moves on with the loop each pass: what the
// window shows then is what a fresh paint of the moved view shows (bar numbers and grid).
uint32_t AdvanceHeardBytes = 0;
bool AdvanceHeard(uint32_t* bytes) {
  *bytes = AdvanceHeardBytes;
  return true;
}

TEST_F(SongWindow, TheViewThatMovesOnWithARecordedLoopIsDrawnWhole) {
  SetViewOrigin(0, 0);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  MixBuffersPerBar = 1;
  LayOutRows({0, 0, 0, 0});
  SelectionFirstBar = SelectionLastBar = 0;
  LoopButtonState = 1;
  SongMixerRecording = 1;
  IsPlaying = 1;
  CurrentBar = 0;
  OutputRunning = 1;
  OutputBits = 16;
  ResetPositionBookkeeping();
  SetOutputPositionSource({nullptr, nullptr, AdvanceHeard});
  AdvanceHeardBytes = static_cast<uint32_t>(SamplesPerBar(0) * 4 / 5 * 4);  // 4/5 of the bar heard
  ASSERT_EQ(ReadOutputPosition(0), 1);
  AdvanceSelectionWhilePlaying();
  IsPlaying = 0;
  SongMixerRecording = 0;
  OutputRunning = 0;
  SetOutputPositionSource({});
  ResetPositionBookkeeping();
  ClearPlayLayout();
  ASSERT_EQ(SelectionFirstBar, 1) << "the loop moved onto the copy";
  ASSERT_EQ(FirstVisibleBar, 1) << "and the view with it";
  // The header band and the first row as the advance left them, and as a full repaint draws them.
  const int left = GridLeft, right = GridLeft + VisibleBars * SongSettings.BarWidth;
  const std::vector<ColourValue> shown = Pixels(left, HeaderTop + 19, right, GridTop + SongSettings.RowHeight);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  EXPECT_TRUE(shown == Pixels(left, HeaderTop + 19, right, GridTop + SongSettings.RowHeight));
  SelectionFirstBar = SelectionLastBar = -1;
  LoopButtonState = 0;
}

// The cursors of the track area's edges: the pane splitter's north-south sizing cursor over the
// split while a lower pane is open, and wherever the pointer goes while the split is held, until
// the release; the details band's cursor by what a click on it does.
TEST_F(SongWindow, TheEdgesShowTheCursorsOfWhatTheyDo) {
  OpenLowerPane = PaneOverview;
  const int RE = HeaderTop + ShownRows * SongSettings.RowHeight;
  const int splitX = 20, splitY = RE + 43;
  ASSERT_EQ(ControlAtPoint(splitX, splitY), 47);
  HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  HCURSOR sizing = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZENS));
  // The cursor the main window sets with the pointer at a client point.
  auto cursorAt = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(window_, &p);
    SetCursorPos(p.x, p.y);
    SetCursor(arrow);
    MainWindowProc(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  EXPECT_EQ(cursorAt(splitX, splitY), sizing);
  EXPECT_EQ(cursorAt(400, GridTop + 5), arrow) << "over the grid, no split held";
  Press(splitX, splitY);
  EXPECT_EQ(cursorAt(400, GridTop + 5), sizing) << "the split is held";
  Release(400, GridTop + 5);
  EXPECT_EQ(cursorAt(400, GridTop + 5), arrow) << "released";
  // The details band beside the grid shows what a click on it does: hide the details while they
  // are shown (cursor 227), show them while they are hidden (226).
  const int bandX = GridLeft - 5, bandY = HeaderTop + 60;
  ASSERT_EQ(ControlAtPoint(bandX, bandY), 45);
  const InstanceHandle savedInstance = AppInstance;
  AppInstance = GetModuleHandleA(nullptr);
  HCURSOR hide = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(227));
  HCURSOR show = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(226));
  ASSERT_TRUE(hide && show && hide != show);
  EXPECT_EQ(cursorAt(bandX, bandY), hide);
  TrackDetailsHidden = 1;
  EXPECT_EQ(cursorAt(bandX, bandY), show);
  TrackDetailsHidden = 0;
  AppInstance = savedInstance;
  OpenLowerPane = PaneNone;
}

// The mixer pages a right press on a track cell asks for: the press a musician makes on the
// quantise cell of a swung track, on an effect track's name and on an automation track's target.
class SongWindowMixerCommands : public SongWindow {
 protected:
  void SetUp() override {
    SongWindow::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MixerWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QXMIXER";
    RegisterClassA(&wc);
    ResetMixerState();
    TrackMixerPage = TrackMixerValue = 0;
    SongMixerView = 0;
    TimingColumnMode = 3;  // "Quantise"
    Track(0).Quantise = 2;
    // Track 3 a controller effect below the second track, track 4 an automation link to a
    // controller.
    TrackRecord& e = MakeTrack(2, 3);
    e.SubKind = 6;
    std::snprintf(e.Name, sizeof e.Name, "Mod Wheel");
    TrackRecord& a = MakeTrack(3, 3);
    a.SubKind = 98;
    a.AutomationTarget = 2;  // a MIDI controller target of a plug-in
    a.PluginItem = 1;
    std::snprintf(a.Name, sizeof a.Name, "Cutoff");
    SongHead.HighestUsedTrack = 3;
    RecomputeShownTracks();
    LayoutMainWindow(1);
  }
  void TearDown() override {
    CloseAllMixerWindows();
    TimingColumnMode = 0;
    SongWindow::TearDown();
  }
  void RightPress(int code, int row) {
    const TrackColumn c = *FindColumn(code);
    const LPARAM at = MAKELPARAM(c.x + 8, GridTop + row * SongSettings.RowHeight + 5);
    ASSERT_EQ(ControlAtPoint(c.x + 8, GridTop + row * SongSettings.RowHeight + 5), code);
    SendMessageA(window_, WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageA(window_, WM_RBUTTONUP, 0, at);
  }
  static HWND Mixer(int slot) { return static_cast<HWND>(MixerWindowHandle(slot)); }
  static int ComboChoice(int slot, int id) {
    return static_cast<int>(SendMessageA(GetDlgItem(Mixer(slot), id), CB_GETCURSEL, 0, 0));
  }
  static std::string Caption(int slot) {
    char text[96] = "";
    GetWindowTextA(Mixer(slot), text, sizeof text);
    return text;
  }
};

TEST_F(SongWindowMixerCommands, TheQuantiseCellOpensTheTrackMixersQuantiseLevelsAndClosesItAgain) {
  TrackSelectFlags[1] = 1;
  RightPress(39, 0);
  ASSERT_TRUE(Mixer(TrackMixerSlot)) << "the Track Mixer opened";
  EXPECT_EQ(TrackMixerPage, 2);
  EXPECT_EQ(ComboChoice(TrackMixerSlot, 100), 2) << "its page combo reads \"Quantise Levels\"";
  EXPECT_EQ(TrackSelectFlags[0], 1) << "the pressed track alone is selected";
  EXPECT_EQ(TrackSelectFlags[1], 0);
  EXPECT_EQ(MixerSlots[TrackMixerSlot].ItemCount, 1) << "one strip: the selected track";
  // The same press again closes it; the page it had comes back.
  RightPress(39, 0);
  EXPECT_FALSE(Mixer(TrackMixerSlot));
  EXPECT_EQ(TrackSelectFlags[0], 0);
  EXPECT_EQ(TrackMixerPage, 0);
}

TEST_F(SongWindowMixerCommands, AnOpenTrackMixerTurnsToQuantiseLevelsInPlace) {
  const int16_t savedMode = TrackMixerModeSetting;
  TrackMixerModeSetting = 1;  // strips as columns
  OpenMixerWindow(TrackMixerSlot, -1);
  HWND before = Mixer(TrackMixerSlot);
  ASSERT_TRUE(before);
  ASSERT_EQ(ComboChoice(TrackMixerSlot, 100), 0);
  ASSERT_EQ(MixerSlots[TrackMixerSlot].Orientation, 1);
  RightPress(39, 0);
  EXPECT_EQ(Mixer(TrackMixerSlot), before) << "the same window";
  EXPECT_EQ(ComboChoice(TrackMixerSlot, 100), 2);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(before, 101))) << "no value combo on that page";
  // The page shows its strips as rows: one strip, its window wider than high.
  EXPECT_EQ(MixerSlots[TrackMixerSlot].Orientation, 0);
  RECT r;
  GetClientRect(before, &r);
  EXPECT_GT(r.right - r.left, r.bottom - r.top);
  CloseMixerWindow(TrackMixerSlot);
  EXPECT_EQ(TrackMixerPage, 0) << "closing gives back the page chosen before";
  TrackMixerModeSetting = savedMode;
}

TEST_F(SongWindowMixerCommands, AnEffectTracksNameWaitsForAControllerInTheSongMixersMidiLearn) {
  RightPress(5, 2);
  ASSERT_TRUE(Mixer(SongMixerSlot)) << "the Song Mixer opened";
  EXPECT_EQ(SongMixerView, 8);
  EXPECT_EQ(ComboChoice(SongMixerSlot, 103), 8) << "its view combo reads \"Midi Learn\"";
  EXPECT_EQ(Caption(SongMixerSlot), "Song Mixer");
  EXPECT_EQ(TrackSelectFlags[2], 1);
  EXPECT_EQ(LearnChannel[2], -2) << "the track waits for a controller";
  // A knob turned after a pause is learned, and its value goes into the track.
  HandleMixerMidiController(4, 21, 90);
  EXPECT_EQ(LearnChannel[2], 4);
  EXPECT_EQ(LearnedController[2], 21);
  // The same press again closes the Song Mixer and gives back its view.
  RightPress(5, 2);
  EXPECT_FALSE(Mixer(SongMixerSlot));
  EXPECT_EQ(SongMixerView, 0);
  EXPECT_EQ(TrackSelectFlags[2], 0);
  EXPECT_EQ(LearnChannel[2], 4) << "what was learned stays";
}

TEST_F(SongWindowMixerCommands, AnAutomationTracksTargetCellWaitsToo) {
  SongMixerView = 3;
  OpenMixerWindow(SongMixerSlot, -1);
  HWND before = Mixer(SongMixerSlot);
  RightPress(13, 3);
  EXPECT_EQ(Mixer(SongMixerSlot), before) << "the open Song Mixer turns to the view";
  EXPECT_EQ(ComboChoice(SongMixerSlot, 103), 8);
  EXPECT_EQ(LearnChannel[3], -2);
  // The target cell of a plain effect track asks for nothing.
  CloseMixerWindow(SongMixerSlot);
  EXPECT_EQ(SongMixerView, 3);
  RightPress(13, 2);
  EXPECT_FALSE(Mixer(SongMixerSlot));
  EXPECT_EQ(LearnChannel[2], -1);
}
