// Colours of the per-element drawing objects.
#include "ui/palette.h"

#include <cstddef>

namespace {

ColourValue Own(int e, size_t field, ColourValue common) {
  int32_t v = ElementField(ColourElements[e], field);
  return v != UseDefaultColour ? static_cast<ColourValue>(v) : common;
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

ColourValue BlendColours(ColourValue a, ColourValue b, int n) {
  int d = n + 1;
  return Rgb((RedOf(b) + n * RedOf(a)) / d, (GreenOf(b) + n * GreenOf(a)) / d,
             (BlueOf(b) + n * BlueOf(a)) / d);
}

ColourValue ElementBrushColour(int element, ElementBrush brush) {
  int e = element >= 0 && element < ColourElementCount ? element : DefaultElement;
  const int32_t unset = UseDefaultColour;
  switch (brush) {
    case ElementBrush::Background:
      return Own(e, offsetof(ColourElement, wcolor), GetBackgroundColour(DefaultElement));
    case ElementBrush::Grid:
      if (e == 3 && ColourElements[3].gcolor == unset) return Rgb(255, 255, 255);
      return Own(e, offsetof(ColourElement, gcolor), GetGridColour(DefaultElement));
    case ElementBrush::Edit:
      return Own(e, offsetof(ColourElement, ecolor), GetEditColour(DefaultElement));
    case ElementBrush::Button: {
      ColourValue common = GetButtonBackgroundColour(DefaultElement);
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
      if (e == 3) return Rgb(208, 208, 208);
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
  if (GetButtonBackgroundColour(element) == UseDefaultColour) return GetShadowColour(element);
  return BlendColours(GetButtonBackgroundColour(element), GetButtonTextColour(element), 2);
}

ColourValue TrackShadeColour(int level, bool ownColour, ColourValue colour) {
  if (ownColour) {
    int add = 64 - level;
    return Rgb(Clamp255(RedOf(colour) + add), Clamp255(GreenOf(colour) + add),
               Clamp255(BlueOf(colour) + add));
  }
  return Rgb((176 - level) & 255, (176 - level) & 255, (255 - level) & 255);
}

ColourValue LevelRedColour(int level) {
  int v = 128 - static_cast<int8_t>(level & 255);
  return Rgb(255, v & 255, v & 255);
}
