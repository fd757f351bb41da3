// The system colour dialog of the element chooser, titled with the element and field and placed
// beside the editor's cell.
#include <windows.h>
#include <commdlg.h>

#include "ui/element_colour_chooser.h"
#include "ui/window_clamp.h"

namespace {

UINT_PTR CALLBACK ElementColourHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_LBUTTONDBLCLK || message == WM_CLOSE) {
    // A double-click picks the colour; closing the dialog keeps it too.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return message == WM_CLOSE;
  }
  if (message != WM_INITDIALOG) return 0;
  char title[80];
  GetElementName(title, sizeof title, ChooserTarget < 0 ? -(~ChooserTarget + 1) : -1);
  SetWindowTextA(dialog, title);
  RECT r;
  GetWindowRect(dialog, &r);
  int x = r.left + ChooserHintX - 100;
  int y = r.top + ChooserHintY - (r.bottom - r.top) / 2 + 60;
  ClampWindowToScreen(&x, &y, r.right - r.left, r.bottom - r.top, 1);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

}  // namespace

bool RunElementColourDialog(WindowHandle owner, ColourValue* colour) {
  static COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = ElementCustomColours[i];
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = static_cast<HWND>(owner);
  cc.rgbResult = *colour;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK | CC_FULLOPEN;
  cc.lpfnHook = ElementColourHook;
  const bool picked = ChooseColorA(&cc) != 0;
  for (int i = 0; i < 16; ++i) ElementCustomColours[i] = custom[i];
  if (picked) *colour = cc.rgbResult;
  return picked;
}
