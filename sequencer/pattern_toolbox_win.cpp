// The Pattern Toolbox window ("QXPATTERNTOOLS"): a tool window beside its pattern editor with the
// list of fill actions and the Apply button, which applies at its release (or at the release of
// Enter). Esc, the close box and a right click on the caption bar close it.
#include <windows.h>

#include "app/main_timer.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_editor_win.h"
#include "sequencer/pattern_toolbox.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"

namespace {

// The window procedure turns mouse, key and list messages into calls to pattern_toolbox.cpp, which
// keeps the window handle, the owner slot and the pressed flag. Those functions call back into
// this code to create, show, repaint or destroy the window. The handle of the action list is the
// one piece of state kept here, and it is dropped when the window is destroyed.
constexpr int ToolboxListId = 2300;
constexpr int PtKeyEscape = 0x1B, PtKeyReturn = 0x0D, PtKeyF1 = 0x70;
HWND g_toolboxList = nullptr;

void PaintToolbox(HWND window, HDC dc, int erase) {
  RECT all;
  GetClientRect(window, &all);
  GdiSurface s(dc);
  DrawPatternToolbox(s, all.right, all.bottom, erase);
}

// Null when no editor owns the toolbox.
HWND OwnerEditor() {
  return PatternToolboxOwner >= 0 ? PatternEditorWindow(PatternToolboxOwner) : nullptr;
}

LRESULT HandlePatternToolboxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_ERASEBKGND: {
      // Here wParam is the DC to draw on. Returning 1 marks the background as done, so the
      // WM_PAINT that follows finds fErase 0 and draws the button alone.
      PaintToolbox(window, reinterpret_cast<HDC>(wParam), 1);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintToolbox(window, dc, ps.fErase);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      CloseToolTip();
      if (IsPatternToolboxApplyAt(x, y)) {
        PressPatternToolboxApply();
        // With the capture the release arrives even when the mouse has left this small window.
        SetCapture(window);
      }
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      // The position is not tested: once Apply was pressed, letting go elsewhere applies too.
      // Without a press the call does nothing.
      ReleasePatternToolboxApply(1);
      return 0;
    case WM_KEYDOWN:
      if (wParam == PtKeyEscape) {
        // The window no longer exists after this call, so the handler must return without using it
        // again.
        ClosePatternToolbox();
        return 0;
      }
      if (wParam == PtKeyF1) {
        ShowHelpTopic(60, 0, NoteRecordingActive != 0);
        return 0;
      }
      if (wParam == PtKeyReturn) {
        PressPatternToolboxApply();
        return 0;
      }
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      // The shortcut is passed on with the owner editor's window, as if the key had been pressed
      // there.
      HandleShortcutKey(static_cast<int>(wParam), 0, OwnerEditor(), 2, lParam, 0);
      return 0;
    case WM_KEYUP:
      if (wParam == PtKeyReturn) {
        ReleasePatternToolboxApply(1);
        return 0;
      }
      HandleCommonKeyDown(window, static_cast<int>(wParam), 0, 0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == ToolboxListId && HIWORD(wParam) == CBN_CLOSEUP) {
        ChoosePatternToolboxAction(static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0)));
        // Without this the list would keep the focus, and Enter and Esc would not reach this
        // procedure.
        SetFocus(window);
      }
      return 0;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return PatternListColours(wParam);
    case WM_NCRBUTTONUP:
      ClosePatternToolbox();
      return 0;
    case WM_SYSCOMMAND: {
      const WPARAM c = wParam & 0xFFF0;
      // Closing through ClosePatternToolbox resets the owner and the stored handle, which the
      // default destruction would not do.
      if (c == SC_CLOSE) {
        ClosePatternToolbox();
        return 0;
      }
      if ((c == SC_SCREENSAVE || c == SC_MONITORPOWER) && IsPlaying.load()) return 0;
      break;
    }
    // Windows destroys an owned window along with its owner, so the list's handle is cleared here
    // as well as in DestroyPatternToolboxWindow.
    case WM_DESTROY:
      g_toolboxList = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK PatternToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  auto body = [&] { result = HandlePatternToolboxMessage(window, message, wParam, lParam); };
  if (RunGuardedCall("during note tools message handler", 'E', body)) return 0;
  return result;
}

// Needs an editor window in the slot, which becomes the owner and keeps the toolbox above it. The
// place counts from the editor's frame corner: an editor at (100, 50) puts the toolbox at (332,
// 82).
WindowHandle CreatePatternToolboxWindow(int slot) {
  HWND owner = PatternEditorWindow(slot);
  if (!owner) return nullptr;
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
  // This is the client size; the next call widens it to the outer frame for the tool window style.
  RECT frame{0, 0, 160, GetSystemMetrics(SM_CYSMCAPTION) + 32};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_TOOLWINDOW);
  const WindowPosition at = PatternEditorPos[slot];
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXPATTERNTOOLS", "", style, at.x + 232, at.y + 32,
                                frame.right - frame.left, frame.bottom - frame.top, owner, nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!window) return nullptr;
  g_toolboxList = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 4, 4, 100,
                                  200, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(ToolboxListId)),
                                  static_cast<HINSTANCE>(AppInstance), nullptr);
  if (g_toolboxList) {
    SendMessageA(g_toolboxList, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    for (const char* text : PatternToolboxActionNames)
      SendMessageA(g_toolboxList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The action chosen last is selected again, since it outlives the window.
    SendMessageA(g_toolboxList, CB_SETCURSEL, static_cast<WPARAM>(PatternToolboxAction), 0);
  }
  SetPaddedCaption(window, "Pattern Toolbox");
  LogPatternWindowPlace(window, "patterntoolbox", slot, PatternEditorTable.track[slot]);
  return window;
}

void DestroyPatternToolboxWindow(WindowHandle window, WindowHandle focusTo) {
  HWND w = static_cast<HWND>(window);
  if (!w || !IsWindow(w)) return;
  // The focus may sit on the list instead of the window itself, so both are checked. It has to
  // move before the destruction, while GetFocus can still tell.
  if ((GetFocus() == w || (g_toolboxList && GetFocus() == g_toolboxList)) && focusTo) SetFocus(static_cast<HWND>(focusTo));
  DestroyWindow(w);
  g_toolboxList = nullptr;
}

void ShowPatternToolboxWindow(WindowHandle window, int show) {
  HWND w = static_cast<HWND>(window);
  // SW_SHOWNA shows the toolbox without taking the activation from the editor.
  if (w && IsWindow(w)) ShowWindow(w, show ? SW_SHOWNA : SW_HIDE);
}

// Draws at once and without the background, since a press or release changes only the button.
void RepaintPatternToolboxButton(WindowHandle window) {
  HWND w = static_cast<HWND>(window);
  if (!w || !IsWindow(w)) return;
  HDC dc = GetDC(w);
  PaintToolbox(w, dc, 0);
  ReleaseDC(w, dc);
}

HWND PatternToolboxList() { return g_toolboxList; }
