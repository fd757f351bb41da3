// The cell value pop-up's window: "IDD_FSELECT", a modeless tool window owned by the main window
// with an owner-drawn list (1011) and an owner-drawn check box (1060), coloured by element 6.
#include <windows.h>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/shell_services.h"
#include "engine/worker_threads.h"
#include "app/note_preview.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "songview/cell_picker.h"
#include "songview/pointer_input.h"
#include "songview/popup_window_win.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

namespace {

constexpr int kPickerList = 1011;
constexpr int kPickerCheck = 1060;
// Given both as the WM_MEASUREITEM answer and through LB_SETITEMHEIGHT, so the two stay equal.
constexpr int kPickerItemHeight = 14;
// A list notification is carried out once the list has finished its own message: the choice may
// close the pop-up, which destroys the list.
constexpr UINT kPickerChoiceMessage = WM_APP + 48;

// A copy of the layout last handed in. The controls are filled from the caller's layout, and this
// copy serves ShownCellPicker until the window is destroyed.
PickerLayout g_pickerLayout;
// The list's own procedure, saved while WM_INITDIALOG replaces it. PickerListProc passes on to it
// whatever it does not swallow.
WNDPROC g_pickerListProc = nullptr;
HBRUSH g_pickerEditBrush = nullptr;

HWND PickerWindow() { return static_cast<HWND>(CellPopupState.pickerWindow); }

// Posted rather than sent, so the list's key handler has returned before WM_CLOSE runs
// CloseTrackPopups.
void ClosePickerSoon(HWND dialog) { PostMessageA(dialog, WM_CLOSE, 0, 0); }

// The entry the list shows selected, reported as its item data.
void ReportSelection(HWND list, bool doubleClick) {
  const LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) return;
  const LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  // Must come before the choice, which may destroy the list.
  if (CellPopupState.firstChoice == 0) InvalidateRect(list, nullptr, FALSE);
  ChooseCellPickerValue(static_cast<int>(data), doubleClick);
}

// Filters the list's input: returning 0 swallows a message, while breaking out of the switch hands
// it to the saved procedure. In this list a moved selection is a choice, so keys that would move
// it are let through selectively.
LRESULT CALLBACK PickerListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(list);
  switch (message) {
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_NEXT:
        case VK_PRIOR:
          // Page keys scroll the view and leave the selection alone, so paging chooses nothing.
          PostMessageA(list, WM_VSCROLL, wParam == VK_NEXT ? SB_PAGEDOWN : SB_PAGEUP, 0);
          return 0;
        case VK_ESCAPE:
        case VK_RETURN:
          ClosePickerSoon(dialog);
          return 0;
        case VK_F1:
          ShowHelpTopic(static_cast<uint16_t>(CellPopupState.helpTopic), 0, false);
          return 0;
        case VK_UP:
        case VK_DOWN:
          // Noted before the list handles the key, because that handling moves the selection and
          // raises LBN_SELCHANGE. The choice that follows must already find the mark.
          NoteCellPickerKeyNavigation();
          break;
        default:
          // Home, End and the like would move the selection and so make a choice; they reach the
          // list only while choices keep it open.
          if (!CellPopupState.keepOpen) return 0;
          break;
      }
      break;
    case WM_CHAR:
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) return 0;
      // Typed characters make a list box jump to a matching entry, which would count as a choice
      // too.
      if (!CellPopupState.keepOpen) return 0;
      break;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_MOUSEWHEEL: {
      // One line per message whatever the delta: 120 and 360 both scroll up by one. The selection
      // does not move.
      const int turn = GET_WHEEL_DELTA_WPARAM(wParam);
      SendMessageA(list, WM_VSCROLL, turn > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      CloseToolTip();
      ClearHoverHighlight(0);
      // Moving the mouse ends key navigation, so the next change follows the ordinary close rule.
      // The dialog repeats this for its own area, since the list receives its mouse messages
      // separately.
      CellPopupState.keyNavigation = 0;
      break;
    default: break;
  }
  return CallWindowProcA(g_pickerListProc, list, message, wParam, lParam);
}

INT_PTR HandlePickerMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR coloured = 0;
  if (ColourPopupMessage(dialog, message, wParam, &g_pickerEditBrush, &coloured)) return coloured;
  switch (message) {
    case WM_INITDIALOG: {
      HWND list = GetDlgItem(dialog, kPickerList);
      g_pickerListProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PickerListProc)));
      // Zero keeps the dialog manager from setting the focus; ShowCellPickerWindow gives it to the
      // list at the end.
      return 0;
    }
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      m->itemHeight = kPickerItemHeight;
      return 1;
    }
    case WM_DRAWITEM:
      return DrawOwnerDrawnControl(dialog, reinterpret_cast<const void*>(lParam), 0, PopupElement, 0) ? 1 : 0;
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == kPickerList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        // Only the double-click flag travels with the message. The selection is read on arrival,
        // so if it moves again before then, the later entry is reported.
        PostMessageA(dialog, kPickerChoiceMessage, code == LBN_DBLCLK ? 1 : 0, 0);
      } else if (id == kPickerCheck && (code == BN_CLICKED || code == BN_DOUBLECLICKED)) {
        PressCellPickerCheckBox();
        // Looked up after the press, giving null if that closed the dialog. The focus returns to
        // the list so that its keys keep working.
        if (HWND list = GetDlgItem(dialog, kPickerList)) SetFocus(list);
      } else if (id == IDOK || id == IDCANCEL) {
        CloseTrackPopups(-1);
      }
      return 1;
    }
    case kPickerChoiceMessage:
      if (HWND list = GetDlgItem(dialog, kPickerList)) ReportSelection(list, wParam != 0);
      return 1;
    case WM_CLOSE:
      CloseTrackPopups(-1);
      return 1;
    case WM_ACTIVATE:
      // Only activation by a click ends the value edit, not activation from code.
      if (LOWORD(wParam) == WA_CLICKACTIVE) EndValueEdit();
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) StopPreview();
      return 0;
    case WM_NCRBUTTONUP:
      if (wParam == HTCAPTION) CloseTrackPopups(-1);
      return 0;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      CloseToolTip();
      ClearHoverHighlight(0);
      CellPopupState.keyNavigation = 0;
      return 0;
    case WM_HELP:
      ShowHelpTopic(static_cast<uint16_t>(CellPopupState.helpTopic), 0, false);
      return 1;
    default: return 0;
  }
}

INT_PTR CALLBACK PickerDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedPopupMessage<HandlePickerMessage>("in cell list handler", dialog, message, wParam, lParam);
}

// The corner the window goes to beside the pressed cell.
void PickerCorner(const PickerLayout&, int* x, int* y) {
  RECT owner{};
  GetWindowRect(static_cast<HWND>(MainWindow), &owner);
  *x = owner.left + SongPointer.lastX + 32;
  *y = owner.top + SongPointer.lastY;
  if (ValueListKind == PickerStepSizes || ValueListKind == PickerPlayModes) *y += 60;
  const int t = CellPopupState.popupTrack;
  // A track outside 0 to 998 gets -1, which matches neither code below and keeps the mouse
  // position.
  const int code = t >= 0 && t < 999 ? TrackPopupCode[t] : -1;
  if (code == 13 || code == 5) {
    // For these two codes x comes from the column instead of the mouse: an owner at 100 and a
    // column at 240 give 344. Without the column the mouse x stands.
    const TrackColumn* c = FindColumn(code == 13 ? 23 : 6);
    if (c) *x = owner.left + c->x + 4;
  }
}

}  // namespace

void ShowCellPickerWindow(const PickerLayout& layout, bool create, bool position) {
  g_pickerLayout = layout;
  HWND dialog = PickerWindow();
  if (create || !dialog) {
    YieldToAudioEngine();
    HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
    dialog = CreateDialogParamA(instance, "IDD_FSELECT", static_cast<HWND>(MainWindow), PickerDialogProc, 0);
    if (!dialog) return;
    CellPopupState.pickerWindow = dialog;
    CellPopupState.ownerWindow = MainWindow;
  }
  HWND list = GetDlgItem(dialog, kPickerList);
  HWND check = GetDlgItem(dialog, kPickerCheck);
  SetWindowTextA(dialog, layout.caption);
  SendMessageA(check, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::Small)), 0);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::MenuText)), 0);
  INT stops[3] = {20, 54, 150};
  SendMessageA(list, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(stops));
  SendMessageA(list, LB_SETITEMHEIGHT, 0, kPickerItemHeight);
  // Drawing stays off while the list is emptied and refilled, which avoids flicker.
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const PickerEntry& e : layout.entries) {
    const LRESULT i = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.text));
    // The data goes to the index the list returned; a negative result means the add failed.
    if (i >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(i), e.data);
  }
  // An index of -1 clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so preselecting an
  // entry is not taken for a choice.
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(layout.selected), 0);
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  SetWindowTextA(check, layout.checkBoxText);
  SendCheckMessage(dialog, kPickerCheck, BM_SETCHECK, static_cast<uintptr_t>(layout.checkBoxChecked), 0);
  int width = layout.width, height = layout.height;
  // Multiplied before dividing: 153 becomes 174.
  if (LargeFontsFlag) width = width * 8 / 7;
  int x = 0, y = 0;
  RECT now{};
  GetWindowRect(dialog, &now);
  // The pressed cell comes first, then the corner stored by DestroyCellPickerWindow, then the
  // present place. A negative remembered x counts as none.
  if (position) {
    PickerCorner(layout, &x, &y);
  } else if (CellPopupState.rememberedX >= 0) {
    x = CellPopupState.rememberedX;
    y = CellPopupState.rememberedY;
  } else {
    x = now.left;
    y = now.top;
  }
  // The client height changes by the small caption's difference from 19: with a caption of 23, 200
  // becomes 204. AdjustWindowRectEx then adds the frame, giving the outer size that clamping and
  // SetWindowPos need.
  RECT frame{0, 0, width, height + GetSystemMetrics(SM_CYSMCAPTION) - 19};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_TOOLWINDOW);
  const int outerW = frame.right - frame.left, outerH = frame.bottom - frame.top;
  ClampWindowToScreen(&x, &y, outerW, outerH, 1);
  SetWindowPos(dialog, nullptr, x, y, outerW, outerH, SWP_NOZORDER | SWP_NOACTIVATE);
  // At height 200 the check box spans 161 to 177 and the list 4 to 156. Without check box text the
  // list reaches down to 172.
  if (layout.checkBoxText[0]) {
    MoveWindow(check, 3, height - 39, width - 10, 16, TRUE);
    MoveWindow(list, 4, 4, width - 10, height - 48, TRUE);
    ShowWindow(check, SW_SHOWNA);
  } else {
    ShowWindow(check, SW_HIDE);
    MoveWindow(list, 4, 4, width - 10, height - 32, TRUE);
  }
  ShowWindow(dialog, SW_SHOW);
  InvalidateRect(dialog, nullptr, TRUE);
  SetFocus(list);
}

void DestroyCellPickerWindow() {
  HWND dialog = PickerWindow();
  if (!dialog) return;
  // A minimised window reports a parking position off the screen, which must not be remembered.
  if (!IsIconic(dialog)) {
    RECT r{};
    GetWindowRect(dialog, &r);
    CellPopupState.rememberedX = static_cast<int16_t>(r.left);
    CellPopupState.rememberedY = static_cast<int16_t>(r.top);
  }
  // Cleared before DestroyWindow, so code run by the messages it sends finds no pop-up, and a
  // nested call returns at the null test.
  CellPopupState.pickerWindow = nullptr;
  DestroyWindow(dialog);
  g_pickerLayout = PickerLayout{};
}

int CellPickerTextWidth(const char* text) {
  // The screen's device context serves here, so text can be measured before the pop-up exists.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(GetUiFont(UiFont::MenuText)));
  INT stops[3] = {20, 54, 150};
  const DWORD extent = GetTabbedTextExtentA(dc, text, lstrlenA(text), 3, stops);
  // The old font must be back in place before the context is released.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // The low word is the width, the high word the height.
  return LOWORD(extent);
}

const PickerLayout& ShownCellPicker() { return g_pickerLayout; }
