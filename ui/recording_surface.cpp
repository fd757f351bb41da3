// The recording drawing surface.
#include "ui/recording_surface.h"

#include <cstring>

#include "ui/scheme_bitmaps.h"

// A width or height of zero or less gives an empty canvas. The bounds tests in Plot and PixelAt
// then turn down every coordinate, so nothing indexes into it.
RecordingSurface::RecordingSurface(int w, int h, ColourValue fill)
    : width(w), height(h), canvas(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0), fill) {}

// All drawing reaches the canvas through here, so bounds and excluded areas are enforced in one
// place. Pixels outside are dropped silently.
void RecordingSurface::Plot(int x, int y, ColourValue c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  for (const UiRect& r : excluded)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return;
  // Rows lie one after another: with a width of 10, the pixel (3, 2) is at index 23.
  canvas[static_cast<size_t>(y) * width + x] = c;
}

// Excluded areas do not hide pixels from reading; only coordinates off the canvas answer NoColour.
ColourValue RecordingSurface::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return NoColour;
  return canvas[static_cast<size_t>(y) * width + x];
}

// Returns copies in the order the calls were made.
std::vector<DrawOp> RecordingSurface::OpsOf(DrawOp::Kind kind) const {
  std::vector<DrawOp> out;
  for (const DrawOp& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

// The operation is recorded with its full rectangle, while the canvas changes only where Plot
// allows. The two can differ under clipping.
void RecordingSurface::FillRect(const UiRect& r, ColourValue colour) {
  DrawOp op(DrawOp::Fill);
  op.rect = r;
  op.brush = colour;
  ops.push_back(op);
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) Plot(x, y, colour);
}

// Recorded only: PixelAt goes on answering what was there before. Rectangle, Polygon and Text work
// the same way.
void RecordingSurface::FillHatch(const UiRect& r, ColourValue fore, ColourValue back, int pattern) {
  DrawOp op(DrawOp::Hatch);
  op.rect = r;
  op.brush = fore;
  op.back = back;
  op.pattern = pattern;
  ops.push_back(op);
}

void RecordingSurface::Rectangle(const UiRect& r, ColourValue pen, ColourValue brush) {
  DrawOp op(DrawOp::Rect);
  op.rect = r;
  op.pen = pen;
  op.brush = brush;
  ops.push_back(op);
}

void RecordingSurface::Polygon(const UiPoint* points, int count, ColourValue pen, ColourValue brush) {
  DrawOp op(DrawOp::Poly);
  // The points are copied, so the caller's array need not outlive the call. A negative count is
  // taken as 0.
  op.points.assign(points, points + (count > 0 ? count : 0));
  op.pen = pen;
  op.brush = brush;
  ops.push_back(op);
}

void RecordingSurface::Line(int x1, int y1, int x2, int y2, ColourValue pen) {
  DrawOp op(DrawOp::LineOp);
  op.points = {{x1, y1}, {x2, y2}};
  op.pen = pen;
  ops.push_back(op);
  if (x1 == x2) {
    // The end point is left out, as GDI lines do: 2 to 5 plots 2, 3 and 4, and 5 to 2 plots 5, 4
    // and 3. Equal ends plot nothing, and slanted lines are recorded without touching the canvas.
    for (int y = y1; y != y2; y += y2 > y1 ? 1 : -1) Plot(x1, y, pen);
  } else if (y1 == y2) {
    for (int x = x1; x != x2; x += x2 > x1 ? 1 : -1) Plot(x, y1, pen);
  }
}

void RecordingSurface::SetPixel(int x, int y, ColourValue colour) {
  DrawOp op(DrawOp::Pixel);
  op.points = {{x, y}};
  op.pen = colour;
  ops.push_back(op);
  Plot(x, y, colour);
}

void RecordingSurface::Text(const char* text, const UiRect& r, unsigned format, UiFont font,
                            ColourValue colour) {
  DrawOp op(DrawOp::TextOp);
  op.rect = r;
  op.text = text ? text : "";
  op.format = format;
  op.font = font;
  op.pen = colour;
  ops.push_back(op);
}

int RecordingSurface::TextWidth(const char* text, UiFont) {
  // Every byte counts as characterWidth whatever the font, so measured layouts do not depend on
  // installed fonts.
  return text ? static_cast<int>(std::strlen(text)) * characterWidth : 0;
}

void RecordingSurface::CopyBitmap(BitmapHandle bitmap, int sourceX, int sourceY, int w, int h,
                                  int x, int y) {
  DrawOp op(DrawOp::Copy);
  op.rect = {x, y, x + w, y + h};
  op.bitmap = bitmap;
  op.sourceX = sourceX;
  op.sourceY = sourceY;
  ops.push_back(op);
  Image image;
  // The copy is already recorded by now, so an unreadable bitmap still shows among the operations.
  if (!ReadDeviceBitmap(bitmap, &image)) return;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int sx = sourceX + i, sy = sourceY + j;
      // Source positions outside the image leave the canvas as it was.
      if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height)
        Plot(x + i, y + j, image.At(sx, sy));
    }
}

void RecordingSurface::CopyBitmapKeyed(BitmapHandle bitmap, int sourceX, int sourceY, int w,
                                       int h, int x, int y, ColourValue key) {
  DrawOp op(DrawOp::CopyKeyed);
  op.rect = {x, y, x + w, y + h};
  op.bitmap = bitmap;
  op.sourceX = sourceX;
  op.sourceY = sourceY;
  // The transparent colour is kept in back, as a copy has no background of its own. Pixels equal
  // to it are skipped below.
  op.back = key;
  ops.push_back(op);
  Image image;
  if (!ReadDeviceBitmap(bitmap, &image)) return;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int sx = sourceX + i, sy = sourceY + j;
      if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height && image.At(sx, sy) != key)
        Plot(x + i, y + j, image.At(sx, sy));
    }
}

// Composites are only marked in the list; drawing between Begin and End goes straight to the
// canvas.
void RecordingSurface::BeginComposite(const UiRect& r) {
  DrawOp op(DrawOp::Begin);
  op.rect = r;
  ops.push_back(op);
}

void RecordingSurface::EndComposite() { ops.push_back(DrawOp(DrawOp::End)); }

void RecordingSurface::ExcludeClip(const UiRect& r) {
  DrawOp op(DrawOp::Exclude);
  op.rect = r;
  ops.push_back(op);
  // Exclusions add up and affect only later drawing, until ResetClip drops them all at once.
  excluded.push_back(r);
}

void RecordingSurface::ResetClip() {
  ops.push_back(DrawOp(DrawOp::Reset));
  excluded.clear();
}

// Answers the whole surface even while areas are excluded, and records no operation.
UiRect RecordingSurface::ClipBox() { return UiRect{0, 0, width, height}; }
