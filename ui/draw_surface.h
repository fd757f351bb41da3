// The drawing surface: every painter of the toolkit draws through this small interface, so that
// the decisions of painting are plain code. On Windows a GDI surface stands behind it (a window's
// or a memory device context); tests draw into a recording surface and read back what was drawn.
#pragma once

#include <cstdint>

#include "ui/colours.h"

struct UiPoint {
  int32_t x, y;
};

// A Windows rectangle: columns left to right - 1, rows top to bottom - 1.
struct UiRect {
  int32_t left, top, right, bottom;
};

inline bool operator==(const UiRect& a, const UiRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const UiPoint& a, const UiPoint& b) { return a.x == b.x && a.y == b.y; }

// No pen or no brush: the outline or the interior is left out.
constexpr ColourValue NoColour = 0xFFFFFFFFu;

constexpr ColourValue Rgb(int r, int g, int b) {
  return static_cast<ColourValue>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr int RedOf(ColourValue c) { return static_cast<int>(c & 255); }
constexpr int GreenOf(ColourValue c) { return static_cast<int>((c >> 8) & 255); }
constexpr int BlueOf(ColourValue c) { return static_cast<int>((c >> 16) & 255); }

// The interface fonts, created once per run.
enum class UiFont : uint8_t {
  Normal,     // "arial" 15
  NoteKey,    // "arial" 15
  MenuText,   // "arial" 15
  ToolTip,    // "arial" 15
  Small,      // "arial" 13: option bar, buttons, headings
  Button,     // "arial" 14: text buttons
  Bold,       // "arial" 15 bold
  Vertical,   // "arial" 12 bold, turned by 90 degrees
  LargeBold,  // "MS Sans Serif" 16 bold
  Count
};

// Text format flags: the values of the Windows text-drawing call.
enum : unsigned {
  TextLeft = 0x0,
  TextCentre = 0x1,
  TextRight = 0x2,
  TextVCentre = 0x4,
  TextBottom = 0x8,
  TextSingleLine = 0x20,
  TextExpandTabs = 0x40,
  TextNoPrefix = 0x800,
};

using BitmapHandle = void*;  // an HBITMAP on Windows

class DrawSurface {
 public:
  virtual ~DrawSurface() = default;

  // A solid fill of the rectangle, no outline.
  virtual void FillRect(const UiRect& r, ColourValue colour) = 0;
  // An 8 x 8 hatch of fore over back (pattern 1: every other pixel; 2: diagonal lines), aligned
  // to the surface's origin, over the rectangle.
  virtual void FillHatch(const UiRect& r, ColourValue fore, ColourValue back, int pattern) = 0;
  // The Windows rectangle call: outline in pen (NoColour: none, and the interior then covers one
  // column and one row less), interior in brush (NoColour: hollow).
  virtual void Rectangle(const UiRect& r, ColourValue pen, ColourValue brush) = 0;
  // A filled polygon in the same pen and brush rules.
  virtual void Polygon(const UiPoint* points, int count, ColourValue pen, ColourValue brush) = 0;
  // A one-pixel line from (x1, y1) up to but not including (x2, y2).
  virtual void Line(int x1, int y1, int x2, int y2, ColourValue pen) = 0;
  virtual void SetPixel(int x, int y, ColourValue colour) = 0;
  // Text drawn transparently in a rectangle with the text format flags.
  virtual void Text(const char* text, const UiRect& r, unsigned format, UiFont font,
                    ColourValue colour) = 0;
  // Width in pixels of a text in a font, tabs expanded.
  virtual int TextWidth(const char* text, UiFont font) = 0;
  // A block copy of part of a bitmap.
  virtual void CopyBitmap(BitmapHandle bitmap, int sourceX, int sourceY, int width, int height,
                          int x, int y) = 0;
  // The same, leaving out the pixels of the key colour (the surface below shows through).
  virtual void CopyBitmapKeyed(BitmapHandle bitmap, int sourceX, int sourceY, int width,
                               int height, int x, int y, ColourValue key) = 0;
  // Drawing between these two calls is composed off-screen and copied into the rectangle in one
  // block; they do not nest.
  virtual void BeginComposite(const UiRect& r) = 0;
  virtual void EndComposite() = 0;
  // Takes a rectangle out of the clipping region; ResetClip gives the whole surface back.
  virtual void ExcludeClip(const UiRect& r) = 0;
  virtual void ResetClip() = 0;
  // The smallest rectangle around what may be drawn.
  virtual UiRect ClipBox() = 0;
  // True when the surface belongs to the hover tooltip's window.
  virtual bool IsToolTipWindow() { return false; }
  // Lets the audio engine finish its step before the display is busy.
  virtual void YieldToEngine() {}
};
