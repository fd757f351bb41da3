// The drawing primitives over a device context: each runs the portable painter on a GDI surface.
#include <windows.h>

#include "base/app_state.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/scheme_bitmaps.h"
#include "ui/tooltip.h"

// Lets callers that hold a device context use the portable painters: each wrapper puts a
// short-lived GdiSurface around the context and calls the overload of the same name that takes a
// surface. A null context draws nothing. The window painters first work out the rectangle and, for
// element 14, the tiling offset.
static_assert(sizeof(UiRect) == sizeof(RECT), "UiRect has the layout of RECT");

namespace {

// A memory context has no window, so WindowFromDC gives null; the test of tip keeps that from
// matching a tooltip that does not exist.
bool IsToolTipDc(HDC dc) {
  HWND owner = WindowFromDC(dc);
  HWND tip = static_cast<HWND>(ToolTipWindow());
  return tip && owner == tip;
}

}  // namespace

void FillElementRect(DrawContext dc, int left, int top, int right, int bottom, int element) {
  if (!dc) return;
  GdiSurface s(dc);
  FillElementRect(s, left, top, right, bottom, element);
}

void FillElementArea(DrawContext dc, int left, int top, int right, int bottom, int element,
                     int buttonFace, int skipPanels) {
  if (!dc) return;
  GdiSurface s(dc);
  FillElementArea(s, left, top, right, bottom, element, buttonFace, skipPanels);
}

void DrawBevelEdge(DrawContext dc, const UiRect& r, int width, int kind, int element) {
  if (!dc) return;
  GdiSurface s(dc);
  DrawBevelEdge(s, r, width, kind, element);
}

void DrawBitmapAt(DrawContext dc, BitmapHandle bitmap, int x, int y, int element) {
  HBITMAP image = static_cast<HBITMAP>(bitmap);
  BITMAP info{};
  // The bare handle carries no size, so it is read from the bitmap; a handle GDI does not
  // recognise draws nothing.
  if (!dc || !image || !GetObjectA(image, sizeof info, &info)) return;
  SchemeBitmap b;
  b.handle = bitmap;
  b.width = static_cast<int16_t>(info.bmWidth);
  b.height = static_cast<int16_t>(info.bmHeight);
  b.hasKey = true;
  GdiSurface s(dc, IsToolTipDc(static_cast<HDC>(dc)));
  DrawBitmapAt(s, b, x, y, element);
}

BitmapHandle GetControlBitmap(int resourceId) {
  const SchemeBitmap& b = ImageOf(resourceId);
  if (b.handle) return b.handle;
  // The message pictures are wanted before the appearance is loaded too.
  static HBITMAP loaded[2];
  static const int ids[2] = {244, 245};
  for (int i = 0; i < 2; ++i) {
    if (ids[i] != resourceId) continue;
    // Loaded once and handed out again on later calls, so a caller must not delete it. A failed
    // load stays null and is tried again next time.
    if (!loaded[i]) {
      HINSTANCE module = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
      loaded[i] = LoadBitmapA(module, MAKEINTRESOURCEA(resourceId));
    }
    return loaded[i];
  }
  return nullptr;
}

void AlignBackgroundTiles(WindowHandle window, WindowHandle reference) {
  HWND w = static_cast<HWND>(window), ref = static_cast<HWND>(reference);
  RECT wr{}, rr{};
  if (!w || !ref || !GetWindowRect(w, &wr) || !GetWindowRect(ref, &rr)) return;
  RECT adjust{0, 0, 0, 0};
  AdjustWindowRectEx(&adjust, static_cast<DWORD>(GetWindowLongA(ref, GWL_STYLE)), GetMenu(ref) != nullptr,
                     static_cast<DWORD>(GetWindowLongA(ref, GWL_EXSTYLE)));
  // Adjusting an empty rectangle gives minus the frame's thickness. With the reference at 100, a
  // frame of 8 and the window at 300, x is 300 - 100 - 8 = 192, counted from the reference's
  // client edge.
  TileOrigin.x = wr.left - rr.left + adjust.left;
  TileOrigin.y = wr.top - rr.top + adjust.top;
}

void PaintWindowBackground(int left, int top, int right, int bottom, WindowHandle window,
                           DrawContext dc, int element) {
  if (!dc) return;
  // Has to come before the paint, which uses the offset and then clears it, so it is worked out
  // anew each time.
  if (element == 14 && window && window != MainWindow) AlignBackgroundTiles(window, MainWindow);
  GdiSurface s(dc);
  PaintWindowBackground(s, left, top, right, bottom, element);
}

void PaintClipBackground(WindowHandle window, DrawContext dc, int element) {
  RECT r{};
  GetClipBox(static_cast<HDC>(dc), &r);
  PaintWindowBackground(r.left, r.top, r.right, r.bottom, window, dc, element);
}

void PaintClientBackground(WindowHandle window, DrawContext dc, int element) {
  RECT r{};
  GetClientRect(static_cast<HWND>(window), &r);
  PaintWindowBackground(r.left, r.top, r.right, r.bottom, window, dc, element);
}
