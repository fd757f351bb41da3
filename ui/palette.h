// The colours of the per-element drawing objects: what each element's brushes and pens are made
// of, decided once here so that the GDI objects and the portable painters agree.
#pragma once

#include "ui/colours.h"
#include "ui/draw_surface.h"

enum class ElementBrush : uint8_t {
  Background,    // wcolor, else element 15's resolved background
  Grid,          // gcolor, else element 15's; element 3: white
  Edit,          // ecolor, else element 15's
  Button,        // bbcolor, else element 15's; NoColour when neither is set
  Selection,     // scolor, else element 15's
  Shadow,        // shcolor, else element 15's; element 3: black
  Highlight,     // GetHighlightColour
  Blend,         // (shadow + 4 x grid) / 5; element 3: RGB(208, 208, 208)
  InactiveGrid,  // GetInactiveGridColour, else the blend
};
// The colour of an element's brush; elements outside 0..15 answer element 15's.
ColourValue ElementBrushColour(int element, ElementBrush brush);
// The text pen (element 15's text colour, shared) and the button text pen (NoColour when it
// equals the element's text colour).
ColourValue TextPenColour();
ColourValue ButtonTextPenColour(int element);
// Per channel (b + n x a) / (n + 1).
ColourValue BlendColours(ColourValue a, ColourValue b, int n);
// The shade of disabled button texts.
ColourValue GetButtonShadeColour(int element);
// The brushes of a track's own shade and of a level's red.
ColourValue TrackShadeColour(int level, bool ownColour, ColourValue colour);
ColourValue LevelRedColour(int level);

// The pens and brushes kept beside the element objects for the on-screen keyboard (element 3)
// and the bar grid (element 12).
enum class SharedObject : uint8_t {
  KeyboardShadowPen,  // element 3's shadow colour
  KeyboardGridPen,    // element 3's grid colour
  KeyboardGreyBrush,  // RGB(128, 128, 128)
  KeyboardGreyPen,    // RGB(128, 128, 128)
  BarGridBlendBrush,  // element 12's (shadow + grid) / 2
  BarGridBlendPen,
  BarGridShadowPen,   // GetShadowColour(12)
  Count
};
bool SharedObjectIsPen(SharedObject object);
ColourValue SharedObjectColour(SharedObject object);

// The status objects that do not follow the colour scheme. Their colours depend on the depth of
// the desktop: displays of 8 bits per pixel or fewer get plain primaries.
enum class StatusObject : uint8_t {
  YellowBrush,
  GreenBrush,
  RedBrush,
  BlueBrush,
  LightRedPen,
  StrongRedBrush,
  MagentaBrush,
  // The same on every display.
  LightGreyBrush,
  WhiteBrush,
  GreyBrush,
  GreyTextBrush,  // the system grey-text colour
  WindowBrush,    // the system window colour
  SoftBlueBrush,  // RGB(112, 112, 191)
  SecondRedBrush,
  LightGreyPen,
  GreyPen,
  BlackPen,
  GreenPen,
  Count
};
bool StatusObjectIsPen(StatusObject object);
ColourValue StatusObjectColour(StatusObject object, int bitsPerPixel);
