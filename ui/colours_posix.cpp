// Native system colours: the standard Windows colours of a fresh installation.
#include "ui/colours.h"
#include "ui/draw_surface.h"

ColourValue SystemColour(int index) {
  switch (index) {
    case SysColourWindow: return Rgb(255, 255, 255);
    case SysColourWindowText: return Rgb(0, 0, 0);
    case SysColourHighlight: return Rgb(0, 120, 215);
    case SysColourHighlightText: return Rgb(255, 255, 255);
    case SysColourButtonFace: return Rgb(240, 240, 240);
    case SysColourButtonShadow: return Rgb(160, 160, 160);
    case SysColourGreyText: return Rgb(109, 109, 109);
    default: return 0;
  }
}
