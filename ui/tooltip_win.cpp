// The hover tooltip's window: class "QXSTATUS", a borderless popup that never takes the focus.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "app/menu_bar.h"
#include "base/exception_guard.h"
#include "engine/worker_threads.h"
#include "ui/fonts.h"
#include "ui/toolbar.h"
#include "ui/toolkit_windows_win.h"
#include "ui/tooltip.h"

namespace {

// Runs the popup window that shows ToolTip.text. ShowToolTipPopup measures the text, stores the
// popup's rectangle in ToolTip and only then creates the window, because painting works out its
// text area from that rectangle. StatusWndProc packs each message into one record, since
// RunGuarded hands its callback a single pointer, and the result returns through the same record.
// CheckToolTipHover closes the popup once the pointer has left the armed point.
struct StatusCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
};

// context is a device context that must already have the tooltip font selected, or the width would
// belong to another font.
int MeasureLine(const char* line, void* context) {
  SIZE size{};
  HDC dc = static_cast<HDC>(context);
  const DWORD extent = GetTabbedTextExtentA(dc, line, static_cast<int>(std::strlen(line)), 0, nullptr);
  size.cx = LOWORD(extent);
  return size.cx;
}

void HandleStatusMessage(StatusCall* c) {
  switch (c->message) {
    case WM_PAINT: {
      if (!GetUpdateRect(c->window, nullptr, FALSE)) break;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(c->window, &ps);
      HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(GetUiFont(UiFont::ToolTip)));
      HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
      SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
      SetBkMode(dc, TRANSPARENT);
      // The text's own width and height: the popup is 8 wider and 2 higher.
      RECT r{3, 0, ToolTip.right - ToolTip.left - 8, ToolTip.bottom - ToolTip.top - 2};
      // DT_NOPREFIX prints "&" in a name as it stands. The flags must match those of the measuring
      // call in ShowToolTipPopup, or the height would not fit.
      DrawTextA(dc, ToolTip.text, -1, &r, DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldFont);
      EndPaint(c->window, &ps);
      c->result = 0;
      return;
    }
    case WM_MOUSEMOVE:
      // This destroys the very window whose message is being handled, so the case returns at once
      // and does not go on to DefWindowProcA.
      CloseToolTip();
      c->result = 0;
      return;
    default:
      break;
  }
  c->result = DefWindowProcA(c->window, c->message, c->wParam, c->lParam);
}

}  // namespace

LRESULT CALLBACK StatusWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Keeps a click on the popup from activating it and taking the focus from the window being
  // worked in.
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  StatusCall call{window, message, wParam, lParam, 0};
  if (RunGuarded("in Status handler", 'E', [](void* p) { HandleStatusMessage(static_cast<StatusCall*>(p)); },
                 &call))
    return 0;
  return call.result;
}

uint32_t ToolTipClock() { return timeGetTime(); }

void ClearToolTipMenuHotItem() { ClearMenuBarHotItem(MainWindow); }

void DestroyToolTipPopup(WindowHandle popup) {
  if (popup) DestroyWindow(static_cast<HWND>(popup));
}

void ShowToolTipPopup(WindowHandle ownerHandle) {
  HWND owner = static_cast<HWND>(ownerHandle);
  HWND main = static_cast<HWND>(MainWindow);
  if (!owner || !IsWindow(owner)) return;
  // The same choice of window must be repeated in ReleaseDC below.
  HDC dc = GetDC(main ? main : owner);
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(GetUiFont(UiFont::ToolTip)));
  const int width = ToolTipTextWidth(ToolTip.text, MeasureLine, dc);
  POINT p{ToolTip.x, ToolTip.y};
  ClientToScreen(owner, &p);
  RECT bound;
  if (main && IsZoomed(main)) GetWindowRect(main, &bound);
  else GetClientRect(GetDesktopWindow(), &bound);
  RECT text{p.x + 8, p.y + 16, p.x + 8 + width, p.y + 16};
  // DT_CALCRECT draws nothing and only extends the rectangle's bottom, from which the height
  // follows.
  DrawTextA(dc, ToolTip.text, -1, &text, DT_CALCRECT | DT_EXPANDTABS | DT_NOCLIP | DT_NOPREFIX);
  const int height = text.bottom - text.top;
  SelectObject(dc, oldFont);
  ReleaseDC(main ? main : owner, dc);
  const ToolTipPlace place = PlaceToolTip(p.x, p.y, width, height, bound.right, bound.bottom);
  ToolTip.left = place.left;
  ToolTip.top = place.top;
  ToolTip.right = place.left + width + 8;
  ToolTip.bottom = place.top + height + 2;
  SetUiPriorityForPlayback(1);
  YieldToAudioEngine();
  HWND popup = CreateWindowExA(0, "QXSTATUS", "", WS_POPUP | WS_BORDER, place.left, place.top, width + 8,
                               height + 2, owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  // If creation fails this stays null, so the tooltip counts as not shown and a later timer step
  // tries again.
  ToolTip.popup = popup;
  if (popup) {
    YieldToAudioEngine();
    // Shows the popup without activating it; UpdateWindow then paints it at once instead of
    // waiting for the message queue.
    ShowWindow(popup, SW_SHOWNOACTIVATE);
    YieldToAudioEngine();
    UpdateWindow(popup);
  }
  SetUiPriorityForPlayback(0);
}

void CheckToolTipHover() {
  const bool popupShown = ToolTip.popup && ToolTip.owner;
  if (ToolbarHighlight < 0 && !popupShown && (MenuBarHotItem < 0 || MenuLoopActive)) return;
  POINT cursor;
  if (!GetCursorPos(&cursor)) return;
  HWND main = static_cast<HWND>(MainWindow);
  if (WindowFromPoint(cursor) != main) {
    if (ToolbarHighlight >= 0) ClearToolbarHighlight(0);
    if (ToolTip.mainOwner && ToolTip.mainOwner == MainWindow) CloseToolTip();
  }
  // Tested afresh, because the close above may already have cleared both.
  if (ToolTip.popup && ToolTip.owner) {
    POINT p = cursor;
    ScreenToClient(static_cast<HWND>(ToolTip.owner), &p);
    // A move of a single pixel from the armed point is enough to close the popup.
    if (p.x != ToolTip.x || p.y != ToolTip.y) CloseToolTip();
  }
}
