// Colours of the per-element drawing objects.
#include "ui/palette.h"

#include <cstddef>

namespace {

// Reads the field by its byte offset, so each brush kind shares one fallback rule:
// UseDefaultColour in the record yields the common colour. The index e is not checked here;
// ElementBrushColour brings it into range before it calls.
ColourValue Own(int e, size_t field, ColourValue common) {
  int32_t v = ElementField(ColourElements[e], field);
  return v != UseDefaultColour ? static_cast<ColourValue>(v) : common;
}

// Holds a channel within 0 to 255, so 294 becomes 255 and -10 becomes 0.
int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

// The weight n belongs to a, and b counts once. With n = 4, a channel of 200 in a and 100 in b
// gives (100 + 800) / 5 = 180. The division cuts off the fraction, and n must not be -1.
ColourValue BlendColours(ColourValue a, ColourValue b, int n) {
  int d = n + 1;
  return Rgb((RedOf(b) + n * RedOf(a)) / d, (GreenOf(b) + n * GreenOf(a)) / d,
             (BlueOf(b) + n * BlueOf(a)) / d);
}

ColourValue ElementBrushColour(int element, ElementBrush brush) {
  // Must come before any access to ColourElements, since Own and the tests on element 3 index with
  // e or compare it.
  int e = element >= 0 && element < ColourElementCount ? element : DefaultElement;
  const int32_t unset = UseDefaultColour;
  switch (brush) {
    case ElementBrush::Background:
      return Own(e, offsetof(ColourElement, wcolor), GetBackgroundColour(DefaultElement));
    case ElementBrush::Grid:
      // Tested before Own because element 3 falls back to white instead of the common grid colour.
      // A gcolor set in its record still wins.
      if (e == 3 && ColourElements[3].gcolor == unset) return Rgb(255, 255, 255);
      return Own(e, offsetof(ColourElement, gcolor), GetGridColour(DefaultElement));
    case ElementBrush::Edit:
      return Own(e, offsetof(ColourElement, ecolor), GetEditColour(DefaultElement));
    case ElementBrush::Button: {
      ColourValue common = GetButtonBackgroundColour(DefaultElement);
      // The common button colour can itself be unset. Turning that marker into NoColour keeps
      // UseDefaultColour from being handed on as if it were a colour.
      return Own(e, offsetof(ColourElement, bbcolor), common == UseDefaultColour ? NoColour : common);
    }
    case ElementBrush::Selection:
      return Own(e, offsetof(ColourElement, scolor), GetSelectionColour(DefaultElement));
    case ElementBrush::Shadow:
      if (e == 3 && ColourElements[3].shcolor == unset) return Rgb(0, 0, 0);
      return Own(e, offsetof(ColourElement, shcolor), GetShadowColour(DefaultElement));
    case ElementBrush::Highlight:
      return GetHighlightColour(e);
    case ElementBrush::Blend:
      // Fixed for element 3 even when its record sets its own grid and shadow colours.
      if (e == 3) return Rgb(208, 208, 208);
      // Recursion ends here, as Grid and Shadow do not call back into this function. Grid is the
      // argument with weight 4: a grid channel of 200 over a shadow channel of 100 gives 180.
      return BlendColours(ElementBrushColour(e, ElementBrush::Grid),
                          ElementBrushColour(e, ElementBrush::Shadow), 4);
    case ElementBrush::InactiveGrid: {
      ColourValue c = GetInactiveGridColour(e);
      return c != UseDefaultColour ? c : ElementBrushColour(e, ElementBrush::Blend);
    }
  }
  return 0;
}

ColourValue TextPenColour() { return GetTextColour(DefaultElement); }

ColourValue ButtonTextPenColour(int element) {
  ColourValue c = GetButtonTextColour(element);
  return c == GetTextColour(element) ? NoColour : c;
}

ColourValue GetButtonShadeColour(int element) {
  // Without a button background there is nothing to mix the text colour into, so the shadow colour
  // serves. Otherwise the background weighs two to one: a channel of 240 with text at 0 gives 160.
  if (GetButtonBackgroundColour(element) == UseDefaultColour) return GetShadowColour(element);
  return BlendColours(GetButtonBackgroundColour(element), GetButtonTextColour(element), 2);
}

ColourValue TrackShadeColour(int level, bool ownColour, ColourValue colour) {
  if (ownColour) {
    // Level 64 leaves the colour as it is, lower levels lighten it and higher ones darken it. At
    // level 0 a channel of 230 becomes 294, which Clamp255 holds at 255.
    int add = 64 - level;
    return Rgb(Clamp255(RedOf(colour) + add), Clamp255(GreenOf(colour) + add),
               Clamp255(BlueOf(colour) + add));
  }
  // Levels up to 176 darken steadily: 0 gives (176, 176, 255) and 100 gives (76, 76, 155). The
  // mask wraps instead of clamping, unlike the branch above.
  return Rgb((176 - level) & 255, (176 - level) & 255, (255 - level) & 255);
}

ColourValue LevelRedColour(int level) {
  // Reads the low byte as a signed number. Level 0 gives the pale (255, 128, 128) and level 127
  // the nearly full red (255, 1, 1).
  int v = 128 - static_cast<int8_t>(level & 255);
  return Rgb(255, v & 255, v & 255);
}

bool SharedObjectIsPen(SharedObject object) {
  // Lists the brushes, so any other value counts as a pen. A new brush has to be added here as
  // well as in SharedObjectColour.
  return object != SharedObject::KeyboardGreyBrush && object != SharedObject::BarGridBlendBrush;
}

ColourValue SharedObjectColour(SharedObject object) {
  switch (object) {
    case SharedObject::KeyboardShadowPen: return ElementBrushColour(3, ElementBrush::Shadow);
    case SharedObject::KeyboardGridPen: return ElementBrushColour(3, ElementBrush::Grid);
    case SharedObject::KeyboardGreyBrush:
    case SharedObject::KeyboardGreyPen: return Rgb(128, 128, 128);
    case SharedObject::BarGridBlendBrush:
    case SharedObject::BarGridBlendPen:
      return BlendColours(ElementBrushColour(12, ElementBrush::Shadow),
                          ElementBrushColour(12, ElementBrush::Grid), 1);
    case SharedObject::BarGridShadowPen: return GetShadowColour(12);
    case SharedObject::Count: break;
  }
  return 0;
}

// Lists the pens, the reverse of SharedObjectIsPen: a new pen that is not added here is reported
// as a brush.
bool StatusObjectIsPen(StatusObject object) {
  switch (object) {
    case StatusObject::LightRedPen:
    case StatusObject::LightGreyPen:
    case StatusObject::GreyPen:
    case StatusObject::BlackPen:
    case StatusObject::GreenPen: return true;
    default: return false;
  }
}

ColourValue StatusObjectColour(StatusObject object, int bitsPerPixel) {
  // At 8 bits or fewer RedBrush, StrongRedBrush and LightRedPen all become the same (255, 0, 0),
  // so they differ only on deeper displays.
  const bool rich = bitsPerPixel > 8;
  switch (object) {
    case StatusObject::YellowBrush: return rich ? Rgb(235, 235, 64) : Rgb(255, 255, 0);
    case StatusObject::GreenBrush: return rich ? Rgb(0, 172, 0) : Rgb(0, 96, 0);
    case StatusObject::RedBrush: return rich ? Rgb(255, 64, 64) : Rgb(255, 0, 0);
    case StatusObject::BlueBrush: return rich ? Rgb(112, 112, 192) : Rgb(0, 0, 255);
    case StatusObject::LightRedPen: return rich ? Rgb(255, 128, 128) : Rgb(255, 0, 0);
    case StatusObject::StrongRedBrush: return rich ? Rgb(255, 32, 32) : Rgb(255, 0, 0);
    case StatusObject::MagentaBrush: return rich ? Rgb(192, 120, 192) : Rgb(255, 0, 255);
    case StatusObject::LightGreyBrush: return Rgb(192, 192, 192);
    case StatusObject::WhiteBrush: return Rgb(255, 255, 255);
    case StatusObject::GreyBrush: return Rgb(128, 128, 128);
    case StatusObject::GreyTextBrush: return SystemColour(SysColourGreyText);
    case StatusObject::WindowBrush: return SystemColour(SysColourWindow);
    case StatusObject::SoftBlueBrush: return Rgb(112, 112, 191);
    case StatusObject::SecondRedBrush: return Rgb(255, 64, 64);
    case StatusObject::LightGreyPen: return Rgb(192, 192, 192);
    case StatusObject::GreyPen: return Rgb(128, 128, 128);
    case StatusObject::BlackPen: return Rgb(0, 0, 0);
    case StatusObject::GreenPen: return Rgb(0, 192, 0);
    case StatusObject::Count: break;
  }
  return 0;
}
