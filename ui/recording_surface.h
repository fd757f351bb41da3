// A drawing surface that records what is drawn on it, for tests of painters: each call becomes
// one entry, and solid fills, pixels and plain bitmap copies also land in a pixel canvas.
#pragma once

#include <string>
#include <vector>

#include "ui/draw_surface.h"

struct DrawOp {
  enum Kind {
    Fill, Hatch, Rect, Poly, LineOp, Pixel, TextOp, Copy, CopyKeyed, Begin, End, Exclude, Reset
  };
  Kind kind;
  explicit DrawOp(Kind k = Fill) : kind(k) {}
  UiRect rect{};                 // fills, rectangles, texts, composites, clips; copies: target
  ColourValue pen = NoColour;    // line and outline colours; text colour
  ColourValue brush = NoColour;  // fill colours; hatch fore
  ColourValue back = NoColour;   // hatch back
  int pattern = 0;
  std::vector<UiPoint> points;   // polygons; lines (two points); pixels (one)
  std::string text;
  unsigned format = 0;
  UiFont font = UiFont::Normal;
  BitmapHandle bitmap = nullptr;
  int sourceX = 0, sourceY = 0;  // copies
};

class RecordingSurface : public DrawSurface {
 public:
  // A canvas of width x height filled with fill; 0 x 0 keeps no pixels.
  explicit RecordingSurface(int width = 0, int height = 0, ColourValue fill = 0);

  void FillRect(const UiRect& r, ColourValue colour) override;
  void FillHatch(const UiRect& r, ColourValue fore, ColourValue back, int pattern) override;
  void Rectangle(const UiRect& r, ColourValue pen, ColourValue brush) override;
  void Polygon(const UiPoint* points, int count, ColourValue pen, ColourValue brush) override;
  void Line(int x1, int y1, int x2, int y2, ColourValue pen) override;
  void SetPixel(int x, int y, ColourValue colour) override;
  void Text(const char* text, const UiRect& r, unsigned format, UiFont font,
            ColourValue colour) override;
  int TextWidth(const char* text, UiFont font) override;
  void CopyBitmap(BitmapHandle bitmap, int sourceX, int sourceY, int width, int height, int x,
                  int y) override;
  void CopyBitmapKeyed(BitmapHandle bitmap, int sourceX, int sourceY, int width, int height, int x,
                       int y, ColourValue key) override;
  void BeginComposite(const UiRect& r) override;
  void EndComposite() override;
  void ExcludeClip(const UiRect& r) override;
  void ResetClip() override;
  UiRect ClipBox() override;
  bool IsToolTipWindow() override { return toolTip; }

  // The canvas pixel, NoColour outside it.
  ColourValue PixelAt(int x, int y) const;
  // The entries of one kind, in order.
  std::vector<DrawOp> OpsOf(DrawOp::Kind kind) const;

  std::vector<DrawOp> ops;
  bool toolTip = false;
  int width, height;
  std::vector<ColourValue> canvas;
  std::vector<UiRect> excluded;
  // Text widths: this many pixels a character.
  int characterWidth = 6;

 private:
  void Plot(int x, int y, ColourValue c);
};
