// The drawing surface over GDI: solid colours through the device context's own pen and brush, so
// that painting creates no objects of its own.
#include "ui/gdi_surface_win.h"

#include <windows.h>

#include "engine/worker_threads.h"
#include "ui/fonts.h"

namespace {

// Draws through dc_, which is the caller's device context or, between BeginComposite and
// EndComposite, a memory bitmap that is copied to the target in one go at the end. Solid shapes
// use the stock DC pen and brush recoloured per call, and the previously selected objects are put
// back before a method returns, so one call does not depend on what another left selected. A
// second memory DC for bitmap sources is made at the first copy and reused until the composite
// ends or the surface goes.
HDC Dc(void* p) { return static_cast<HDC>(p); }

// Selects the DC pen and brush in the colours given (null objects for NoColour) and restores
// the previous ones when done.
class PenBrush {
 public:
  PenBrush(HDC dc, ColourValue pen, ColourValue brush) : dc_(dc) {
    // Stock objects need no deletion. The destructor puts back the selected objects but not the DC
    // pen and brush colours, so code using those colours has to set them itself.
    oldPen_ = SelectObject(dc, GetStockObject(pen == NoColour ? NULL_PEN : DC_PEN));
    oldBrush_ = SelectObject(dc, GetStockObject(brush == NoColour ? NULL_BRUSH : DC_BRUSH));
    if (pen != NoColour) SetDCPenColor(dc, pen);
    if (brush != NoColour) SetDCBrushColor(dc, brush);
  }
  ~PenBrush() {
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
  }

 private:
  HDC dc_;
  HGDIOBJ oldPen_, oldBrush_;
};

}  // namespace

// Both handles start as the caller's HDC, which this class does not delete.
GdiSurface::GdiSurface(void* dc, bool toolTip) : target_(dc), dc_(dc), toolTip_(toolTip) {}

GdiSurface::~GdiSurface() {
  // A composite still open is copied to the target here. It goes first because EndComposite may
  // itself delete source_ and set it to null.
  if (composite_) EndComposite();
  if (source_) DeleteDC(Dc(source_));
}

void GdiSurface::FillRect(const UiRect& r, ColourValue colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  HDC dc = Dc(dc_);
  COLORREF old = SetDCBrushColor(dc, colour);
  RECT rc{r.left, r.top, r.right, r.bottom};
  ::FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetDCBrushColor(dc, old);
}

void GdiSurface::FillHatch(const UiRect& r, ColourValue fore, ColourValue back, int pattern) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The 8 x 8 pattern as a small DIB, fore where the pattern is set.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 8;
  // A negative height makes the DIB top-down, so px[y * 8 + x] is row y counted from the top.
  info.bmiHeader.biHeight = -8;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP tile = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!tile) return;
  // A ColourValue is passed to GDI as a COLORREF, with red in the low byte, while a 32-bit DIB
  // pixel has blue there. Red 1, green 2, blue 3 becomes 0x010203.
  auto bgr = [](ColourValue c) { return (RedOf(c) << 16) | (GreenOf(c) << 8) | BlueOf(c); };
  uint32_t* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Pattern 2 sets one pixel in four along diagonals, other values give a checkerboard. Both
      // periods, 4 and 2, divide 8, so the tile repeats without a seam.
      bool set = pattern == 2 ? ((x + y) % 4 == 0) : ((x + y) % 2 == 0);
      px[y * 8 + x] = static_cast<uint32_t>(bgr(set ? fore : back));
    }
  HBRUSH brush = CreatePatternBrush(tile);
  if (brush) {
    POINT old;
    // A fixed origin ties the pattern to the device context rather than to the rectangle, so
    // neighbouring fills join up.
    SetBrushOrgEx(Dc(dc_), 0, 0, &old);
    RECT rc{r.left, r.top, r.right, r.bottom};
    ::FillRect(Dc(dc_), &rc, brush);
    SetBrushOrgEx(Dc(dc_), old.x, old.y, nullptr);
    DeleteObject(brush);
  }
  // Deleting a pattern brush does not delete the bitmap it was made from.
  DeleteObject(tile);
}

void GdiSurface::Rectangle(const UiRect& r, ColourValue pen, ColourValue brush) {
  // GDI leaves out the right and bottom edges, so a rectangle from 0 to 10 covers pixels 0 to 9.
  // The pen and brush stay selected until pb goes out of scope.
  PenBrush pb(Dc(dc_), pen, brush);
  ::Rectangle(Dc(dc_), r.left, r.top, r.right, r.bottom);
}

void GdiSurface::Polygon(const UiPoint* points, int count, ColourValue pen, ColourValue brush) {
  if (count < 2) return;
  POINT pts[32];
  // Points after the 32nd are dropped, and the figure then closes from the 32nd back to the first.
  if (count > 32) count = 32;
  for (int i = 0; i < count; ++i) pts[i] = POINT{points[i].x, points[i].y};
  PenBrush pb(Dc(dc_), pen, brush);
  ::Polygon(Dc(dc_), pts, count);
}

void GdiSurface::Line(int x1, int y1, int x2, int y2, ColourValue pen) {
  PenBrush pb(Dc(dc_), pen, NoColour);
  POINT old;
  // LineTo does not draw the end point itself. The current position is saved here and put back, as
  // LineTo moves it.
  MoveToEx(Dc(dc_), x1, y1, &old);
  LineTo(Dc(dc_), x2, y2);
  MoveToEx(Dc(dc_), old.x, old.y, nullptr);
}

void GdiSurface::SetPixel(int x, int y, ColourValue colour) { SetPixelV(Dc(dc_), x, y, colour); }

void GdiSurface::Text(const char* text, const UiRect& r, unsigned format, UiFont font,
                      ColourValue colour) {
  if (!text) return;
  HDC dc = Dc(dc_);
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(GetUiFont(font)));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = SetTextColor(dc, colour);
  RECT rc{r.left, r.top, r.right, r.bottom};
  DrawTextA(dc, text, -1, &rc, format);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
}

int GdiSurface::TextWidth(const char* text, UiFont font) {
  if (!text || !*text) return 0;
  HDC dc = Dc(dc_);
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(GetUiFont(font)));
  RECT rc{0, 0, 0, 0};
  // With DT_NOPREFIX an ampersand counts as a character, so the width fits Text only when its
  // format treats prefixes and tabs alike.
  DrawTextA(dc, text, -1, &rc, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
  if (oldFont) SelectObject(dc, oldFont);
  return rc.right - rc.left;
}

void GdiSurface::CopyBitmap(BitmapHandle bitmap, int sourceX, int sourceY, int width, int height,
                            int x, int y) {
  if (!bitmap) return;
  if (!source_) source_ = CreateCompatibleDC(Dc(dc_));
  HGDIOBJ old = SelectObject(Dc(source_), static_cast<HBITMAP>(bitmap));
  BitBlt(Dc(dc_), x, y, width, height, Dc(source_), sourceX, sourceY, SRCCOPY);
  // A bitmap can be selected into only one device context at a time, so it is released after each
  // copy.
  SelectObject(Dc(source_), old);
}

void GdiSurface::CopyBitmapKeyed(BitmapHandle bitmap, int sourceX, int sourceY, int width,
                                 int height, int x, int y, ColourValue key) {
  if (!bitmap || width <= 0 || height <= 0) return;
  if (!source_) source_ = CreateCompatibleDC(Dc(dc_));
  HGDIOBJ old = SelectObject(Dc(source_), static_cast<HBITMAP>(bitmap));
  // Pixels of the key colour are left out. Source and destination sizes are equal, so nothing is
  // stretched.
  GdiTransparentBlt(Dc(dc_), x, y, width, height, Dc(source_), sourceX, sourceY, width, height, key);
  SelectObject(Dc(source_), old);
}

void GdiSurface::BeginComposite(const UiRect& r) {
  // Composites do not nest: a second begin is ignored, and the first EndComposite ends the one
  // that is open.
  if (composite_ || r.right <= r.left || r.bottom <= r.top) return;
  HDC target = Dc(target_);
  HDC mem = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, r.right - r.left, r.bottom - r.top);
  if (!mem || !bitmap) {
    if (mem) DeleteDC(mem);
    if (bitmap) DeleteObject(bitmap);
    // Without the memory bitmap dc_ stays on the target, and drawing goes there directly.
    return;
  }
  compositeOld_ = SelectObject(mem, bitmap);
  // Callers keep using target coordinates: with r.left at 100, x 100 lands on column 0 of the
  // bitmap.
  SetViewportOrgEx(mem, -r.left, -r.top, nullptr);
  // Start from what the target shows, so that anything not drawn stays as it was.
  BitBlt(mem, r.left, r.top, r.right - r.left, r.bottom - r.top, target, r.left, r.top, SRCCOPY);
  composite_ = mem;
  compositeBitmap_ = bitmap;
  compositeRect_ = r;
  dc_ = mem;
}

void GdiSurface::EndComposite() {
  if (!composite_) return;
  HDC mem = Dc(composite_);
  const UiRect& r = compositeRect_;
  BitBlt(Dc(target_), r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
  // A bitmap cannot be deleted while it is selected, so the old one goes back in first.
  SelectObject(mem, compositeOld_);
  DeleteObject(static_cast<HBITMAP>(compositeBitmap_));
  // The source DC may have been created from the composite's DC, so it is dropped too and the next
  // copy makes a new one.
  if (source_) {
    DeleteDC(Dc(source_));
    source_ = nullptr;
  }
  DeleteDC(mem);
  composite_ = compositeBitmap_ = compositeOld_ = nullptr;
  dc_ = target_;
}

void GdiSurface::ExcludeClip(const UiRect& r) {
  // During a composite this clips the memory DC only. The final copy to the target is not affected
  // by it.
  ExcludeClipRect(Dc(dc_), r.left, r.top, r.right, r.bottom);
}

// Removes the whole clip region, including one the caller had set before.
void GdiSurface::ResetClip() { SelectClipRgn(Dc(dc_), nullptr); }

UiRect GdiSurface::ClipBox() {
  RECT rc{};
  GetClipBox(Dc(dc_), &rc);
  return UiRect{rc.left, rc.top, rc.right, rc.bottom};
}

void GdiSurface::YieldToEngine() { YieldToAudioEngine(); }
