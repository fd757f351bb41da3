// The arrangement painted by GDI on a real window: pixels at the cells the layout computes show
// the sounds where the song has them, scrolling by a bar moves them one column, the scroll bars
// are the custom ones and sit where the layout put them.
#include <windows.h>

#include <gtest/gtest.h>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

namespace {

LRESULT CALLBACK TestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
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
  HWND window_ = nullptr;
};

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

TEST_F(SongWindow, ACellThePointerLeavesLosesItsHighlight) {
  // A pixel of the name cell's background, right of the short name.
  const TrackColumn name = SongSettings.columnsA[3];
  const ColourValue lit = ElementBrushColour(11, ElementBrush::Highlight);
  auto nameCell = [&](int row) {
    HDC dc = GetDC(window_);
    const ColourValue c =
        GetPixel(dc, name.x + name.width - 4, GridTop + row * SongSettings.RowHeight + SongSettings.BarHeaderHeight / 2) &
        0xFFFFFF;
    ReleaseDC(window_, dc);
    return c;
  };
  auto moveTo = [&](int x, int y) { SendMessageA(window_, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); };
  const int rowY0 = GridTop + SongSettings.BarHeaderHeight / 2, rowY1 = rowY0 + SongSettings.RowHeight;
  ASSERT_NE(nameCell(0), lit);
  moveTo(name.x + 4, rowY0);
  EXPECT_EQ(nameCell(0), lit) << "the cell under the pointer is highlighted";
  moveTo(name.x + 4, rowY1);
  EXPECT_NE(nameCell(0), lit) << "the cell left behind is plain again";
  EXPECT_EQ(nameCell(1), lit);
  moveTo(GridLeft + 3 * SongSettings.BarWidth + 2, rowY1);
  EXPECT_NE(nameCell(1), lit) << "moving into the grid clears the last one";
  EXPECT_NE(nameCell(0), lit);
}

}  // namespace
