// The system colour dialog of both colour choosers, titled and placed by one hook: beside the
// colour scheme editor's cell for an element field, at the track's row for a track.
#include <windows.h>
#include <commdlg.h>

#include "ui/colour_dialog_win.h"
#include "ui/element_colour_chooser.h"
#include "ui/window_clamp.h"

namespace {

TrackColourPlacement g_trackPlacement = nullptr;

}  // namespace

void SetTrackColourPlacement(TrackColourPlacement placement) { g_trackPlacement = placement; }

UINT_PTR CALLBACK ColourDialogHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_LBUTTONDBLCLK || message == WM_CLOSE) {
    // A double-click picks the colour; closing the dialog keeps it too.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return message == WM_CLOSE;
  }
  if (message != WM_INITDIALOG) return 0;
  char title[80] = "";
  RECT r;
  GetWindowRect(dialog, &r);
  int x, y;
  if (ChooserTarget >= 0) {
    x = r.left;
    y = r.top;
    if (g_trackPlacement) g_trackPlacement(ChooserTarget, title, sizeof title, &x, &y);
  } else {
    GetElementName(title, sizeof title, -(~ChooserTarget + 1));
    x = r.left + ChooserHintX - 100;
    y = r.top + ChooserHintY - (r.bottom - r.top) / 2 + 60;
  }
  SetWindowTextA(dialog, title);
  ClampWindowToScreen(&x, &y, r.right - r.left, r.bottom - r.top, 1);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

bool RunColourDialog(HWND owner, ColourValue* colour, ColourValue custom[16], bool fullOpen) {
  static COLORREF shown[16];
  for (int i = 0; i < 16; ++i) shown[i] = custom[i];
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = owner;
  cc.rgbResult = *colour;
  cc.lpCustColors = shown;
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK | (fullOpen ? CC_FULLOPEN : 0);
  cc.lpfnHook = ColourDialogHook;
  const bool picked = ChooseColorA(&cc) != 0;
  for (int i = 0; i < 16; ++i) custom[i] = shown[i];
  if (picked) *colour = cc.rgbResult;
  return picked;
}

bool RunElementColourDialog(WindowHandle owner, ColourValue* colour) {
  return RunColourDialog(static_cast<HWND>(owner), colour, ElementCustomColours, true);
}
