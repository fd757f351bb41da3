// The navigator dialogs: template 1022, modeless and owned by the main window, one owner-drawn
// list (1137) in the "Dialog Windows" colours; a picked entry moves the view (navigators.cpp).
#include <windows.h>

#include <cstdio>

#include "app/main_timer.h"
#include "base/app_state.h"
#include "base/shell_services.h"
#include "songview/navigators.h"
#include "songview/popup_window_win.h"
#include "ui/window_clamp.h"

namespace {

constexpr int kNavigatorList = 1137;
constexpr int kNavigatorItemHeight = 14;
HBRUSH g_navigatorBrush = nullptr;

// Gives 0 for a dialog that is not in the table, which is also the case while it is being created,
// because its handle is stored after CreateNavigatorDialog returns.
int ModeOf(HWND dialog) {
  for (int m = 1; m <= 3; ++m)
    if (NavigatorWindows[m] == dialog) return m;
  return 0;
}

INT_PTR HandleNavigatorMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return 1;
  // Windows asks for the item height while the list is being created, before the dialog has a
  // slot. This answer must therefore stay ahead of the mode lookup.
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kNavigatorItemHeight;
    return 1;
  }
  const int mode = ModeOf(dialog);
  if (!mode) return 0;
  INT_PTR coloured = 0;
  if (ColourPopupMessage(dialog, message, wParam, &g_navigatorBrush, &coloured)) return coloured;
  switch (message) {
    case WM_CLOSE: CloseNavigators(mode); return 1;
    // The right press on the frame is swallowed so that the default handling does not start; the
    // release then closes the dialog.
    case WM_NCRBUTTONDOWN: return 1;
    case WM_NCRBUTTONUP: CloseNavigators(mode); return 1;
    case WM_DRAWITEM:
      return DrawOwnerDrawnControl(dialog, reinterpret_cast<const void*>(lParam), 0, PopupElement, 0) ? 1 : 0;
    // The list box asks what to do with a key: -2 means it has been dealt with, -1 leaves it to
    // the list, so the arrow keys still move the selection.
    case WM_VKEYTOITEM:
      if (LOWORD(wParam) == VK_ESCAPE || LOWORD(wParam) == VK_RETURN) {
        CloseNavigators(mode);
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, -2);
        return -2;
      }
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, -1);
      return -1;
    // Modes 1 to 3 map to help topics 114 to 116.
    case WM_HELP: ShowHelpTopic(static_cast<uint16_t>(113 + mode), 0, false); return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        CloseNavigators(mode);
        return 1;
      }
      if (LOWORD(wParam) == kNavigatorList && HIWORD(wParam) == LBN_SELCHANGE) {
        HWND list = GetDlgItem(dialog, kNavigatorList);
        const LRESULT row = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (row != LB_ERR) {
          // The row number says nothing about the song position, so the track or bar is read from
          // the item data stored when the list was filled.
          const LRESULT target = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
          JumpToNavigatorTarget(mode, static_cast<int>(target));
        }
        return 1;
      }
      return 0;
    default: return 0;
  }
}

INT_PTR CALLBACK NavigatorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedPopupMessage<HandleNavigatorMessage>("in navigator handler", dialog, message, wParam, lParam);
}

}  // namespace

WindowHandle CreateNavigatorDialog(int, int x, int y) {
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(1022), static_cast<HWND>(MainWindow), NavigatorProc, 0);
  if (!dialog) return nullptr;
  // The dialog keeps the size its template gives it. That size is needed before the requested
  // place can be clamped.
  RECT r{};
  GetWindowRect(dialog, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  ClampWindowToScreen(&x, &y, w, h, 1);
  MoveWindow(dialog, x, y, w, h, TRUE);
  // Showing without activation leaves the keyboard focus where it was.
  ShowWindow(dialog, SW_SHOWNOACTIVATE);
  return dialog;
}

void DestroyNavigatorDialog(WindowHandle dialog, int* left, int* top) {
  RECT r{};
  // The rectangle has to be read first, as the handle is no longer valid after DestroyWindow.
  GetWindowRect(static_cast<HWND>(dialog), &r);
  *left = r.left;
  *top = r.top;
  DestroyWindow(static_cast<HWND>(dialog));
}

void FillNavigatorList(WindowHandle dialog, int mode) {
  HWND d = static_cast<HWND>(dialog);
  HWND list = GetDlgItem(d, kNavigatorList);
  if (!list) return;
  SendMessageA(list, LB_SETITEMHEIGHT, 0, kNavigatorItemHeight);
  // Painting is off while the list is emptied and refilled, which avoids flicker; the list is
  // invalidated once at the end.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const NavigatorEntry& e : NavigatorEntries(mode)) {
    const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text.c_str()));
    // The target is attached to the row the list reports, wherever it placed the string. A
    // negative result means the string was not added.
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), e.target);
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  SetCaptionIfChanged(dialog, NavigatorCaption(mode));
}

void NavigatorDesktopSize(int* width, int* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}
