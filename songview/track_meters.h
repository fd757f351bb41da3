// The track meters of the mix column's "Meters" mode, the title line of a lower pane and the
// value sliders of the header strip and the preview panel.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

extern int16_t MeterLevels[999];  // the level last drawn in each track's meter
extern int16_t MeterUpdateBusy;
// The main volume while its slider is dragged, -1 none.
extern int16_t PendingVolume;

// One track's meter: falls at most 4 per update, copies only the changed span (full: the whole
// meter with its area).
void BlitTrackMeter(DrawSurface& s, int track, int level, int full);
// The meters of every shown row from a mix buffer's level block (buffer -1: all at 0).
void DrawTrackLevelMeter(DrawSurface& s, int buffer, int slice, int full);
// A 64-pixel slider with its knob and, with withText, its read-out; zero -1 for none.
void DrawValueSlider(DrawSurface& s, int x, int y, int value, int element, int zero, int withText);
// The read-out text of a value slider.
void SliderReadoutText(int value, int zero, char* out, int size);
// The title line above an open lower pane.
void DrawLowerPaneTitle(DrawSurface& s, const char* title);
