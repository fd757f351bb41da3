// The hover test after a scroll under a resting mouse: where the cursor is on the main window.
#include <windows.h>

#include "base/app_state.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "ui/tooltip.h"

void RefreshHoverAfterScroll() {
  HWND main = static_cast<HWND>(MainWindow);
  if (!main || !AppRunning) return;
  POINT p;
  if (!GetCursorPos(&p) || WindowFromPoint(p) != main) return;
  ScreenToClient(main, &p);
  {
    MainSurface s;
    if (s) HoverTrackList(*s, p.x, p.y);
  }
  ArmToolTip(MainWindow, 0, p.x, p.y);
}
