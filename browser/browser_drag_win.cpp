// The browser's drag let go over the keyboard, pattern, note, plug-in or playlist window: the
// window's own drop handler takes the file, exactly as for a file dropped from the shell, so every
// window keeps one set of rules for files that arrive.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "browser/browser_drag_win.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"

WindowHandle BrowserDropWindowAt(int screenX, int screenY, const char* path, BrowserDragTarget* target) {
  if (target) *target = DragTargetNone;
  POINT p{screenX, screenY};
  HWND main = static_cast<HWND>(MainWindow);
  HWND desktop = GetDesktopWindow();
  for (HWND w = WindowFromPoint(p); w && w != desktop; w = GetAncestor(w, GA_PARENT)) {
    if (w == main) return nullptr;
    if (!(GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) continue;
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    const BrowserDragTarget found = BrowserDragTargetOfClass(cls);
    if (found == DragTargetNone || found == DragTargetSongWindow || !BrowserDragTargetTakes(found, path)) return nullptr;
    if (target) *target = found;
    return w;
  }
  return nullptr;
}

bool SendFileDrop(WindowHandle window, const char* path, int screenX, int screenY) {
  HWND w = static_cast<HWND>(window);
  if (!w || !IsWindow(w) || !path || !path[0]) return false;
  const size_t length = std::strlen(path);
  // DROPFILES, then the path and the empty name that ends the list.
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + length + 2);
  if (!drop) return false;
  auto* files = static_cast<DROPFILES*>(GlobalLock(drop));
  if (!files) {
    GlobalFree(drop);
    return false;
  }
  POINT at{screenX, screenY};
  ScreenToClient(w, &at);
  files->pFiles = sizeof(DROPFILES);
  files->pt = at;
  files->fNC = FALSE;
  files->fWide = FALSE;
  std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), path, length);
  GlobalUnlock(drop);
  // The window's handler releases the drop (DragFinish).
  SendMessageA(w, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  return true;
}

bool BrowserMixerStripAt(int screenX, int screenY, int* slot, int* track) {
  POINT p{screenX, screenY};
  HWND under = WindowFromPoint(p);
  HWND window = under ? GetAncestor(under, GA_ROOT) : nullptr;
  if (!window) return false;
  for (int s = 0; s <= 3; ++s) {
    if (static_cast<HWND>(MixerWindowHandle(s)) != window) continue;
    ScreenToClient(window, &p);
    const int t = MixerHitTest(s, p.x, p.y, false);
    if (t < 0) return false;
    if (slot) *slot = s;
    if (track) *track = t;
    return true;
  }
  return false;
}
