// The name editor's window: "IDD_STSETUP", a modeless pop-up owned by the main window holding one
// edit field (1023), placed beside the point the user clicked and coloured by element 6.
#include <windows.h>

#include <cstdio>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/shell_services.h"
#include "songview/cell_picker.h"
#include "songview/name_editor.h"
#include "songview/pointer_input.h"
#include "songview/popup_window_win.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/tooltip.h"
#include "ui/window_clamp.h"

namespace {

constexpr int kNameEdit = 1023;

// Lives on the stack of CreateNameEditorWindow. That is long enough, because WM_INITDIALOG is
// handled before CreateDialogParamA returns.
struct NameEditorStart {
  const char* caption;
  const char* text;
};

// The edit field's own procedure. One variable is enough, since OpenNameEditor commits an open
// editor before it makes another.
WNDPROC g_nameEditProc = nullptr;
HBRUSH g_nameEditBrush = nullptr;

LRESULT CALLBACK NameEditKeyProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = g_nameEditProc;
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        // The commit destroys this window, so the message must not go on to the previous
        // procedure.
        CommitNameEditor();
        return 0;
      }
      if (wParam == VK_F1) {
        ShowHelpTopic(CellPopupState.editorBar >= 0 ? 8 : 17, 0, false);
        return 0;
      }
      break;
    case WM_CHAR:
      // A single-line edit field beeps on the Enter character, so it is swallowed.
      if (wParam == VK_RETURN) return 0;
      break;
    // Without this the dialog manager could take Enter for itself before the field sees it.
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_DESTROY:
      // The field gets its own procedure back before it goes away, and the message still reaches
      // that procedure below.
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      break;
    default: break;
  }
  return CallWindowProcA(previous, edit, message, wParam, lParam);
}

INT_PTR HandleNameEditorMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR coloured = 0;
  if (ColourPopupMessage(dialog, message, wParam, &g_nameEditBrush, &coloured)) return coloured;
  switch (message) {
    case WM_INITDIALOG: {
      const auto* start = reinterpret_cast<const NameEditorStart*>(lParam);
      HWND edit = GetDlgItem(dialog, kNameEdit);
      SetWindowTextA(dialog, start->caption);
      SetWindowTextA(edit, start->text);
      SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::LargeBold)), 0);
      // The limit holds for typing only; a longer text set above stays whole in the field, and
      // ReadNameEditorText cuts it to its buffer.
      SendMessageA(edit, EM_LIMITTEXT, NameEditorLimit, 0);
      RECT owner{}, own{};
      GetWindowRect(static_cast<HWND>(MainWindow), &owner);
      GetWindowRect(dialog, &own);
      // With the main window at 100 and the last click at 300, the pop-up starts at 424. Clamping
      // then moves it back if it would leave the screen.
      int x = owner.left + SongPointer.lastX + 24, y = owner.top + SongPointer.lastY + 24;
      const int w = own.right - own.left, h = own.bottom - own.top;
      ClampWindowToScreen(&x, &y, w, h, 1);
      MoveWindow(dialog, x, y, w, h, TRUE);
      g_nameEditProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NameEditKeyProc)));
      SetFocus(edit);
      SendMessageA(edit, EM_SETSEL, 0, -1);
      // Zero tells the dialog manager that the focus has been set here; otherwise it would choose
      // a control itself.
      return 0;
    }
    case WM_CLOSE:
      CommitNameEditor();
      return 1;
    case WM_COMMAND:
      // Cancel commits just as OK does, so neither discards a changed text.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) CommitNameEditor();
      return 1;
    case WM_NCRBUTTONDOWN: return wParam == HTCAPTION ? 1 : 0;
    case WM_NCRBUTTONUP:
      if (wParam == HTCAPTION) CommitNameEditor();
      return 1;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      // While the mouse is over the pop-up the main window gets no moves, so its tooltip and lit
      // cell are cleared from here.
      CloseToolTip();
      ClearHoverHighlight(0);
      return 0;
    default: return 0;
  }
}

INT_PTR CALLBACK NameEditorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedPopupMessage<HandleNameEditorMessage>("in name editor handler", dialog, message, wParam, lParam);
}

}  // namespace

void CreateNameEditorWindow(const char* caption, const char* text) {
  NameEditorStart start{caption, text};
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND dialog = CreateDialogParamA(instance, "IDD_STSETUP", static_cast<HWND>(MainWindow), NameEditorProc,
                                   reinterpret_cast<LPARAM>(&start));
  // Set only once creation is over; if it failed, the pointer is null and CommitNameEditor does
  // nothing.
  CellPopupState.editorWindow = dialog;
  if (dialog) ShowWindow(dialog, SW_SHOW);
}

void ReadNameEditorText(char* out, size_t size) {
  // Emptied first, so that without a window the caller gets an empty string. The size counts the
  // terminator, so 31 bytes take 30 characters.
  out[0] = 0;
  HWND dialog = static_cast<HWND>(CellPopupState.editorWindow);
  if (dialog) GetDlgItemTextA(dialog, kNameEdit, out, static_cast<int>(size));
}

void DestroyNameEditorWindow() {
  HWND dialog = static_cast<HWND>(CellPopupState.editorWindow);
  // Cleared before the window is destroyed, so that a message sent meanwhile that leads to
  // CommitNameEditor finds no editor and returns.
  CellPopupState.editorWindow = nullptr;
  if (dialog) DestroyWindow(dialog);
}

const char* NameEditorCaption() {
  // The buffer is shared between calls, so the next call overwrites an earlier result.
  static char caption[64];
  caption[0] = 0;
  HWND dialog = static_cast<HWND>(CellPopupState.editorWindow);
  if (dialog) GetWindowTextA(dialog, caption, sizeof caption);
  return caption;
}

void TypeIntoNameEditor(const char* text) {
  HWND dialog = static_cast<HWND>(CellPopupState.editorWindow);
  if (dialog) SetDlgItemTextA(dialog, kNameEdit, text);
}
