// The keyboard window's painting over the drawing surface.
#pragma once

#include "ui/draw_surface.h"

// Paints the window (part 0), its panel without the keys (-1) or one panel button (its code).
void DrawKeyboardWindow(DrawSurface& s, int width, int height, int part);
// The keys and their marks.
void DrawKeyboardKeys(DrawSurface& s);
