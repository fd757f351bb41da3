// The arrangement painted by GDI on a real window: pixels at the cells the layout computes show
// the sounds where the song has them, scrolling by a bar moves them one column, the scroll bars
// are the custom ones and sit where the layout put them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "app/main_window_win.h"
#include "app/service_hooks.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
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
