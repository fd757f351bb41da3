// The value keypad's window, class "QXKEYPAD": a tool window owned by the main window that floats
// beside the edited cell. Its keys act on the open value edit.
#include <windows.h>
#include <mmsystem.h>

#include "app/main_timer.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/shell_services.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "sequencer/note_recording.h"
#include "songview/song_view.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/keypad.h"
#include "ui/toolkit_windows_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

namespace {

constexpr int kKeypadColours = 8;

// RunGuarded passes its callback a single pointer, so the four arguments and the answer travel
// together here. While handled stays false the message goes on to DefWindowProcA; once it is true,
// result is what the window procedure returns.
struct KeypadCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  bool handled;
};

// The casts keep the sign. During a captured drag the pointer may be left of the client area, and
// a low word of 0xFFFB must read as -5, not 65531.
short KeypadX(LPARAM l) { return static_cast<short>(LOWORD(l)); }
short KeypadY(LPARAM l) { return static_cast<short>(HIWORD(l)); }

HWND Keypad() { return static_cast<HWND>(ValueEdit.keypadWindow); }

void PaintKeys(HDC dc, int key) {
  GdiSurface s(dc);
  DrawKeypadKey(s, key);
}

// Shifts a client x so that the middle of the slider button sits under the pointer. Nothing is
// clamped here, so a captured drag can hand SetValueFromSlider a position below 0 or above 128.
int SliderPosition(int x) { return x - SliderButtonWidth / 2 - 4; }

bool StepKey(int key) { return key == KeypadStepUp || key == KeypadStepDown; }
bool GridRepeatKey(int key) { return StepKey(key) || key == KeypadNextBar || key == KeypadPreviousBar; }

// Ends a press from the mouse or the keyboard. KeypadKeyAction takes no argument and works on
// pressedKey, so that field must keep its value until the step action has run.
void Release(KeypadCall* c) {
  if (GetCapture() == c->window) ReleaseCapture();
  ValueEdit.keypadOperation = 0;
  const int key = ValueEdit.pressedKey;
  if (StepKey(key)) KeypadKeyAction();
  if (key == KeypadSlider) {
    // CloseKeypad does nothing while an operation is marked, so the mark stands around the Enter
    // that stores the dragged value. The window is tested afterwards because nothing below may run
    // without it.
    ValueEdit.keypadOperation = 2;
    ValueEditKey(KeyEnter);
    ValueEdit.keypadOperation = 0;
    if (!ValueEdit.keypadWindow) return;
  }
  // WM_KEYUP calls Release while pressedKey is 0 or more, so clearing it here makes a further
  // key-up do nothing.
  ValueEdit.pressedKey = -1;
  if (key == KeypadMinus && ValueEdit.kind == 14) {
    // Clearing a track tempo: the empty text stores 0.
    ValueEdit.text[0] = 0;
    CloseKeypad(1);
    return;
  }
  // After a click that hit no key this is -1, which redraws the whole keypad.
  RepaintKeypad(key);
  RepaintKeypad(KeypadEnter);
}

void HandleKeypadMessage(KeypadCall* c) {
  c->handled = true;
  switch (c->message) {
    case WM_PAINT: {
      if (IsIconic(c->window) || !GetUpdateRect(c->window, nullptr, FALSE)) {
        c->handled = false;
        return;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(c->window, &ps);
      PaintWindowBackground(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom, c->window, dc,
                            kKeypadColours);
      PaintKeys(dc, -1);
      EndPaint(c->window, &ps);
      return;
    }
    // WM_PAINT lays the background itself; erasing here as well would make the keys flicker.
    case WM_ERASEBKGND:
      c->result = 0;
      return;
    case WM_ACTIVATE:
      StopPreview();
      CheckInputTargetWindow(c->window);
      SetBreadcrumb(BreadcrumbUiThread, 3111);
      c->handled = false;
      return;
    case WM_KEYDOWN: {
      const int vk = static_cast<int>(c->wParam);
      if (vk == VK_F1) {
        ShowHelpTopic(static_cast<uint16_t>(ValueEdit.helpTopic), 0, false);
        return;
      }
      if (vk == VK_ESCAPE) {
        CloseKeypad(1);
        return;
      }
      // Shortcuts come before the keypad's own keys. One that was carried out ends the edit, so
      // the edit does not stay open over whatever the command changed.
      if (HandleShortcutKey(vk, 0, c->window, 4, c->lParam, 0)) {
        CloseKeypad(1);
        return;
      }
      // Bit 30 says the key was already down, so this is the keyboard's automatic repeat. It is
      // dropped because RepeatKeypadKey sets the pace of held keys.
      if (c->lParam & (1 << 30)) {
        c->handled = false;
        return;
      }
      ValueEdit.repeatCount = 0;
      ValueEdit.lastRepeatTime = 0;
      const int before = ValueEdit.pressedKey;
      ValueEdit.pressedKey = static_cast<int16_t>(KeypadKeyFromVirtualKey(vk));
      const int key = ValueEdit.pressedKey;
      // In a grid cell (kind 0) the step and bar keys are not carried out here but left to
      // RepeatKeypadKey, which the timer calls; acting here too would move twice.
      if (!(ValueEdit.kind == 0 && GridRepeatKey(key))) KeypadKeyAction();
      // The action may have ended the edit, as Enter can, and then there is no window left to
      // repaint.
      if (!ValueEdit.keypadWindow) return;
      RepaintKeypad(key);
      if (before != key) RepaintKeypad(before);
      return;
    }
    case WM_KEYUP:
      if (ValueEdit.pressedKey >= 0) Release(c);
      return;
    case WM_LBUTTONDOWN: {
      StopPreview();
      CloseToolTip();
      SetBreadcrumb(BreadcrumbUiThread, 3113);
      // With the capture, a slider drag and the button-up still arrive when the pointer leaves
      // this small window. Release gives it back.
      SetCapture(c->window);
      const int key = HitTestKeypad(KeypadX(c->lParam), KeypadY(c->lParam));
      const int before = ValueEdit.pressedKey;
      ValueEdit.pressedKey = static_cast<int16_t>(key);
      ValueEdit.repeatCount = 0;
      ValueEdit.lastRepeatTime = 0;
      if (key >= 0 && key != KeypadSlider) {
        RepaintKeypad(key);
        if (before >= 0 && before != key) RepaintKeypad(before);
      }
      // Pressing the slider jumps to that position at once; the value is confirmed in Release.
      // Grid-cell step keys wait for the RepeatKeypadKey call below, while the bar keys act here.
      if (key == KeypadSlider) SetValueFromSlider(SliderPosition(KeypadX(c->lParam)));
      else if (key >= 0 && !(ValueEdit.kind == 0 && StepKey(key))) KeypadKeyAction();
      if (ValueEdit.keypadWindow) RepeatKeypadKey();
      return;
    }
    case WM_MOUSEMOVE:
      CloseToolTip();
      ClearHoverHighlight(0);
      if (ValueEdit.pressedKey == KeypadSlider && (c->wParam & MK_LBUTTON))
        SetValueFromSlider(SliderPosition(KeypadX(c->lParam)));
      return;
    case WM_LBUTTONUP:
      // Called even when the press hit no key, since the capture was taken in that case too.
      Release(c);
      return;
    case WM_NCLBUTTONDOWN:
      StopPreview();
      c->handled = false;
      return;
    case WM_NCLBUTTONDBLCLK:
      c->result = 0;
      return;
    case WM_NCRBUTTONDOWN:
      StopPreview();
      c->result = 0;
      return;
    case WM_NCRBUTTONUP:
      CloseKeypad(1);
      return;
    case WM_NCMOUSEMOVE:
      CloseToolTip();
      ClearHoverHighlight(0);
      c->handled = false;
      return;
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      const WPARAM command = c->wParam & 0xFFF0;
      if (command == SC_CLOSE) {
        CloseKeypad(1);
        return;
      }
      // During playback the screen saver and monitor power-down are swallowed.
      if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && IsPlaying) {
        c->result = 0;
        return;
      }
      c->handled = false;
      return;
    }
    default:
      c->handled = false;
      return;
  }
}

}  // namespace

LRESULT CALLBACK KeypadWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  KeypadCall call{window, message, wParam, lParam, 0, false};
  // When the guard answers true, whatever the handler left in call is ignored and the message ends
  // with 0.
  if (RunGuarded("during keypad message handler", 'E',
                 [](void* p) { HandleKeypadMessage(static_cast<KeypadCall*>(p)); }, &call)) {
    SetBreadcrumb(0, 0);
    return 0;
  }
  if (call.handled) return call.result;
  return DefWindowProcA(window, message, wParam, lParam);
}

void CreateKeypadWindow() {
  HWND main = static_cast<HWND>(MainWindow);
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  RECT r{0, 0, KeypadClientWidth(), KeypadClientHeight(GetSystemMetrics(SM_CYSMCAPTION))};
  // Grows the client size by caption and borders. The left and top may become negative, so the
  // window size is taken from the differences.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  RECT mainRect{0, 0, 0, 0};
  if (main) GetWindowRect(main, &mainRect);
  // Places the window 32 pixels right of the cell: with the main window at 100 and the cell's
  // right edge at 200, x is 332 before clamping.
  int x = mainRect.left + ValueEdit.rect.right + 32;
  int y = mainRect.top + ValueEdit.rect.top + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 28;
  ClampWindowToScreen(&x, &y, width, height, 1);
  SetUiPriorityForPlayback(1);
  YieldToAudioEngine();
  HINSTANCE instance = static_cast<HINSTANCE>(AppInstance ? AppInstance : GetModuleHandleA(nullptr));
  HWND window = CreateWindowExA(exStyle, "QXKEYPAD", "", style, x, y, width, height, main, nullptr, instance, nullptr);
  // Stored before the window is shown, because the messages that showing sends look it up through
  // ValueEdit.
  ValueEdit.keypadWindow = window;
  if (window) {
    YieldToAudioEngine();
    // Shown without activation, so the keyboard focus stays where the edit began.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    YieldToAudioEngine();
  }
  SetUiPriorityForPlayback(0);
}

void DestroyKeypadWindow() {
  HWND window = Keypad();
  if (!window) return;
  if (GetFocus() == window && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  // Cleared before DestroyWindow, so that messages sent during destruction already find no keypad
  // and RepaintKeypad returns early.
  ValueEdit.keypadWindow = nullptr;
  DestroyWindow(window);
}

void SetKeypadWindowCaption(const char* text) {
  if (Keypad()) SetPaddedCaption(ValueEdit.keypadWindow, text);
}

// Draws straight away on a window DC instead of invalidating, so the background is not repainted.
// Key -1 draws everything and lower values are ignored.
void RepaintKeypad(int key) {
  HWND window = Keypad();
  if (!window || key < -1) return;
  HDC dc = GetDC(window);
  PaintKeys(dc, key);
  ReleaseDC(window, dc);
}

bool KeypadAltDown() { return (GetKeyState(VK_MENU) & 0x8000) != 0; }
uint32_t KeypadClock() { return timeGetTime(); }
