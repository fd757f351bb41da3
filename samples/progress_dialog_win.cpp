// The progress dialog: "IDD_FILECOPY" with its bar and two text lines, and the two notice forms
// without a bar, coloured by element 6 of the scheme.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <cstdio>

#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "app/main_timer.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "samples/beat_tapper.h"
#include "samples/progress_dialog.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/element_dialog_win.h"
#include "ui/fonts.h"

namespace {

constexpr int kElement = 6;
constexpr int kDisableSlot = 2;
WNDPROC g_previousProc = nullptr;
UINT g_queryCancelAutoPlay = 0;

HWND Dialog() { return static_cast<HWND>(ProgressDialogState.Dialog); }

LRESULT CALLBACK ProgressDialogSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // No AutoPlay window starts while the dialog shows.
  if (g_queryCancelAutoPlay && message == g_queryCancelAutoPlay) return 1;
  return CallWindowProcA(g_previousProc, window, message, wParam, lParam);
}

INT_PTR HandleProgressMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SetBreadcrumb(BreadcrumbUiThread, message);
  switch (message) {
    case WM_INITDIALOG: {
      if (!g_queryCancelAutoPlay) g_queryCancelAutoPlay = RegisterWindowMessageA("QueryCancelAutoPlay");
      g_previousProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ProgressDialogSubclassProc)));
      HFONT font = static_cast<HFONT>(GetMessageFont());
      if (font) {
        SendDlgItemMessageA(dialog, ProgressMainTextId, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
        SendDlgItemMessageA(dialog, ProgressSecondTextId, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      }
      if (HWND save = GetDlgItem(dialog, ProgressSaveButtonId)) ShowWindow(save, SW_HIDE);
      SetFocus(dialog);
      return 0;
    }
    case WM_CLOSE:
      ProgressDialogState.Cancel.store(1);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == ProgressCancelButtonId) ProgressDialogState.Cancel.store(1);
      if (LOWORD(wParam) == ProgressSaveButtonId) ProgressDialogState.Cancel.store(2);
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // While the beat tapper runs, a click anywhere on its dialog is a tap.
      if (BeatTapper.Active) {
        HandleBeatTap(0, 1, 0);
        return 1;
      }
      return 0;
    default: {
      INT_PTR result = 0;
      return ColourElementDialogMessage(dialog, message, wParam, lParam, kElement, &result) ? result : 0;
    }
  }
}

struct ProgressCall {
  HWND dialog;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  INT_PTR result;
};

INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ProgressCall call{dialog, message, wParam, lParam, 0};
  auto body = [&call] {
    call.result = HandleProgressMessage(call.dialog, call.message, call.wParam, call.lParam);
  };
  if (RunGuardedCall("during file copy message handler", 'L', body)) return 0;
  return call.result;
}

// Creates one of the three templates over owner; null when it cannot be made.
HWND CreateFromTemplate(const char* name, HWND owner, const char* title, bool disableOthers) {
  ProgressDialogStateRecord& s = ProgressDialogState;
  s.Cancel.store(0);
  s.MainText[0] = 0;
  s.SecondText[0] = 0;
  s.LastUpdateTime = 0;
  if (disableOthers) DisableOtherWindows(0, kDisableSlot);
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND dialog = CreateDialogParamA(instance, name, owner, ProgressDialogProc, 0);
  if (!dialog) {
    // Nothing to close later: give the windows back now.
    if (disableOthers) DisableOtherWindows(1, kDisableSlot);
    return nullptr;
  }
  s.Dialog = dialog;
  s.Owner = owner;
  SetPaddedCaption(dialog, title ? title : "");
  return dialog;
}

bool g_disabledOthers = false;

}  // namespace

void OpenProgressDialog(WindowHandle owner, const char* title) {
  if (Dialog()) {
    SetPaddedCaption(Dialog(), title ? title : "");
    return;
  }
  HWND dialog = CreateFromTemplate("IDD_FILECOPY", static_cast<HWND>(owner), title, true);
  if (!dialog) return;
  g_disabledOthers = true;
  HWND bar = GetDlgItem(dialog, ProgressBarId);
  SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  SendMessageA(bar, PBM_SETPOS, 0, 0);
  SendMessageA(bar, PBM_SETBKCOLOR, 0, static_cast<LPARAM>(GetEditColour(kElement)));
  SendMessageA(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(GetTextColour(kElement)));
  SetWindowPos(dialog, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void OpenNoticeDialog(const char* title) {
  if (Dialog()) return;
  if (CreateFromTemplate("IDD_FILECOPY1", static_cast<HWND>(MainWindow), title, true))
    g_disabledOthers = true;
}

void OpenNonModalNoticeDialog(const char* title) {
  if (Dialog()) return;
  if (CreateFromTemplate("IDD_FILECOPY2", static_cast<HWND>(MainWindow), title, false))
    g_disabledOthers = false;
}

void CloseProgressDialog() {
  HWND dialog = Dialog();
  if (!dialog) return;
  if (g_disabledOthers) DisableOtherWindows(1, kDisableSlot);
  g_disabledOthers = false;
  // A disabled owner is enabled for the destruction, so that it is given the activation, and
  // disabled again after it.
  HWND owner = static_cast<HWND>(ProgressDialogState.Owner);
  const bool ownerDisabled = owner && IsWindow(owner) && !IsWindowEnabled(owner);
  if (ownerDisabled) EnableWindow(owner, TRUE);
  DestroyWindow(dialog);
  if (ownerDisabled) EnableWindow(owner, FALSE);
  ProgressDialogState.Dialog = nullptr;
}

namespace {

// The button and wheel messages of a client area, and the button messages of a frame.
bool IsMouseClickMessage(UINT message) {
  return (message >= WM_LBUTTONDOWN && message <= WM_MOUSEWHEEL) || (message >= WM_NCLBUTTONDOWN && message <= WM_NCMBUTTONUP);
}

}  // namespace

void PumpProgressMessages(bool dialogMouseOnly) {
  HWND dialog = Dialog();
  if (!dialog) return;
  progress_platform::RunPumpHook();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (dialogMouseOnly && IsMouseClickMessage(msg.message) && msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)) continue;
    if (msg.message == WM_QUIT) {
      // The program is ending: the job stops and the main loop still sees the quit.
      ProgressDialogState.Cancel.store(1);
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE))
      ProgressDialogState.Cancel.store(1);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

namespace progress_platform {

uint32_t Now() { return timeGetTime(); }

void ShowBar(WindowHandle dialog, bool show, int percent) {
  HWND bar = GetDlgItem(static_cast<HWND>(dialog), ProgressBarId);
  if (!bar) return;
  ShowWindow(bar, show ? SW_SHOWNA : SW_HIDE);
  if (show) SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void PaintText(WindowHandle dialog, int control, const char* text) {
  HWND d = static_cast<HWND>(dialog);
  HWND item = GetDlgItem(d, control);
  if (!item) return;
  // Bold message texts are painted without font smoothing.
  if (MessageBold) SetFontSmoothing(0);
  SetWindowTextA(item, text);
  // The text is transparent over the dialog's background: repaint what lies behind it.
  RECT r;
  GetWindowRect(item, &r);
  MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&r), 2);
  InvalidateRect(d, &r, TRUE);
  UpdateWindow(d);
  if (MessageBold) SetFontSmoothing(1);
}

void Repaint(WindowHandle dialog) { UpdateWindow(static_cast<HWND>(dialog)); }

}  // namespace progress_platform
