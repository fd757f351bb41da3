// Painting of the Track Mixer and the Song Mixer, and their level meters, over a drawing surface.
#pragma once

#include "ui/draw_surface.h"

// The colour element of a slot's window.
int MixerSlotElement(int slot);
// Draws a whole window (only -1) or one track's strip; partial draws only what changed (fader,
// value, meter); full clears each strip first; update limits the strips to those it meets and
// resets their caches.
void PaintMixer(DrawSurface& s, int slot, int only, bool partial, bool full, const UiRect* update);

// The meters of slot 0 or 3 from a mix buffer (buffer -1: drawn empty with force); only the
// changed span of each meter is drawn.
void PaintMixerMeters(DrawSurface& s, int buffer, int point, int slot, bool force, int onlyTrack);
// One meter bar at (x, y) from old to new (force: the whole width).
void DrawMeterBar(DrawSurface& s, int x, int y, int level, int old, bool force, int slot);
// The client y of a strip's top and the meter's x.
int MixerStripTop(int slot, int strip);
int MixerMeterX(int slot);
