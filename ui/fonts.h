// The shared fonts of the appearance.
#pragma once

#include "ui/drawing.h"

// An interface font (an HFONT); fonts live from start-up to shut-down.
FontHandle GetUiFont(UiFont font);
FontHandle GetNormalFont();
FontHandle GetBoldFont();
// Painters of waveforms and bitmaps ask for text without smoothing around their drawing. The
// system setting is never changed: fonts of the quality asked are chosen instead.
void SetFontSmoothing(int on);
extern int FontSmoothingOn;
