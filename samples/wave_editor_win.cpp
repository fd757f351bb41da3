// The wave editor's window: a "QXLEVEL" child of the main window under the track rows. It paints
// the waveform through the portable painter, turns the left button into marker drags and hands
// keys to the shortcut handler; what the markers do is decided in wave_editor.cpp.
#include "samples/wave_editor_win.h"

#include <cstdio>

#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "samples/wave_editor.h"
#include "song/undo_history.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// A surface on the window's own device context, which it gives back with itself.
class WaveWindowSurface : public GdiSurface {
 public:
  // The caller passes a context from GetDC. The destructor hands it back with ReleaseDC, so it
  // must not be released anywhere else, and the window handle is kept because ReleaseDC needs it.
  WaveWindowSurface(HWND window, HDC dc) : GdiSurface(dc), window_(window), dc_(dc) {}
  ~WaveWindowSurface() override { ReleaseDC(window_, dc_); }

 private:
  HWND window_;
  HDC dc_;
};

// One message and its answer, packed so that it passes through the single void pointer RunGuarded
// gives its callback. Clearing handled sends the message on to DefWindowProcA, in which case
// result is ignored.
struct WaveCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  bool handled;
};

// Mouse coordinates are signed 16-bit halves. While the mouse is captured the pointer can be left
// of or above the client area, so a low word of 0xFFFB must read as -5 and not as 65531.
int PointX(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int PointY(LPARAM l) { return static_cast<short>(HIWORD(l)); }

void HandleWaveMessage(WaveCall* c) {
  HWND w = c->window;
  switch (c->message) {
    // Nothing is erased here, because WM_PAINT fills the whole client area itself before it draws
    // the waveform.
    case WM_ERASEBKGND: c->result = 0; return;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      // BeginPaint and EndPaint still run when the main window is minimised. Without them the
      // update region would stay invalid and WM_PAINT would keep coming.
      if (!IsIconic(static_cast<HWND>(MainWindow))) {
        GdiSurface s(dc);
        RECT r;
        GetClientRect(w, &r);
        s.FillRect(UiRect{r.left, r.top, r.right, r.bottom}, GetBackgroundColour(14));
        DrawWaveform(s, 0, WaveView.width - 1, true);
      }
      EndPaint(w, &ps);
      return;
    }
    case WM_SETFOCUS:
      // Gaining the focus closes an open value edit. The default procedure still gets the message.
      EndValueEdit();
      c->handled = false;
      return;
    case WM_KEYDOWN:
      // A key the shortcut handler does not take goes on to DefWindowProcA.
      if (!HandleShortcutKey(static_cast<int>(c->wParam), 0, w, 0, c->lParam, 0)) c->handled = false;
      return;
    case WM_LBUTTONDOWN: {
      CloseToolTip();
      ClearHoverHighlight(0);
      StopPreview();
      ClosePopupMenu();
      CloseTrackPopups(-1);
      // The undo step is opened before the drag can move a marker, so that it holds the state from
      // before the drag.
      BeginUndoableChange(WaveEditorTrack, 86);
      // When the value edit does not end, the press stops here: no capture is taken and no marker
      // moves.
      if (!EndValueEdit()) return;
      // Capture keeps the moves and the button release coming to this window when the pointer
      // leaves it.
      SetCapture(w);
      DragWaveMarker(PointX(c->lParam), PointY(c->lParam), false);
      return;
    }
    case WM_MOUSEMOVE:
      CloseToolTip();
      // Both conditions count: a move without the capture, or without a marker picked up by the
      // press, drags nothing.
      if (GetCapture() == w && WaveView.dragging) DragWaveMarker(PointX(c->lParam), PointY(c->lParam), true);
      return;
    case WM_LBUTTONUP:
      // ReleaseCapture sends WM_CAPTURECHANGED back into this procedure before it returns. That
      // nested call has a WaveCall of its own, so this one is not disturbed.
      if (GetCapture() == w) ReleaseCapture();
      EndWaveMarkerDrag();
      return;
    case WM_CAPTURECHANGED:
      c->handled = false;
      return;
    default: c->handled = false; return;
  }
}

}  // namespace

LRESULT CALLBACK WaveEditorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A message starts out as handled with result 0, so a case has to set only what differs.
  WaveCall call{window, message, wParam, lParam, 0, true};
  // A true return from RunGuarded ends the message with 0, whatever the handler had stored in the
  // call by then.
  if (RunGuarded("during wave editor handler", 'N', [](void* p) { HandleWaveMessage(static_cast<WaveCall*>(p)); },
                 &call))
    return 0;
  if (call.handled) return call.result;
  return DefWindowProcA(window, message, wParam, lParam);
}

WindowHandle CreateWaveEditorWindow(int x, int y, int width, int height) {
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  // The interface thread steps back while the window is made, so that playback keeps its pace.
  HANDLE thread = GetCurrentThread();
  const int priority = GetThreadPriority(thread);
  SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  HWND w = CreateWindowExA(0, "QXLEVEL", "", WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height,
                           static_cast<HWND>(MainWindow), nullptr, instance, nullptr);
  // The old priority is restored before the result is looked at, so a failed creation does not
  // leave the thread slowed down.
  SetThreadPriority(thread, priority);
  if (w) ShowWindow(w, SW_SHOW);
  return w;
}

void DestroyWaveEditorWindow(WindowHandle window) {
  // The handle may be null or belong to a window that is already gone, for instance destroyed with
  // its parent. IsWindow turns both into no action.
  if (IsWindow(static_cast<HWND>(window))) DestroyWindow(static_cast<HWND>(window));
}

void MoveWaveEditorWindow(WindowHandle window, int x, int y, int width, int height) {
  HWND w = static_cast<HWND>(window);
  if (!IsWindow(w)) return;
  MoveWindow(w, x, y, width, height, TRUE);
  if (!TestFolder[0]) return;
  // Tests read where the waveform lies on the screen from the test folder's "layout.log".
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  char path[300];
  std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "waveeditor %ld %ld %d %d strip %d\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
                 width, height, WaveEditorStripTop());
    std::fclose(f);
  }
}

DrawSurface* WaveEditorSurface() {
  HWND w = static_cast<HWND>(WaveView.window);
  if (!IsWindow(w)) return nullptr;
  HDC dc = GetDC(w);
  // The caller gets null when there is no window or no device context. Otherwise it owns the
  // surface and must pass it to ReleaseWaveEditorSurface, which gives the context back.
  if (!dc) return nullptr;
  return new WaveWindowSurface(w, dc);
}

// The cast holds only for surfaces made by WaveEditorSurface. Deleting null does nothing.
void ReleaseWaveEditorSurface(DrawSurface* s) { delete static_cast<WaveWindowSurface*>(s); }

void ReturnWaveEditorFocus() {
  HWND w = static_cast<HWND>(WaveView.window);
  // The focus moves only if the wave editor itself has it, so a focus held by another window is
  // not taken away.
  if (IsWindow(w) && GetFocus() == w && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
}
