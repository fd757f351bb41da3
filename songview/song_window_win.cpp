// The song window's Windows side: the main window's surface, the layout pass on the real window
// and the creation of its controls.
#include <windows.h>

#include <cstdio>
#include <initializer_list>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "app/main_window.h"
#include "base/preferences.h"
#include "app/shortcuts.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "engine/device_config.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "songview/scroll_bars.h"
#include "songview/track_rows.h"
#include "songview/song_view.h"
#include "ui/appearance.h"
#include "ui/gdi_surface_win.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

DrawSurface* NativeMainSurface = nullptr;

MainSurface::MainSurface(void* dc) {
  if (!dc) {
    HWND main = static_cast<HWND>(MainWindow);
    if (!main || !AppRunning || !IsWindow(main) || IsIconic(main)) return;
    dc = GetDC(main);
    if (!dc) return;
    windowDc_ = dc;
  }
  GdiSurface* s = new GdiSurface(dc);
  owned_ = s;
  surface_ = s;
}

MainSurface::~MainSurface() {
  delete static_cast<GdiSurface*>(owned_);
  if (windowDc_) ReleaseDC(static_cast<HWND>(MainWindow), static_cast<HDC>(windowDc_));
}

void InvalidateMainWindow() {
  HWND main = static_cast<HWND>(MainWindow);
  if (main && IsWindow(main)) InvalidateRect(main, nullptr, FALSE);
}

namespace {

bool CopyToWavGreyed() {
  HMENU menu = static_cast<HMENU>(MainMenuHandle);
  if (!menu) return true;
  const UINT state = GetMenuState(menu, 40011, MF_BYCOMMAND);
  return state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED)) != 0;
}

void CopyToWavText(char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (HMENU menu = static_cast<HMENU>(MainMenuHandle)) GetMenuStringA(menu, 40011, out, size, MF_BYCOMMAND);
}

void ToolbarShortcut(int key) {
  HandleShortcutKey(key, 1, MainWindow, 0, 0, 1);
}

void ToolbarMenuCommand(int id) {
  HWND main = static_cast<HWND>(MainWindow);
  if (main && IsWindow(main)) SendMessageA(main, WM_COMMAND, static_cast<WPARAM>(id), 0);
}

void SaveFromToolbar() {
  EndValueEdit();
  SaveSongCommand(1);
}

}  // namespace

void CreateSongWindowControls() {
  RegisterScrollBarClasses();
  CreateMainScrollBars();
  ToolbarCalls.copyToWavGreyed = CopyToWavGreyed;
  ToolbarCalls.copyToWavText = CopyToWavText;
  ToolbarCalls.shortcut = ToolbarShortcut;
  ToolbarCalls.menuCommand = ToolbarMenuCommand;
  ToolbarCalls.saveSong = SaveFromToolbar;
  ToolbarCalls.resetTipKind = CloseToolTip;
}

void LayoutMainWindow(int kind) {
  HWND main = static_cast<HWND>(MainWindow);
  if (!main || !IsWindow(main)) return;
  RECT outer{}, client{};
  GetWindowRect(main, &outer);
  GetClientRect(main, &client);
  LayoutMetrics m;
  m.windowWidth = outer.right - outer.left;
  m.windowHeight = outer.bottom - outer.top;
  m.clientWidth = client.right;
  m.clientHeight = client.bottom;
  m.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  m.largeFonts = LargeFontsFlag;
  m.meterWidth = ControlBitmaps[CbMainMeterOff].handle ? ControlBitmaps[CbMainMeterOff].width : 50;
  m.outputDevices = OutputDeviceCount;
  m.maximised = IsZoomed(main) ? 1 : 0;
  m.minimised = IsIconic(main) ? 1 : 0;
  const LayoutOutcome o = ComputeLayout(m, kind);
  if (!o.ran) return;
  if (o.browserWidthChanged) HideFileBrowser(1);
  if (o.storePosition) {
    MainWindowX = static_cast<int16_t>(outer.left);
    MainWindowY = static_cast<int16_t>(outer.top);
    MainWindowWidth = static_cast<int16_t>(m.windowWidth);
    MainWindowHeight = static_cast<int16_t>(m.windowHeight);
  }
  if (o.resize && !m.maximised) {
    SetWindowPos(main, nullptr, 0, 0, o.newWidth, o.newHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A resize that took effect has laid the window out again from its WM_SIZE. One that left the
    // size as it was (the window had it already, or is kept at it) sends none: the scroll bars are
    // placed here, for the minimum counts.
    RECT now{};
    GetWindowRect(main, &now);
    if (now.right - now.left != m.windowWidth || now.bottom - now.top != m.windowHeight) return;
  }
  if (o.hideHScroll) ShowScrollBarControl(MainHScrollBar, 0);
  if (o.hideVScroll) ShowScrollBarControl(MainVScrollBar, 0);
  if (o.invalidateAll) {
    InvalidateRect(main, nullptr, FALSE);
  } else {
    for (int i = 0; i < o.invalidateCount; ++i) {
      RECT r{o.invalidate[i].left, o.invalidate[i].top,
             o.invalidate[i].right < 0 ? client.right : o.invalidate[i].right, o.invalidate[i].bottom};
      InvalidateRect(main, &r, FALSE);
    }
  }
  MoveScrollBar(MainHScrollBar, o.hx, o.hy, o.hw, o.hh, 1);
  SetScrollBarRange(MainHScrollBar, 0, o.hMax, o.hPage, 1);
  SetScrollBarPos(MainHScrollBar, o.hPos, 1);
  MoveScrollBar(MainVScrollBar, o.vx, o.vy, o.vw, o.vh, 1);
  SetScrollBarRange(MainVScrollBar, 0, o.vMax, o.vPage, 1);
  SetScrollBarPos(MainVScrollBar, o.vPos, 1);
  ShowScrollBarControl(MainHScrollBar, 1);
  ShowScrollBarControl(MainVScrollBar, 1);
  if (TestFolder[0]) {
    // Tests read where the layout put the grid from the test folder's "layout.log".
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    char line[160];
    std::snprintf(line, sizeof line, "layout %d %d %d %d %d %d %d %d %d at %ld %ld", GridLeft, GridTop,
                  SongSettings.BarWidth, SongSettings.RowHeight, SongSettings.BarHeaderHeight, VisibleBars,
                  ShownRows, HeaderTop, ToolbarSpread, static_cast<long>(origin.x), static_cast<long>(origin.y));
    char path[300];
    std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%s\n", line);
      // The track-kind button's column, which opens the track-type list of a free row.
      if (const TrackColumn* kind = FindColumn(36)) std::fprintf(f, "column 36 %d %d\n", kind->x, kind->width);
      // The time-stretch control's column, whose right click opens the time-stretch window.
      if (const TrackColumn* stretch = FindColumn(38)) std::fprintf(f, "column 38 %d %d\n", stretch->x, stretch->width);
      // The name column and the mix column's first value, whose right clicks reach the mixer and
      // insert effect tracks.
      for (int code : {5, 4})
        if (const TrackColumn* c = FindColumn(code)) std::fprintf(f, "column %d %d %d\n", code, c->x, c->width);
      // The top of the option strip under the rows (its buttons are 18 pixels high).
      std::fprintf(f, "optionstrip %d\n", HeaderTop + RowsAbovePanes * SongSettings.RowHeight + 49);
      std::fclose(f);
    }
  }
}
