// The colour scheme editor's window, class "QXCOLORS": a tool window owned by the main window.
#include <windows.h>

#include "app/main_timer.h"
#include "app/note_preview.h"
#include "base/exception_guard.h"
#include "midi/midi_monitor.h"
#include "songview/song_view.h"
#include "ui/colour_editor.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/toolkit_windows_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

namespace {

// Runs the colour editor's window, from creation through painting and mouse input to destruction.
// ColourEditorWndProc packs a message into an EditorCall so that RunGuarded can pass it through a
// single pointer; HandleEditorMessage then fills in result and handled, and unhandled messages go
// on to DefWindowProcA. ColourEditorState.window ties the functions together:
// ToggleColourSchemeEditor sets it, CloseColourSchemeEditor clears it, and repainting does nothing
// while it is null.
struct EditorCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  bool handled;
};

// The cast to short keeps the sign: 0xFFF6 becomes -10, not 65526. Captured mouse positions left
// of or above the client area are negative.
short LowX(LPARAM l) { return static_cast<short>(LOWORD(l)); }
short HighY(LPARAM l) { return static_cast<short>(HIWORD(l)); }

void PaintOn(HDC dc, int row) {
  GdiSurface s(dc);
  PaintColourEditor(s, row);
}

void HandleEditorMessage(EditorCall* c) {
  c->handled = true;
  switch (c->message) {
    case WM_PAINT: {
      if (!GetUpdateRect(c->window, nullptr, FALSE)) {
        c->handled = false;
        return;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(c->window, &ps);
      PaintOn(dc, -1);
      EndPaint(c->window, &ps);
      return;
    }
    case WM_ERASEBKGND:
      PaintClipBackground(c->window, reinterpret_cast<HDC>(c->wParam), -1);
      // A nonzero result tells Windows that the background is already erased.
      c->result = 1;
      return;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      ClearHoverHighlight(0);
      CloseToolTip();
      c->handled = false;
      return;
    case WM_NCLBUTTONDOWN:
      StopPreview();
      c->handled = false;
      return;
    case WM_NCRBUTTONDOWN:
      StopPreview();
      // Stays handled, unlike the left button, so Windows does no default processing; the matching
      // release closes the window.
      return;
    case WM_LBUTTONDOWN:
      CloseTrackPopups(-1);
      // A click during a value edit just ends the edit and is not passed on as a press.
      if (ValueEdit.active) {
        EndValueEdit();
        return;
      }
      // With the capture held, the release arrives here even when the pointer has left the window.
      SetCapture(c->window);
      ColourEditorClick(LowX(c->lParam), HighY(c->lParam), 1);
      return;
    case WM_LBUTTONUP:
      if (GetCapture() == c->window) ReleaseCapture();
      ColourEditorClick(LowX(c->lParam), HighY(c->lParam), 0);
      return;
    case WM_CLOSE:
    case WM_NCRBUTTONUP:
      CloseColourSchemeEditor();
      return;
    default:
      c->handled = false;
      return;
  }
}

}  // namespace

LRESULT CALLBACK ColourEditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  EditorCall call{window, message, wParam, lParam, 0, false};
  // The lambda captures nothing, so all state travels through the pointer. A nonzero return skips
  // both the stored result and the default processing.
  if (RunGuarded("in Color handler", 'E', [](void* p) { HandleEditorMessage(static_cast<EditorCall*>(p)); },
                 &call))
    return 0;
  if (call.handled) return call.result;
  return DefWindowProcA(window, message, wParam, lParam);
}

void RepaintColourEditor(int row) {
  HWND window = static_cast<HWND>(ColourEditorState.window);
  if (!window || !IsWindow(window)) return;
  HDC dc = GetDC(window);
  // The top band alone (-2) is part of the whole.
  PaintOn(dc, row == -2 ? -1 : row);
  ReleaseDC(window, dc);
}

void CloseColourSchemeEditor() {
  HWND window = static_cast<HWND>(ColourEditorState.window);
  if (!window) return;
  // The focus moves while the window still exists, and just when the editor is in the foreground,
  // so closing it does not take focus from another program.
  if (GetForegroundWindow() == window && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  // Cleared first because DestroyWindow sends messages to this window procedure before it returns;
  // code they reach already sees the editor as closed.
  ColourEditorState.window = nullptr;
  DestroyWindow(window);
}

void ToggleColourSchemeEditor() {
  if (ColourEditorState.window) {
    CloseColourSchemeEditor();
    return;
  }
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  RECT r{0, 0, ColourEditorWidth, ColourEditorHeight};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  // The adjusted rectangle starts at negative coordinates, so the size is a difference: -3 to 403
  // gives 406.
  const int width = r.right - r.left, height = r.bottom - r.top;
  RECT desk;
  GetClientRect(GetDesktopWindow(), &desk);
  int x = (desk.right - width) / 2, y = (desk.bottom - height) / 2;
  ClampWindowToScreen(&x, &y, width, height, 1);
  HINSTANCE instance = static_cast<HINSTANCE>(AppInstance ? AppInstance : GetModuleHandleA(nullptr));
  HWND window = CreateWindowExA(exStyle, "QXCOLORS", "", style, x, y, width, height, static_cast<HWND>(MainWindow),
                                nullptr, instance, nullptr);
  // Nothing is recorded on failure, so the next toggle tries to create the window again.
  if (!window) return;
  ColourEditorState.window = window;
  if (HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(217)))
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ColourEditorState.pressedRow = -1;
  ColourEditorState.pressedColumn = -1;
  if (!CurrentSchemeName[0]) lstrcpynA(CurrentSchemeName, UntitledSchemeName, sizeof CurrentSchemeName);
  SetCaptionIfChanged(window, CurrentSchemeName);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  CloseMidiMonitor();
}
