/*
 * Makes and drives the song window's scroll bars and its two header list boxes.
 * CreateScrollBarControl picks either the system scroll bar control or a plain child window that
 * carries a standard scroll bar, and the later calls read the window class again to find out which
 * one they hold. A bar of the second kind paints its surroundings like its parent's background and
 * passes its scroll messages on. Windows are created hidden, so they must be shown through their
 * own show function.
 */
#include <windows.h>

#include "base/preferences.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/scroll_bars.h"
#include "ui/drawing.h"

namespace {

// Window class names ignore case, hence the caseless compare. If the name can't be read, the
// buffer stays empty and nothing matches.
bool IsClass(HWND bar, const char* name) {
  char cls[32] = "";
  GetClassNameA(bar, cls, sizeof cls);
  return lstrcmpiA(cls, name) == 0;
}

// Position and range calls need the right bar constant: the two QX classes own a standard bar
// through their window style, while the system control is addressed as SB_CTL.
int BarKind(HWND bar) {
  if (IsClass(bar, "QXHSCROLL")) return SB_HORZ;
  if (IsClass(bar, "QXVSCROLL")) return SB_VERT;
  return SB_CTL;
}

// The element a bar's surroundings take from the window that holds it.
int ParentElement(HWND parent) {
  // -3 marks the main window, and ScrollBarProc turns it into element 14 before painting.
  if (parent == static_cast<HWND>(MainWindow)) return -3;
  char cls[32] = "";
  GetClassNameA(parent, cls, sizeof cls);
  if (lstrcmpiA(cls, "QXZOOM") == 0) return 14;
  if (lstrcmpiA(cls, "QXMIXER") == 0) return 4;
  return -1;
}

LRESULT CALLBACK ScrollBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND: {
      HWND parent = GetParent(bar);
      AlignBackgroundTiles(bar, parent);
      RECT r;
      GetClientRect(bar, &r);
      PaintWindowBackground(r.left, r.top, r.right + 2, r.bottom + 2, bar, reinterpret_cast<HDC>(wParam),
                            ParentElement(parent) == -3 ? 14 : ParentElement(parent));
      // Nonzero tells Windows the background is done. The classes have no background brush, so
      // this handler is what paints it.
      return 1;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A standard bar reports to the window that owns it, here the bar window itself, so the
      // message is sent on to the parent. lParam goes along unchanged and is null for a standard
      // bar, so it can't identify the sender.
      SendMessageA(GetParent(bar), message, wParam, lParam);
      break;
    default:
      break;
  }
  return DefWindowProcA(bar, message, wParam, lParam);
}

}  // namespace

void RegisterScrollBarClasses() {
  static bool registered = false;
  if (registered) return;
  for (const char* name : {"QXHSCROLL", "QXVSCROLL"}) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ScrollBarProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  registered = true;
}

// The system metric chooses the form. Above 18 the system control gets the caller's size;
// otherwise the thickness comes from the metric. With 17, a vertical bar is 17 wide and a
// horizontal one 18 high, whatever thickness was passed.
WindowHandle CreateScrollBarControl(int vertical, int x, int y, int width, int height, WindowHandle parent) {
  RegisterScrollBarClasses();
  HINSTANCE module = GetModuleHandleA(nullptr);
  const int system = GetSystemMetrics(vertical ? SM_CXVSCROLL : SM_CYHSCROLL);
  if (system > 18)
    return CreateWindowExA(0, "scrollbar", "", WS_CHILD | (vertical ? SBS_VERT : SBS_HORZ), x, y, width, height,
                           static_cast<HWND>(parent), nullptr, module, nullptr);
  if (vertical)
    return CreateWindowExA(0, "QXVSCROLL", "", WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL, x, y, system, height,
                           static_cast<HWND>(parent), nullptr, module, nullptr);
  return CreateWindowExA(0, "QXHSCROLL", "", WS_CHILD | WS_CLIPSIBLINGS | WS_HSCROLL, x, y, width, system + 1,
                         static_cast<HWND>(parent), nullptr, module, nullptr);
}

void SetScrollBarPos(WindowHandle bar, int position, int redraw) {
  HWND h = static_cast<HWND>(bar);
  if (!h) return;
  SetScrollPos(h, BarKind(h), position, redraw);
}

// Leaves the position out of the mask, so Windows keeps it, moved only if it falls outside the new
// range.
void SetScrollBarRange(WindowHandle bar, int min, int max, int page, int redraw) {
  HWND h = static_cast<HWND>(bar);
  if (!h) return;
  const ScrollRange r = ValidScrollRange(min, max, page);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMin = r.min;
  info.nMax = r.max;
  info.nPage = static_cast<UINT>(r.page);
  SetScrollInfo(h, BarKind(h), &info, redraw);
}

void MoveScrollBar(WindowHandle bar, int x, int y, int width, int height, int repaint) {
  HWND h = static_cast<HWND>(bar);
  if (!h) return;
  // The QX windows keep the thickness they were created with, so callers can pass the same size
  // for either form. The system control takes both values as given.
  if (IsClass(h, "QXHSCROLL")) height = GetSystemMetrics(SM_CYHSCROLL) + 1;
  else if (IsClass(h, "QXVSCROLL")) width = GetSystemMetrics(SM_CXVSCROLL);
  MoveWindow(h, x, y, width, height, repaint);
}

void ShowScrollBarControl(WindowHandle bar, int show) {
  // SW_SHOWNA shows the bar without activating it.
  if (bar) ShowWindow(static_cast<HWND>(bar), show ? SW_SHOWNA : SW_HIDE);
}

// Does nothing without a main window or once the horizontal bar exists, so a repeated call adds no
// second set.
void CreateMainScrollBars() {
  HWND main = static_cast<HWND>(MainWindow);
  if (!main || MainHScrollBar) return;
  const int bw = SongSettings.BarWidth, rh = SongSettings.RowHeight;
  MainHScrollBar = CreateScrollBarControl(0, GridLeft, GridTop + ShownRows * rh + 5, VisibleBars * bw,
                                          SongSettings.BarHeaderHeight, main);
  MainVScrollBar = CreateScrollBarControl(1, GridLeft + VisibleBars * bw + 8, GridTop, bw, ShownRows * rh, main);
  SetScrollBarPos(MainHScrollBar, 0, 0);
  SetScrollBarPos(MainVScrollBar, 0, 0);
  HINSTANCE module = GetModuleHandleA(nullptr);
  const DWORD style = WS_CHILD | WS_BORDER | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY;
  const int y = ToolbarHeight + 57;
  HeaderListA = CreateWindowExA(0, "LISTBOX", "", style, 536, y, 78, 62, main, nullptr, module, nullptr);
  HeaderListB = CreateWindowExA(0, "LISTBOX", "", style, 328, y, 48, 50, main, nullptr, module, nullptr);
  // The lists are unsorted, so a row's index equals the index of its name in the array.
  for (const char* name : MixColumnModeNames)
    SendMessageA(static_cast<HWND>(HeaderListA), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (const char* name : TimingColumnModeNames)
    SendMessageA(static_cast<HWND>(HeaderListB), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

void ShowHeaderList(WindowHandle list, int show, int selected) {
  HWND h = static_cast<HWND>(list);
  if (!h) return;
  if (!show) {
    ShowWindow(h, SW_HIDE);
    return;
  }
  // Setting the row this way sends the parent no selection message, so opening a list doesn't
  // count as a choice. -1 leaves no row selected.
  SendMessageA(h, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

bool HeaderListShown(WindowHandle list) { return list && IsWindowVisible(static_cast<HWND>(list)); }

int HeaderListChoice(WindowHandle list) {
  if (!list) return -1;
  const LRESULT row = SendMessageA(static_cast<HWND>(list), LB_GETCURSEL, 0, 0);
  // -1 covers both a null list and a list with no row selected.
  return row == LB_ERR ? -1 : static_cast<int>(row);
}
