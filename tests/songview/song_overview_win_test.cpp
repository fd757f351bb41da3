// The song overview and the navigators as real windows over a real song window: the "QXZOOM"
// child paints the arrangement's cells (read back as pixels), a click in it moves the view, and
// the navigator dialogs on template 1022 list their entries, jump when one is picked and keep
// their places when closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window_win.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/name_editor.h"
#include "songview/navigators.h"
#include "songview/scroll_bars.h"
#include "songview/song_overview.h"
#include "songview/song_overview_win.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/drawing.h"
#include "ui/scheme_bitmaps.h"

namespace {

// Drives the song overview and the navigators with window messages and checks pixels, list box
// texts and the view globals. The fixture puts up a main window whose procedure paints through
// PaintMainWindow. Each test then makes its tracks, calls Lay and opens the window it is about.
// Lay has to follow the tracks, because it works out the shown rows from the highest used one. The
// window handles and the view live in globals, so TearDown closes the windows and clears the
// handles before the next test.
LRESULT CALLBACK OverviewTestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintMainWindow(&ps.rcPaint, dc);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class OverviewWindowTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    OpenLowerPane = PaneNone;
    ZoomScale = 0;
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    AppRunning = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = OverviewTestMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaOverviewTest";
    // A class stays registered until the process ends, so from the second test on this call fails
    // and the first registration goes on serving. The result is therefore not checked, and a real
    // problem shows up at the ASSERT on window_.
    RegisterClassA(&wc);
    WNDCLASSA zoom{};
    zoom.lpfnWndProc = SongOverviewWndProc;
    zoom.hInstance = wc.hInstance;
    zoom.lpszClassName = "QXZOOM";
    RegisterClassA(&zoom);
    window_ = CreateWindowExA(0, "CorvinaOverviewTest", "Song window", WS_POPUP | WS_VISIBLE, 0, 0, 1100, 760, nullptr,
                              nullptr, wc.hInstance, nullptr);
    // A fatal failure here skips the test body, but TearDown still runs, which is why it tests
    // window_ before destroying it.
    ASSERT_TRUE(window_);
    MainWindow = window_;
    ResizeBarGrid(64, false);
    // The navigators store their places in this global array when they close, so a place kept by
    // one test would otherwise carry over into the next.
    for (WindowPosition& p : NavigatorPositions) p = {-1, -1};
  }
  void TearDown() override {
    // The navigators and the overview go first, while the main window, fonts and scheme objects
    // they may use still exist. Pump then delivers what their closing left in the queue.
    CloseNavigators(-1);
    CloseSongOverview();
    Pump();
    if (window_) DestroyWindow(window_);
    MainWindow = nullptr;
    // Destroying the main window destroys its child windows too, so handles left in these globals
    // would refer to windows that are gone.
    MainHScrollBar = MainVScrollBar = HeaderListA = HeaderListB = nullptr;
    AppRunning = 0;
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  // Takes the index of the last used track, counted from 0, so a song of three tracks passes 2.
  // The layout comes last because it works from the shown tracks, the view origin and the controls
  // set up before it.
  void Lay(int highest) {
    SongHead.HighestUsedTrack = static_cast<int16_t>(highest);
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    CreateSongWindowControls();
    LayoutMainWindow(0);
  }
  static void Pump() {
    MSG m;
    // The limit of 200 keeps the loop finite: PM_REMOVE does not take WM_PAINT off the queue, so a
    // window that stays invalid would supply messages without end.
    for (int i = 0; i < 200 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  // The overview window's pixel, read back from its own device context after a paint.
  static COLORREF OverviewPixel(int x, int y) {
    HWND w = static_cast<HWND>(OverviewWindow);
    // RDW_UPDATENOW paints before the call returns, so changes to the overview's globals are
    // already on screen when the pixel is read.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(w);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
  }
  HWND window_ = nullptr;
};

// The arguments of SetGridCell are bar, track and value. Three cases are covered: a track in the
// default colour, a track with its own colour, and the values -2 and 127, which both come out in
// the same red.
TEST_F(OverviewWindowTest, PaintsTheCellsInTheirColours) {
  MakeTrack(0, 0, "a.wav");
  MakeTrack(1, 0, "b.wav");
  MakeTrack(2, 3);
  Track(1).OwnColour = 1;
  Track(1).Colour = static_cast<int32_t>(RGB(20, 180, 60));
  SetGridCell(2, 0, 1);
  SetGridCell(3, 0, -2);
  SetGridCell(2, 1, 1);
  SetGridCell(2, 2, 127);
  Lay(2);
  ToggleSongOverview();
  ASSERT_TRUE(OverviewWindow);
  char cls[32] = "";
  GetClassNameA(static_cast<HWND>(OverviewWindow), cls, sizeof cls);
  EXPECT_STREQ(cls, "QXZOOM");
  // With the overview starting at track 0 and bar 0, a cell's pixel is simply its index times 8.
  // The cases below rely on that.
  OverviewFirstTrack = 0;
  OverviewFirstBar = 0;
  ASSERT_GT(OverviewColumns, 4);
  struct Case {
    int column, row;
    COLORREF colour;
  } cases[] = {
      {2, 0, RGB(112, 112, 192)}, {3, 0, RGB(255, 64, 64)}, {2, 1, RGB(20, 180, 60)}, {2, 2, RGB(255, 64, 64)}};
  // Adding 4 probes the middle of an 8-pixel cell, clear of its outline: column 3, row 0 is read
  // at (28, 4).
  for (const Case& c : cases) EXPECT_EQ(OverviewPixel(c.column * 8 + 4, c.row * 8 + 4), c.colour) << c.column;
  // The frame of the visible part: grey on the cells' outline.
  EXPECT_EQ(OverviewPixel(0, 20), RGB(128, 128, 128));
}

TEST_F(OverviewWindowTest, AClickMovesTheView) {
  for (int t = 0; t < 80; ++t) MakeTrack(t, 0, "a.wav");
  // With 300 bars and 80 tracks, the view centred on bar 40 and track 20 stays well away from the
  // end of the song.
  ResizeBarGrid(300, false);
  Lay(79);
  ToggleSongOverview();
  ASSERT_TRUE(OverviewWindow);
  OverviewFirstTrack = 0;
  OverviewFirstBar = 0;
  HWND w = static_cast<HWND>(OverviewWindow);
  // The point is (323, 163). Dividing by 8 gives column 40 and row 20, and the extra 3 pixels keep
  // it inside the cell.
  const int x = 40 * 8 + 3, y = 20 * 8 + 3;
  SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  // The clicked cell ends up in the middle of the view, half the visible bars to its left. The
  // lower limit of 0 applies when the view is wider than that allows.
  EXPECT_EQ(FirstVisibleBar, std::max(0, 40 - VisibleBars / 2));
  EXPECT_EQ(FirstVisibleTrack, std::max(0, 20 - ShownRows / 2));
  ToggleSongOverview();
  EXPECT_FALSE(OverviewWindow);
}

TEST_F(OverviewWindowTest, NavigatorsListJumpAndKeepTheirPlace) {
  ResizeBarGrid(200, false);
  MakeTrack(0, 0, "a.wav");
  Lay(0);
  // The later bar is set first, so finding it as the second entry below shows that the list is
  // ordered by bar and not by time of entry.
  SetBarBookmark(150, "Outro");
  SetBarBookmark(4, "Verse");
  OpenNavigator(NavigatorBookmarks);
  HWND d = static_cast<HWND>(NavigatorWindows[NavigatorBookmarks]);
  ASSERT_TRUE(d);
  char caption[64] = "";
  GetWindowTextA(d, caption, sizeof caption);
  EXPECT_STREQ(caption, "Bookmarks");
  HWND list = GetDlgItem(d, 1137);
  ASSERT_TRUE(list);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  char text[80] = "";
  // Bars are stored from 0 and shown from 1, so bookmark 150 reads "Bar 151". LB_GETTEXT takes no
  // buffer length, so the buffer must be large enough for any entry.
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Bar 151 - Outro");
  // Picking the entry, as a click on it does.
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  // LB_SETCURSEL sends no notification to the parent, so the dialog learns of the choice only
  // through this message.
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1137, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  EXPECT_EQ(FirstVisibleBar, 150 - VisibleBars / 2);
  // Moved and closed: the place is kept for the next opening.
  SetWindowPos(d, nullptr, 210, 170, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SendMessageA(d, WM_CLOSE, 0, 0);
  EXPECT_FALSE(NavigatorWindows[NavigatorBookmarks]);
  EXPECT_EQ(NavigatorPositions[NavigatorBookmarks].x, 210);
  EXPECT_EQ(NavigatorPositions[NavigatorBookmarks].y, 170);
  // The dialog is created anew here, so its position can only come from NavigatorPositions.
  OpenNavigator(NavigatorBookmarks);
  RECT r{};
  GetWindowRect(static_cast<HWND>(NavigatorWindows[NavigatorBookmarks]), &r);
  EXPECT_EQ(r.left, 210);
  EXPECT_EQ(r.top, 170);
  // Escape in the list closes it.
  SendMessageA(static_cast<HWND>(NavigatorWindows[NavigatorBookmarks]), WM_VKEYTOITEM, MAKEWPARAM(VK_ESCAPE, 0),
               reinterpret_cast<LPARAM>(GetDlgItem(static_cast<HWND>(NavigatorWindows[NavigatorBookmarks]), 1137)));
  EXPECT_FALSE(NavigatorWindows[NavigatorBookmarks]);
}

TEST_F(OverviewWindowTest, SectionBrowserAndTempoMapList) {
  // Tracks of kind 4 head the sections. The first one has no name set here and covers tracks 0 to
  // 5, up to the next head at 6, so it is listed as "Tracks 1 to 6". The second is listed by its
  // file name.
  MakeTrack(0, 4);
  MakeTrack(1, 0, "a.wav");
  MakeTrack(6, 4);
  std::snprintf(Track(6).FileName, sizeof Track(6).FileName, "Drums");
  MakeTrack(7, 0, "b.wav");
  // Tempo cells hold hundredths of a beat per minute: 14000 at bar index 9 is listed as "Bar 10 -
  // 140.00bpm".
  SetGridCell(9, GridTempoCell, 14000);
  Lay(7);
  OpenNavigator(NavigatorSections);
  OpenNavigator(NavigatorTempo);
  HWND s = static_cast<HWND>(NavigatorWindows[NavigatorSections]);
  HWND t = static_cast<HWND>(NavigatorWindows[NavigatorTempo]);
  ASSERT_TRUE(s);
  ASSERT_TRUE(t);
  char text[80] = "";
  GetWindowTextA(s, text, sizeof text);
  EXPECT_STREQ(text, "Section Browser");
  HWND sl = GetDlgItem(s, 1137);
  ASSERT_EQ(SendMessageA(sl, LB_GETCOUNT, 0, 0), 2);
  SendMessageA(sl, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Tracks 1 to 6");
  SendMessageA(sl, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Drums");
  SendMessageA(GetDlgItem(t, 1137), LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Bar 10 - 140.00bpm");
  SendMessageA(sl, LB_SETCURSEL, 1, 0);
  SendMessageA(s, WM_COMMAND, MAKEWPARAM(1137, LBN_SELCHANGE), reinterpret_cast<LPARAM>(sl));
  // A section jump puts the section's first track at the top of the view, unlike a bookmark jump,
  // which centres its bar.
  EXPECT_EQ(FirstVisibleTrack, 6);
}

}  // namespace
