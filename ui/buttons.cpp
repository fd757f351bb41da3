// Buttons, glyphs, check boxes and sliders.
#include "ui/buttons.h"

#include <cstdio>

#include "ui/appearance.h"
#include "ui/drawing.h"
#include "ui/palette.h"

// Paints buttons, small vector glyphs, check boxes and sliders on a DrawSurface. The button
// painters start with DrawButtonFace, which may move the rectangle it is given to make room for a
// key badge; bitmap, glyph or text is then placed in the moved rectangle. The style and badge
// variables here are read during painting, so they must be set before a button is drawn.
// DrawSlider turns a value into a length in pixels and passes most sliders to DrawSliderBitmaps,
// drawing the short and plain ones itself.
int16_t FunctionKeyBadge = 0;
int32_t DialogButtonStyle = 0;
int16_t ShowFunctionKeys = 0;
// One row for each of the elements 4 to 7, holding the low byte of the last computed slider
// length.
uint8_t SliderPositions[4][32] = {};

namespace {

constexpr ColourValue kBlack = Rgb(0, 0, 0);
constexpr ColourValue kWhite = Rgb(255, 255, 255);
constexpr ColourValue kGrey = Rgb(128, 128, 128);

// The list's array lives until the end of the caller's statement, so its pointer is valid for the
// whole Polygon call.
void Poly(DrawSurface& s, std::initializer_list<UiPoint> pts, ColourValue pen, ColourValue brush) {
  s.Polygon(pts.begin(), static_cast<int>(pts.size()), pen, brush);
}

// An odd height has no middle line, so the tip gets two points to keep both halves equal: with h =
// 7 they lie at y + 3 and y + 4. With h = 8 one point at y + 4 is enough. The other three
// triangles do the same along their own base.
void TriangleLeft(DrawSurface& s, int x, int y, int w, int h, ColourValue pen, ColourValue brush) {
  if (h % 2) Poly(s, {{x + w, y}, {x, y + h / 2}, {x, y + h / 2 + 1}, {x + w, y + h}}, pen, brush);
  else Poly(s, {{x + w, y}, {x, y + h / 2}, {x + w, y + h}}, pen, brush);
}

void TriangleRight(DrawSurface& s, int x, int y, int w, int h, ColourValue pen, ColourValue brush) {
  if (h % 2) Poly(s, {{x, y}, {x + w, y + h / 2}, {x + w, y + h / 2 + 1}, {x, y + h}}, pen, brush);
  else Poly(s, {{x, y}, {x + w, y + h / 2}, {x, y + h}}, pen, brush);
}

void TriangleUp(DrawSurface& s, int x, int y, int w, int h, ColourValue pen, ColourValue brush) {
  if (w % 2) Poly(s, {{x, y + h}, {x + w / 2, y}, {x + w / 2 + 1, y}, {x + w, y + h}}, pen, brush);
  else Poly(s, {{x, y + h}, {x + w / 2, y}, {x + w, y + h}}, pen, brush);
}

void TriangleDown(DrawSurface& s, int x, int y, int w, int h, ColourValue pen, ColourValue brush) {
  if (w % 2) Poly(s, {{x, y}, {x + w / 2, y + h}, {x + w / 2 + 1, y + h}, {x + w, y}}, pen, brush);
  else Poly(s, {{x, y}, {x + w / 2, y + h}, {x + w, y}}, pen, brush);
}

// a is the arm length, not the full size: the bars are a + 1 thick and the outline spans 3 * a + 1
// each way, starting one pixel above y. With a = 2 that is x to x + 7 and y - 1 to y + 6.
void Plus(DrawSurface& s, int x, int y, int a, ColourValue pen, ColourValue brush) {
  Poly(s,
       {{x + a, y - 1}, {x + 2 * a + 1, y - 1}, {x + 2 * a + 1, y + a - 1}, {x + 3 * a + 1, y + a - 1},
        {x + 3 * a + 1, y + 2 * a}, {x + 2 * a + 1, y + 2 * a}, {x + 2 * a + 1, y + 3 * a},
        {x + a, y + 3 * a}, {x + a, y + 2 * a}, {x, y + 2 * a}, {x, y + a - 1}, {x + a, y + a - 1}},
       pen, brush);
}

// Builds the two-part glyphs from single ones and passes other codes straight on. The pair codes
// have no case in DrawGlyph, so a caller that may hold one has to come through here.
void CompoundGlyph(DrawSurface& s, int code, int x, int y, int w, int h, ColourValue pen,
                   ColourValue brush) {
  switch (code) {
    case 8:
      // Each half is w / 2 wide with two pixels between: w = 12 gives triangles at x and x + 8, so
      // the pair is 14 wide, more than w.
      DrawGlyph(s, 7, x, y, w / 2, h, pen, brush);
      DrawGlyph(s, 7, x + w / 2 + 2, y, w / 2, h, pen, brush);
      break;
    case 9:
      DrawGlyph(s, 6, x, y, w / 2, h, pen, brush);
      DrawGlyph(s, 6, x + w / 2 + 2, y, w / 2, h, pen, brush);
      break;
    case 11:
      // The plus has a fixed arm of 2 and so takes 7 pixels each way, whatever w and h are.
      DrawGlyph(s, 10, x, y, 2, 2, pen, brush);
      DrawGlyph(s, 1, x, y + 1, w / 2 + 2, h - 1, pen, brush);
      break;
    case 13:
      DrawGlyph(s, 16, x, y, w / 2, h, pen, brush);
      DrawGlyph(s, 17, x + w / 2 + 1, y, w / 2, h, pen, brush);
      break;
    case 14:
      DrawGlyph(s, 6, x + 2, y, w / 2, h, pen, brush);
      DrawGlyph(s, 7, x + w / 2 + 6, y, w / 2, h, pen, brush);
      break;
    case 19:
      DrawGlyph(s, 10, x, y, 2, 2, pen, brush);
      // One pixel higher and taller than asked, so that its top is level with the plus, which
      // begins at y - 1.
      DrawGlyph(s, 7, x + w / 2 + 5, y - 1, w / 2 + 1, h + 1, pen, brush);
      break;
    case 20:
      DrawGlyph(s, 7, x + 2, y, w / 2, h, pen, brush);
      DrawGlyph(s, 6, x + w / 2 + 5, y, w / 2, h, pen, brush);
      break;
    case 21:
      DrawGlyph(s, 16, x + 2, y, w / 2, h, pen, brush);
      DrawGlyph(s, 6, x + w / 2 + 5, y, w / 2, h, pen, brush);
      break;
    case 24:
      DrawGlyph(s, 1, x, y, w / 2, h, pen, brush);
      DrawGlyph(s, 1, x + w / 2 + 2, y, w / 2, h, pen, brush);
      break;
    default:
      DrawGlyph(s, code, x, y, w, h, pen, brush);
      break;
  }
}

}  // namespace

// Codes without a case draw nothing. Several shapes do not scale: 10 uses only w, while 12 and 23
// use fixed offsets and ignore both w and h.
void DrawGlyph(DrawSurface& s, int code, int x, int y, int w, int h, ColourValue pen,
               ColourValue brush) {
  switch (code) {
    case 0: DrawOctagon(s, x, y, x + w, y + h, pen, brush); break;
    case 1: s.Rectangle(UiRect{x, y, x + w, y + h}, pen, brush); break;
    case 6: TriangleLeft(s, x, y, w, h, pen, brush); break;
    case 7: TriangleRight(s, x, y, w, h, pen, brush); break;
    case 10: Plus(s, x, y, w, pen, brush); break;
    case 12:
      // Three 4 by 4 squares climb to the right in steps of 4 across and 3 up, filling 12 by 10
      // pixels.
      s.Rectangle(UiRect{x, y + 6, x + 4, y + 10}, pen, brush);
      s.Rectangle(UiRect{x + 4, y + 3, x + 8, y + 7}, pen, brush);
      s.Rectangle(UiRect{x + 8, y, x + 12, y + 4}, pen, brush);
      break;
    case 15: Poly(s, {{x, y + h}, {x, y}, {x + w, y + h}}, pen, brush); break;
    case 16: TriangleUp(s, x, y, w, h, pen, brush); break;
    case 17: TriangleDown(s, x, y, w, h, pen, brush); break;
    case 18: {
      // The centre is shared by four inner points, one pixel to each side of it, which gives the
      // thin diagonal cross its waist.
      int c = x + w / 2, m = y + h / 2;
      Poly(s,
           {{x, y}, {x + 1, y}, {c, m - 1}, {x + w - 1, y}, {x + w, y}, {c + 1, m}, {x + w, y + h},
            {x + w - 1, y + h}, {c, m + 1}, {x + 1, y + h}, {x, y + h}, {c - 1, m}},
           pen, brush);
      break;
    }
    case 22: Poly(s, {{x, y + 2}, {x + 2, y}, {x + w, y + h - 2}, {x + w - 2, y + h}}, pen, brush); break;
    case 23:
      Poly(s,
           {{x + 1, y + 8}, {x + 6, y + 3}, {x + 6, y + 7}, {x + 11, y + 7}, {x + 11, y + 3},
            {x + 13, y + 3}, {x + 13, y + 9}, {x + 6, y + 9}, {x + 6, y + 13}},
           pen, brush);
      break;
    case 25:
      DrawOctagon(s, x, y, x + w, y + h, pen, brush);
      // The cross is always white, and so is the square of code 26; pen and brush colour only the
      // octagon.
      s.Line(x + 3, y + 3, x + w - 3, y + h - 3, kWhite);
      s.Line(x + w - 4, y + 3, x + 2, y + h - 3, kWhite);
      break;
    case 26:
      DrawOctagon(s, x, y, x + w, y + h, pen, brush);
      s.FillRect(UiRect{x + 4, y + 4, x + 6, y + 6}, kWhite);
      break;
    default: break;
  }
}

// Right and bottom lie outside the frame, hence the - 1. Each side starts one pixel past a corner,
// so where lines leave out their last point, as in GDI, the four corners stay open.
void DrawFrameLines(DrawSurface& s, int left, int top, int right, int bottom, ColourValue pen) {
  s.Line(left + 1, top, right - 1, top, pen);
  s.Line(right - 1, top + 1, right - 1, bottom - 1, pen);
  s.Line(right - 2, bottom - 1, left, bottom - 1, pen);
  s.Line(left, bottom - 2, left, top, pen);
}

// r is the inner face. The border is painted around it, so a button needs at least one free pixel
// on each side, two in dialog style. On return r may have been moved sideways, and callers must
// place their content by the new values.
void DrawButtonFace(DrawSurface& s, UiRect& r, int pressed, int element, int buttonFace) {
  s.YieldToEngine();
  const int grow = DialogButtonStyle ? 1 : 0;
  // These two element numbers get a plain light grey face with a black outline instead of the
  // scheme's background.
  if (element == -1 || element == -4) {
    int out = DialogButtonStyle ? 2 : 1;
    s.Rectangle(UiRect{r.left - out, r.top - out, r.right + out, r.bottom + out}, kBlack, LightGrey);
  } else {
    FillElementArea(s, r.left - grow, r.top - grow, r.right + grow, r.bottom + grow + 1, element,
                    buttonFace, 0);
  }
  if (!DialogButtonStyle)
    DrawFrameLines(s, r.left - 1, r.top - 1, r.right + 1, r.bottom + 1,
                   element < 0 ? kBlack : TextPenColour());
  DrawButtonEdge(s, r, pressed);
  // The badge number is not cleared here, so each button painted while it is above zero shows it.
  if (ShowFunctionKeys && FunctionKeyBadge > 0) {
    char badge[16];
    // Numbers up to 10 read F1 to F10, larger ones get a small letter, as in f11.
    std::snprintf(badge, sizeof badge, FunctionKeyBadge <= 10 ? "F%d" : "f%d", FunctionKeyBadge);
    int height = r.bottom - r.top, width = r.right - r.left;
    int x = r.left + (width < 41 ? 1 : 4);
    // Hand-set offsets by button height: 14 gives 2, 16 gives 3, 17 and 18 give 4, and other
    // heights, 15 included, give 1.
    int down = height == 14 ? 2 : height == 16 ? 3 : (height == 17 || height == 18) ? 4 : 1;
    int y = r.top + down;
    if (pressed) {
      ++x;
      ++y;
    }
    s.Text(badge, UiRect{x, y, r.right, r.bottom + 4}, TextLeft | TextSingleLine | TextNoPrefix,
           UiFont::Small, GetTextColour(element));
    // Both sides move by the same amount, so the width stays and centred content shifts right past
    // the badge. Two digits need one pixel more.
    int shift = FunctionKeyBadge > 9 ? 7 : 6;
    r.left += shift;
    r.right += shift;
  }
}

void DrawBitmapButton(DrawSurface& s, int left, int top, int right, int bottom, int pressed,
                      const SchemeBitmap& bitmap, int element) {
  UiRect r{left, top, right, bottom};
  DrawButtonFace(s, r, pressed, element, element == -4 ? 0 : 1);
  // Without a bitmap the empty face is left standing.
  if (!bitmap.handle) return;
  // Centred in the rectangle as DrawButtonFace left it: a 16 pixel bitmap in a button from 0 to 40
  // goes to x = 12, or to 18 beside a one-digit badge.
  int x = r.left + (r.right - r.left - bitmap.width) / 2;
  int y = r.top + (r.bottom - r.top - bitmap.height) / 2;
  // When ButtonBitmapsPresent is set the content stays put on a press, as it does for glyphs
  // without embossing and for text.
  if (pressed && !ButtonBitmapsPresent) {
    ++x;
    ++y;
  }
  if (element == -4) DrawBitmapKeyed(s, bitmap, x, y, 0, 0, -1, -1, -4, 0);
  else DrawBitmapOverElement(s, bitmap, x, y, element);
}

void DrawIconButton(DrawSurface& s, int left, int top, int right, int bottom, int pressed,
                    int filled, int glyph, int glyphX, int glyphY, int glyphW, int glyphH,
                    ColourValue pen, ColourValue brush, int embossed, int element) {
  UiRect r{left, top, right, bottom};
  DrawButtonFace(s, r, pressed, element, 1);
  // Glyph offsets count from the face's left edge after any badge shift.
  int x = r.left + glyphX, y = r.top + glyphY;
  if (embossed || (pressed && !ButtonBitmapsPresent)) {
    ++x;
    ++y;
  }
  // An unfilled glyph is a grey outline with no brush, and the pen and brush arguments are then
  // ignored.
  ColourValue b = filled ? brush : NoColour;
  ColourValue p = kGrey;
  if (filled) {
    p = pen;
    // Only a pen equal to the general text pen gives way to the element's own button text colour;
    // any other colour was chosen by the caller and is kept.
    if (element >= 0 && pen == TextPenColour() && ButtonTextPenColour(element) != NoColour)
      p = ButtonTextPenColour(element);
  }
  // Embossing draws the glyph twice. The first pass, one pixel right and down, is the shadow, or a
  // white highlight if unfilled. The second goes back to the starting point when released, but one
  // pixel further, to + 2, when pressed, so the shadow changes sides.
  if (embossed) {
    CompoundGlyph(s, glyph, x, y, glyphW, glyphH, filled ? kGrey : kWhite, filled ? kGrey : NoColour);
    int d = pressed ? 1 : -1;
    x += d;
    y += d;
  }
  CompoundGlyph(s, glyph, x, y, glyphW, glyphH, p, b);
}

// Works out font and rectangle without drawing. The height is taken from r before any change, so
// the corrections below do not affect each other's tests. For a 20 pixel button with fontKind 0
// the top moves by (20 - 14) / 2 = 3; with the small font it moves by 1 + 1 + 3 = 5 and the bottom
// by 1.
TextButtonLayout LayOutButtonText(const UiRect& r, int pressed, int fontKind, int colourKind) {
  TextButtonLayout out{UiFont::Small, r};
  UiRect& t = out.rect;
  const int height = r.bottom - r.top;
  switch (fontKind) {
    case 0: out.font = UiFont::Normal; break;
    case 2: out.font = UiFont::Normal; t.top += 6; t.bottom += 6; break;
    case 3: out.font = UiFont::LargeBold; t.top += 4; t.bottom += 4; break;
    case 4: out.font = LargeFontsFlag ? UiFont::Normal : UiFont::Button; break;
    default: out.font = UiFont::Small; break;
  }
  // Pressed, the text moves one pixel right and down: its bottom stays.
  if (pressed && !ButtonBitmapsPresent) {
    ++t.left;
    ++t.right;
    ++t.top;
  }
  if (out.font == UiFont::Small) {
    if (height != 11) ++t.top;
    if (height > 16 || colourKind == 2) {
      ++t.top;
      ++t.bottom;
    }
  }
  if (height > 16 && fontKind != 2 && fontKind != 3) t.top += (height - 14) / 2;
  // For the small font this cancels the pixel added above, so its text starts at the button's top.
  if (height == 12) --t.top;
  return out;
}

// r is a copy: the badge shift reaches the layout below but not the caller's rectangle.
void DrawTextButtonEx(DrawSurface& s, UiRect r, int pressed, int fontKind, const char* text,
                      int colourKind, int element, unsigned format) {
  DrawButtonFace(s, r, pressed, element, 1);
  if (!text || !*text) return;
  TextButtonLayout lay = LayOutButtonText(r, pressed, fontKind, colourKind);
  ColourValue colour;
  switch (colourKind) {
    case 1: colour = GetButtonTextColour(element); break;
    case 2: colour = SystemColour(SysColourGreyText); break;
    case 3: colour = Rgb(0, 96, 0); break;
    case 4: colour = Rgb(235, 235, 64); break;
    case 5: colour = Rgb(255, 0, 0); break;
    default: {
      ColourValue bt = GetButtonTextColour(element);
      // Dark text gets a white copy one pixel right and down, drawn first so the real text lies
      // over it. One channel of 192 or more, as in (200, 0, 0), turns the highlight off.
      if (RedOf(bt) < 192 && GreenOf(bt) < 192 && BlueOf(bt) < 192) {
        UiRect shifted{lay.rect.left + 1, lay.rect.top + 1, lay.rect.right + 1, lay.rect.bottom + 1};
        s.Text(text, shifted, format, lay.font, kWhite);
      }
      colour = GetButtonShadeColour(element);
      break;
    }
  }
  s.Text(text, lay.rect, format, lay.font, colour);
}

void DrawTextButton(DrawSurface& s, UiRect r, int pressed, int fontKind, const char* text,
                    int colourKind, int element) {
  DrawTextButtonEx(s, r, pressed, fontKind, text, colourKind, element,
                   TextCentre | TextSingleLine | TextNoPrefix);
}

// The mark is centred in a 14 by 14 cell: a 10 pixel mark starts at offset 2. State 0 uses image
// 111, other values image 110.
void DrawCheckBox(DrawSurface& s, int x, int y, int state, int element) {
  const SchemeBitmap& mark = ImageOf(state ? 110 : 111);
  int w = mark.handle ? mark.width : CheckWidth, h = mark.handle ? mark.height : CheckHeight;
  int cx = x + (14 - w) / 2, cy = y + (14 - h) / 2;
  // -1 erases the place of the mark, two pixels larger to the right and below. It works without an
  // image too, using the default size.
  if (state == -1) {
    FillElementRect(s, cx, cy, cx + w + 2, cy + h + 2, element);
    return;
  }
  if (!mark.handle) return;
  if (mark.hasKey) DrawBitmapAt(s, mark, cx, cy, element);
  else s.CopyBitmap(mark.handle, 0, 0, w, h, cx, cy);
}

// ---- Sliders ---------------------------------------------------------------------------------

int SliderLitLength(int value, int minimum, int maximum, int length) {
  // Equal limits count as full, which also avoids dividing by zero. A range starting at 1 is
  // scaled from 0, so its lowest value still lights something: 1 of 16 over 128 pixels gives 8,
  // where the general formula would give 0. The result is capped at length but can be negative for
  // a value below the minimum; DrawSlider deals with that.
  int p;
  if (minimum == maximum) p = length;
  else if (minimum == 1) p = maximum ? value * length / maximum : length;
  else p = length * (value - minimum) / (maximum - minimum);
  if (p >= length) p = length;
  return p;
}

void DrawSliderHatch(DrawSurface& s, int useBrush, int x, int y, int width, int height,
                     int element, const HatchBrush& brush, int vertical) {
  if (width <= 0 || height <= 0) return;
  UiRect r{x, y, x + width, y + height};
  // The fill is pulled in across the slider to spare the bevel and widened by one pixel along it.
  // Horizontally, x = 10, y = 0, 20 by 12 becomes 9 to 30 by 2 to 11.
  if (vertical) {
    r.left += 2;
    r.right -= 1;
    r.bottom += 1;
  } else {
    r.left -= 1;
    r.top += 2;
    r.bottom -= 1;
  }
  // The hatch stops one pixel short of the plain fill on the right and at the bottom.
  if (!useBrush) FillElementRect(s, r.left, r.top, r.right, r.bottom, element);
  else s.FillHatch(UiRect{r.left, r.top, r.right - 1, r.bottom - 1}, brush.fore, brush.back, brush.pattern);
}

namespace {

// A stretch of a slider image along the slider.
void CopyStretch(DrawSurface& s, const SchemeBitmap& image, const UiRect& g, int G, int u, int n,
                 int across, int thickness, int element, int vertical, int extraHeight = 0) {
  if (!image.handle || n <= 0) return;
  s.YieldToEngine();
  int sx, sy, w, h, x, y;
  if (vertical) {
    // u counts from the low end, which is at the bottom of a vertical image, so rows are turned
    // round: with G = 140, u = 0 and n = 35 the copy starts at row 105.
    sx = across; sy = G - u - n; w = thickness; h = n + extraHeight;
    x = g.left + (g.right - g.left - image.width) / 2 + across; y = g.top + G - u - n;
  } else {
    sx = u; sy = across; w = n; h = thickness;
    x = g.left + u; y = g.top + (g.bottom - g.top - image.height) / 2 + across;
  }
  if (image.hasKey) DrawBitmapKeyed(s, image, x, y, sx, sy, w, h, element, 0);
  else s.CopyBitmap(image.handle, sx, sy, w, h, x, y);
  s.YieldToEngine();
}

}  // namespace

// p is the lit length, c the centre of a bipolar slider or 0 for a one-sided one, and hidden the
// value of p at which the button disappears. The pieces are laid along the slider from the low
// end, with position p + 3 as the button's start. Unlit pieces come before lit ones and the button
// follows, so small overlaps end up covered.
int DrawSliderBitmaps(DrawSurface& s, const UiRect& groove, int p, int element, int hidden,
                      int c, const HatchBrush& brush, int vertical, int bitmapMode) {
  const bool bipolar = c != 0;
  const SchemeBitmap& offImage = ControlBitmaps[vertical ? CbSliderOffVertical : CbSliderOffStretched];
  const SchemeBitmap& onImage = ControlBitmaps[vertical ? CbSliderOnVertical : CbSliderOnStretched];
  const SchemeBitmap& buttonImage = ControlBitmaps[CbSliderButton];
  const int L = groove.left, T = groove.top;
  bool lit, button;
  if (bitmapMode) {
    lit = ControlBitmaps[CbSliderOn].handle != nullptr;
    button = buttonImage.handle != nullptr;
    // The user's choice counts only if both images exist; otherwise the one that is there is used.
    // With the button switched off the bar is forced on, so the value stays visible.
    if (lit && button) {
      button = UseSliderButton != 0;
      lit = button ? UseSliderBar != 0 : true;
    }
  } else {
    lit = UseSliderBar != 0;
    button = UseSliderButton != 0;
  }
  // bw runs along the slider and bh across it, for both directions.
  const int bw = SliderButtonWidth, bh = SliderButtonHeight;
  int thicknessOfRect = vertical ? groove.right - groove.left : groove.bottom - groove.top;
  int G, K;
  if (!bitmapMode) {
    UiRect longer = groove;
    if (vertical) longer.top -= bw - 1;
    else longer.right += bw;
    DrawBevel(s, longer, 2, 1, 1, 0, element);
    // 132 is the groove DrawSlider makes for a length of 128, two pixels added at each end; the
    // button's width is added so that it fits at the top value.
    G = 132 + bw;
    K = thicknessOfRect;
  } else {
    G = vertical ? offImage.height : offImage.width;
    K = vertical ? offImage.width : offImage.height;
  }
  const int o = (thicknessOfRect - K) / 2;
  int w = button ? bw : 0;
  int extra = 0;
  const bool atHidden = p == hidden;
  // At the hidden value the slider shows neither bar nor button. extra lengthens the first unlit
  // piece over the place where the button stood.
  if (atHidden && button) {
    button = false;
    lit = false;
    w = 0;
    extra = bw;
  }
  // A drawn piece out of bitmap mode: along from u for n pixels.
  auto hatch = [&](int useBrush, int u, int n) {
    // Mirrored for a vertical slider, so callers of this helper can count from the low end in both
    // directions.
    if (vertical) DrawSliderHatch(s, useBrush, L + o, T + G - u - n, K, n, element, brush, 1);
    else DrawSliderHatch(s, useBrush, L + u, T + o, n, K, element, brush, 0);
  };
  // 3. The first unlit piece.
  int E = -1;
  // E is where the first unlit piece ends. With c = 64, a button 10 wide and the bar on, p = 30
  // gives 33, and p = 90 gives 64 + 5 + 3 = 72, where the lit piece begins. A lit one-sided slider
  // has no such piece and keeps -1.
  if (!lit) E = p + 3;
  else if (bipolar) E = p < c ? p + 3 : c + w / 2 + 3;
  if (E >= 0) E += extra;
  if (E > 0) {
    if (bitmapMode) CopyStretch(s, offImage, groove, G, 0, E, 0, K, element, vertical);
    else hatch(0, 3, E - 3);
  }
  // 4. The groove image's edges beside a thinner button.
  if (bitmapMode && button && bh < K) {
    // Rounded up so no gap is left: K = 20 and bh = 13 give strips 0 to 4 and 16 to 20, while the
    // button covers 3 to 16.
    int edge = (K - bh + 1) / 2;
    CopyStretch(s, offImage, groove, G, p + 3, w, 0, edge, element, vertical);
    CopyStretch(s, offImage, groove, G, p + 3, w, K - edge, edge, element, vertical);
  }
  // 5. The second unlit piece.
  int F, n;
  // Below the centre the rest starts at half the length, since the lit piece ends there; otherwise
  // it starts right after the button.
  if (bipolar && lit && p < c) F = n = G / 2;
  else {
    F = p + 3 + w;
    n = G - F;
  }
  if (bitmapMode) {
    if (n > 0) CopyStretch(s, offImage, groove, G, F, n, 0, K, element, vertical);
  } else if (vertical) {
    DrawSliderHatch(s, 0, L + o, T + 2, K, n - 2, element, brush, 1);
  } else {
    DrawSliderHatch(s, 0, L + F, T + o, n - 3, K, element, brush, 0);
  }
  // 6. The lit piece.
  if (lit) {
    // For the same bipolar example, p = 30 lights 43 to 72, from the button to the centre, and p =
    // 90 lights 72 to 93, from the centre to the button. At p = c nothing is lit.
    int from, to;
    if (!bipolar) {
      from = bitmapMode ? 0 : 3;
      to = p + 3;
    } else if (p < c) {
      from = p + 3 + w;
      to = c + 3 + w / 2;
    } else {
      from = c + w / 2 + 3;
      to = p + 3;
    }
    if (to - from > 0) {
      if (bitmapMode) {
        int k = vertical ? onImage.width : onImage.height;
        CopyStretch(s, onImage, groove, G, from, to - from, 0, k, element, vertical, vertical ? 1 : 0);
      } else {
        hatch(1, from, to - from);
      }
    }
  }
  // 7. The centre mark of a bipolar slider without a button.
  if (bipolar && !button && (p == c || atHidden)) {
    // Half of 132 + bw, the middle of the drawn groove. A button suppressed at the hidden value
    // also counts as absent here.
    int u = 66 + bw / 2;
    if (vertical) s.Line(L + o, T + u, L + o - 2, T + u, TextPenColour());
    else s.Line(L + u, T + o, L + u, T + o + 2, TextPenColour());
  }
  // 8. The button.
  if (button) {
    int oo = (K - bh) / 2 + o;
    if (buttonImage.handle) {
      // A vertical slider without its own button image falls back to the horizontal one.
      const SchemeBitmap& image =
          vertical && ControlBitmaps[CbSliderButtonVertical].handle ? ControlBitmaps[CbSliderButtonVertical]
                                                                    : buttonImage;
      // Measured from the top for a length of 128: p = 0 puts the button at T + 131 and p = 128 at
      // T + 3.
      if (vertical) DrawBitmapAt(s, image, L + oo, T + 131 - p, element);
      else DrawBitmapAt(s, image, L + p + 3, T + oo, element);
    } else {
      // The horizontal rectangle starts at p + 2, but fill and edge add 1, so the button sits at p
      // + 3 like its image.
      UiRect b = vertical ? UiRect{L + oo, T + G - p - 3 - bw, L + oo + bh, T + G - p - 3}
                          : UiRect{L + p + 2, T + oo, L + p + 2 + bw, T + oo + bh};
      FillElementRect(s, b.left + 1, b.top, b.right + 1, b.bottom + 1, element);
      DrawBevelEdge(s, UiRect{b.left + 1, b.top, b.right + 1, b.bottom}, 1, 2, -1);
    }
  }
  // 9. A button thicker than the groove leaves bands beside the groove: they take the element's
  // background along the slider, except under the button.
  if ((button || atHidden) && bh > K) {
    // Negative here, since the button is thicker. With K = 12, bh = 20 and o = 0 it is -4, and the
    // horizontal bands run from T - 5 to T + 1 and from T + 12 to T + 17. At the hidden value they
    // are filled in one go, which wipes a button drawn earlier.
    const int oo = (K - bh) / 2 + o;
    if (!vertical) {
      const int bands[2][2] = {{T + oo - 1, T + o + 1}, {T + o + K, T + oo + bh + 1}};
      for (const auto& band : bands) {
        if (atHidden) {
          FillElementRect(s, L, band[0], L + bw + 137, band[1], element);
          continue;
        }
        if (p + 3 > 0) FillElementRect(s, L, band[0], L + p + 3, band[1], element);
        FillElementRect(s, L + p + 3 + bw, band[0], L + bw + 137, band[1], element);
      }
    } else {
      const int bands[2][2] = {{L + oo - 1, L + o}, {L + o + K, L + oo + bh}};
      for (const auto& band : bands) {
        if (atHidden) {
          FillElementRect(s, band[0], T, band[1], T + G - bw + 1, element);
          continue;
        }
        FillElementRect(s, band[0], T + G - p - 4, band[1], T + G, element);
        FillElementRect(s, band[0], T, band[1], T + G - p - 2 - bw, element);
      }
    }
  }
  return 1;
}

void DrawSlider(DrawSurface& s, int value, int x, int y, int colourChoice, int minimum, int maximum,
                int length, int element, int index, int hidden, int vertical) {
  int p = SliderLitLength(value, minimum, maximum, length);
  // Stored before the limit to 0 below, so a length of -3 is kept as 253. Indexes wrap at 32: 33
  // shares the slot of 1.
  if (element >= 4 && element <= 7 && index >= 0) SliderPositions[element - 4][index & 31] = static_cast<uint8_t>(p & 255);
  if (p < 0) p = 0;
  const bool bipolar = minimum < 0;
  // The centre is half the length whatever the range. For -64 to 63 over 128 pixels, value 0 gives
  // 128 * 64 / 127 = 64, which matches.
  const int c = bipolar ? length / 2 : 0;
  UiRect groove = vertical ? UiRect{x - 4, y - 2, x + 8, y + length + 2}
                           : UiRect{x - 2, y - 4, x + length + 2, y + 8};
  const bool bitmapMode = ControlBitmaps[CbSliderOff].handle &&
                          (ControlBitmaps[CbSliderOn].handle || ControlBitmaps[CbSliderButton].handle) &&
                          length != 64 && hidden != -2;
  HatchBrush brush{0, 0, 1};
  if (!bitmapMode) {
    // A full slider that is drawn rather than copied stops one pixel early.
    if (p == length) p = length - 1;
    if (length == 64) {
      // Short sliders take the colours of element 4, whatever element was passed.
      brush = HatchBrush{GetShadowColour(4), GetBackgroundColour(4), 1};
    } else {
      brush.pattern = vertical ? 2 : 1;
      // Fixed colours step in only when neither the element nor the default element sets a shadow
      // colour. Elements without a case below keep what GetShadowColour returned.
      bool noShadow = element < 0 || (ColourElements[element].shcolor == UseDefaultColour &&
                                      ColourElements[DefaultElement].shcolor == UseDefaultColour);
      ColourValue first = GetShadowColour(element);
      if (noShadow) {
        switch (element) {
          case 4: case 5: case 9: first = Rgb(96, 96, 192); break;
          case 6: case 7: first = Rgb(0, 162, 0); break;
          case 8: case 14: first = colourChoice ? Rgb(96, 96, 192) : Rgb(0, 162, 0); break;
          default: break;
        }
      }
      brush.fore = first;
      brush.back = GetBackgroundColour(element);
    }
  }
  // Reached without images as well; the last argument then selects the hatched drawing.
  if (length != 64 && hidden != -2) {
    DrawSliderBitmaps(s, groove, p, element, hidden, c, brush, vertical, bitmapMode ? 1 : 0);
    return;
  }
  // The plain drawn form.
  if (length == 64) {
    groove.top += 2;
    groove.bottom += 2;
  }
  DrawBevel(s, groove, 2, 1, 1, 0, element);
  UiRect inside = groove;
  inside.top += 2;
  inside.bottom -= 1;
  // Ranges count from the low end when vertical and are absolute x positions when horizontal,
  // which is why base differs. With y = 100 and length 128, a vertical range of 0 to 32 covers 196
  // to 228.
  auto lightRect = [&](int from, int to, ColourValue fore, ColourValue back, bool hatched) {
    UiRect r = vertical ? UiRect{inside.left, y + length - to, inside.right, y + length - from}
                        : UiRect{from, inside.top, to, inside.bottom};
    // The drawn area loses a pixel on the right and at the bottom, so a range one pixel long shows
    // nothing.
    if (r.right - 1 <= r.left || r.bottom - 1 <= r.top) return;
    UiRect drawn{r.left, r.top, r.right - 1, r.bottom - 1};
    if (hatched) s.FillHatch(drawn, fore, back, brush.pattern);
    else s.FillRect(drawn, fore);
  };
  const int base = vertical ? 0 : x;
  ColourValue background = ElementBrushColour(element, ElementBrush::Background);
  if (bipolar) {
    // Background first over the full length, then the lit part between centre and value, and the
    // grey centre mark last so that neither covers it.
    lightRect(base, base + length, background, 0, false);
    if (p < c) lightRect(base + p, base + c, brush.fore, brush.back, true);
    else lightRect(base + c + 1, base + p + 1, brush.fore, brush.back, true);
    lightRect(base + c - 1, base + c + 2, SystemColour(SysColourGreyText), 0, false);
  } else {
    lightRect(base + p, base + length, background, 0, false);
    lightRect(base, base + p, brush.fore, brush.back, true);
  }
}
