// The song overview's window: a "QXZOOM" child of the main window with its two scroll bars. It
// hands its device context to the cell painter, turns clicks into view moves and scroll-bar
// commands into overview scrolls; what is drawn is decided in song_overview.cpp.
#include "songview/song_overview_win.h"

#include <algorithm>

#include "app/menu_bar.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "songview/arrangement_layout.h"
#include "songview/cell_picker.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/scroll_bars.h"
#include "songview/song_overview.h"
#include "songview/song_view.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// A surface on the overview window's own device context, which it gives back with itself.
class OverviewWindowSurface : public GdiSurface {
 public:
  // The destructor releases the context to whatever OverviewWindow holds at that moment, so a
  // surface must be given back before the window is destroyed or the handle changes.
  explicit OverviewWindowSurface(HDC dc) : GdiSurface(dc), dc_(dc) {}
  ~OverviewWindowSurface() override { ReleaseDC(static_cast<HWND>(OverviewWindow), dc_); }

 private:
  HDC dc_;
};

// Carries one message through the void* of RunGuarded and brings the answer back. It starts with
// result 0 and handled true, so a case that just returns answers 0; a case that wants the default
// treatment clears handled.
struct OverviewCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  bool handled;
};

// A click outside the cells ends here with no repaint. After a hit the main scroll bars and grid
// are brought up to date first, then the overview.
void ApplyJump(int x, int y) {
  const int oldTrack = FirstVisibleTrack;
  ++GridPaintBusy;
  const bool moved = JumpFromOverview(x, y);
  --GridPaintBusy;
  if (!moved) return;
  SetScrollBarPos(MainVScrollBar, FirstVisibleTrack, 1);
  SetScrollBarPos(MainHScrollBar, FirstVisibleBar, 1);
  {
    // The inner block gives the main surface back before the overview is painted. The old first
    // track tells the vertical repaint how far the rows moved; a jump along the bars alone
    // repaints the grid instead.
    MainSurface s;
    if (s) {
      if (FirstVisibleTrack != oldTrack) RedrawAfterVerticalScroll(*s, oldTrack);
      else RedrawGrid(*s, 1);
    }
  }
  EndValueEdit();
  FollowPlay = 0;
  // Following may shift the overview's own origin, so its scroll bars are set and its cells
  // painted after it. The cache then limits the painting to cells that changed.
  FollowViewInOverview();
  SetOverviewScrollBars();
  PaintOverviewNow(false);
}

void ScrollAndPaint(int bars, int rows) {
  if (!ScrollOverviewBy(bars, rows)) return;
  SetOverviewScrollBars();
  PaintOverviewNow(false);
}

// The horizontal codes have the same values as the vertical ones (SB_LINELEFT equals SB_LINEUP),
// so both bars share this table. 0 means no step, as for SB_ENDSCROLL.
int ScrollStep(int code) {
  switch (code) {
    case SB_LINEUP: return -1;
    case SB_LINEDOWN: return 1;
    case SB_PAGEUP: return -16;
    case SB_PAGEDOWN: return 16;
    default: return 0;
  }
}

void HandleOverviewMessage(OverviewCall* c) {
  HWND w = c->window;
  switch (c->message) {
    // Answering 1 tells Windows the background is done, so nothing is cleared before the cells are
    // drawn.
    case WM_ERASEBKGND: c->result = 1; return;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      {
        // The surface lives in its own block because EndPaint ends the life of the device context
        // it draws on.
        GdiSurface s(dc);
        // Windows asks for a paint when pixels may be lost, which the cell cache cannot know; a
        // full paint therefore ignores what the cache holds.
        PaintOverviewCells(s, true);
      }
      EndPaint(w, &ps);
      RedrawLowerPaneTitle();
      return;
    }
    case WM_LBUTTONDOWN: {
      // A click that closes an open menu does nothing else, and an edit that refuses to end also
      // stops the jump.
      if (ClosePopupMenu()) return;
      CloseTrackPopups(-1);
      if (!EndValueEdit()) return;
      // With the capture, the button's release arrives here even when the pointer has left the
      // window; WM_LBUTTONUP gives it back.
      SetCapture(w);
      // Coordinates are signed 16-bit values: without the cast, -1 would arrive as 65535.
      ApplyJump(static_cast<short>(LOWORD(c->lParam)), static_cast<short>(HIWORD(c->lParam)));
      return;
    }
    case WM_LBUTTONUP: ReleaseCapture(); return;
    case WM_MOUSEMOVE:
      ArmToolTip(w, 8, static_cast<short>(LOWORD(c->lParam)), static_cast<short>(HIWORD(c->lParam)));
      return;
    case WM_NCMOUSEMOVE:
      if (c->wParam == 2 || c->wParam == 20) {
        CloseToolTip();
        ClearHoverHighlight(0);
      }
      c->handled = false;
      return;
    case WM_SETFOCUS:
      EndValueEdit();
      c->handled = false;
      return;
    case WM_KEYDOWN:
      if (!HandleShortcutKey(static_cast<int>(c->wParam), 0, w, 0, c->lParam, 0)) c->handled = false;
      return;
    case WM_MOUSEWHEEL:
      // The wheel follows the vertical bar: when that is hidden or disabled, it does nothing. Each
      // message moves one row whatever its delta, so 120 gives -1 and -240 gives 1.
      if (OverviewVScroll && IsWindowEnabled(static_cast<HWND>(OverviewVScroll)) &&
          IsWindowVisible(static_cast<HWND>(OverviewVScroll)))
        ScrollAndPaint(0, static_cast<short>(HIWORD(c->wParam)) > 0 ? -1 : 1);
      return;
    case WM_HSCROLL: {
      const int code = LOWORD(c->wParam);
      if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        const int pos = static_cast<short>(HIWORD(c->wParam));
        // Tracking sends many messages; one that leaves the first bar as it is costs no repaint.
        if (pos != OverviewFirstBar) {
          OverviewFirstBar = static_cast<int16_t>(std::max(pos, 0));
          SetOverviewScrollBars();
          PaintOverviewNow(false);
        }
      } else if (ScrollStep(code)) {
        ScrollAndPaint(ScrollStep(code), 0);
      }
      return;
    }
    case WM_VSCROLL: {
      const int code = LOWORD(c->wParam);
      if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
        // The thumb position is taken as a count of shown rows and turned into a track number,
        // which steps over hidden tracks.
        const int t = TrackAtShownRow(static_cast<short>(HIWORD(c->wParam)), 0);
        if (t != OverviewFirstTrack) {
          // With 40 rows the first track goes up to 959, so that 40 tracks, 959 to 998, still
          // follow. The inner max keeps the upper bound from falling below 0 with more than 999
          // rows, which std::clamp does not allow.
          OverviewFirstTrack = static_cast<int16_t>(std::clamp(t, 0, std::max(0, 999 - OverviewRows)));
          SetOverviewScrollBars();
          PaintOverviewNow(false);
        }
      } else if (ScrollStep(code)) {
        ScrollAndPaint(0, ScrollStep(code));
      }
      return;
    }
    default: c->handled = false; return;
  }
}

}  // namespace

LRESULT CALLBACK SongOverviewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OverviewCall call{window, message, wParam, lParam, 0, true};
  // When the guard reports a failure the message is answered with 0 and the default procedure is
  // not called, since the handler may have stopped halfway.
  if (RunGuarded("during mixer message handler", 'Z',
                 [](void* p) { HandleOverviewMessage(static_cast<OverviewCall*>(p)); }, &call))
    return 0;
  if (call.handled) return call.result;
  return DefWindowProcA(window, message, wParam, lParam);
}

void CreateOverviewWindow(int x, int y, int width, int height) {
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND w = CreateWindowExA(0, "QXZOOM", "", WS_CHILD | WS_CLIPCHILDREN, x, y, width, height,
                           static_cast<HWND>(MainWindow), nullptr, instance, nullptr);
  // Windows sends the first messages, such as WM_NCCREATE, before CreateWindowExA returns, so the
  // window procedure runs while OverviewWindow still has its earlier value.
  OverviewWindow = w;
  if (!w) return;
  OverviewVScroll = CreateScrollBarControl(1, width - 18, 2, 16, height - 24, w);
  OverviewHScroll = CreateScrollBarControl(0, 0, height - 16, width - 20, 16, w);
  ShowWindow(w, SW_SHOW);
  if (OverviewVScroll) ShowWindow(static_cast<HWND>(OverviewVScroll), SW_SHOW);
  if (OverviewHScroll) ShowWindow(static_cast<HWND>(OverviewHScroll), SW_SHOW);
}

void DestroyOverviewWindow() {
  if (OverviewWindow) DestroyWindow(static_cast<HWND>(OverviewWindow));
  // The scroll bars are children and go with their parent; just their handles need clearing.
  OverviewHScroll = OverviewVScroll = nullptr;
}

void MoveOverviewWindow(int x, int y, int width, int height) {
  if (OverviewWindow) MoveWindow(static_cast<HWND>(OverviewWindow), x, y, width, height, TRUE);
}

// Without a window the rectangle stays zero and the size comes out as 0 x 0.
void OverviewClientSize(int* width, int* height) {
  RECT r{};
  if (OverviewWindow) GetClientRect(static_cast<HWND>(OverviewWindow), &r);
  *width = r.right - r.left;
  *height = r.bottom - r.top;
}

// Uses the cell size, rows and columns, so these must be computed first. With 8-pixel cells, 50
// columns and 20 rows, the vertical bar stands at x 404 and is 160 high, the horizontal one at y
// 162 and 400 wide.
void PlaceOverviewScrollBars() {
  const int c = OverviewCellSize;
  if (OverviewVScroll) MoveScrollBar(OverviewVScroll, c * OverviewColumns + 4, 0, 16, c * OverviewRows, 1);
  if (OverviewHScroll) MoveScrollBar(OverviewHScroll, 0, c * OverviewRows + 2, c * OverviewColumns, 16, 1);
}

void SetOverviewScrollBars() {
  if (OverviewHScroll) {
    // The range runs half a window past the last bar: 200 bars and 50 columns give 0 to 225.
    SetScrollBarRange(OverviewHScroll, 0, SongHead.BarCount + OverviewColumns / 2, OverviewColumns, 0);
    SetScrollBarPos(OverviewHScroll, OverviewFirstBar, 1);
  }
  if (OverviewVScroll) {
    HWND v = static_cast<HWND>(OverviewVScroll);
    if (OverviewRows > 998) {
      ShowWindow(v, SW_HIDE);
    } else {
      SetScrollBarRange(OverviewVScroll, 0, SongHead.TrackCount + OverviewRows / 2, OverviewRows, 0);
      SetScrollBarPos(OverviewVScroll, OverviewFirstTrack, 1);
    }
  }
}

DrawSurface* OverviewSurface() {
  if (!OverviewWindow) return nullptr;
  HDC dc = GetDC(static_cast<HWND>(OverviewWindow));
  if (!dc) return nullptr;
  return new OverviewWindowSurface(dc);
}

// The cast holds because OverviewSurface creates just this type. Deleting it also releases the
// device context, and a null surface is harmless.
void ReleaseOverviewSurface(DrawSurface* s) { delete static_cast<OverviewWindowSurface*>(s); }
