// The system colour dialog of the track chooser, titled with the track and placed at its row.
#include <windows.h>
#include <commdlg.h>

#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "songview/track_colour_chooser.h"
#include "ui/element_colour_chooser.h"
#include "ui/window_clamp.h"

namespace {

UINT_PTR CALLBACK TrackColourHook(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_LBUTTONDBLCLK || message == WM_CLOSE) {
    // A double-click picks the colour; closing the dialog keeps it too.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    return message == WM_CLOSE;
  }
  if (message != WM_INITDIALOG || ChooserTarget < 0) return 0;
  char title[48];
  TrackColourTitle(ChooserTarget, title, sizeof title);
  SetWindowTextA(dialog, title);
  RECT r;
  GetWindowRect(dialog, &r);
  int x = 150;
  int y = GridTop + CountShownTracks(ChooserTarget, FirstVisibleTrack) * SongSettings.RowHeight;
  ClampWindowToScreen(&x, &y, r.right - r.left, r.bottom - r.top, 1);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

}  // namespace

bool RunTrackColourDialog(int track, ColourValue* colour) {
  static COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = TrackCustomColours[i];
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = static_cast<HWND>(MainWindow);
  cc.rgbResult = *colour;
  cc.lpCustColors = custom;
  cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
  cc.lpfnHook = TrackColourHook;
  ChooserTarget = static_cast<int16_t>(track);
  const bool picked = ChooseColorA(&cc) != 0;
  ChooserTarget = 0;
  for (int i = 0; i < 16; ++i) TrackCustomColours[i] = custom[i];
  if (picked) *colour = cc.rgbResult;
  return picked;
}
