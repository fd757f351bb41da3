// The arrangement view's pending actions and repaints, as the message box uses them.
#pragma once

#include <cstdint>

#include "ui/drawing.h"

// Set when the arrangement view put off a refresh (title, rows and selection) until later.
extern int16_t ArrangementRefreshPending;

// Finishes a pending drag or press of the arrangement view (its release action).
void SongWindowControlAction();
// Repaints every visible row whose track index is at or after track (-1 all).
void RedrawTrackRowsFrom(DrawContext dc, int track);
// Repaints a bar range on every visible row (-1, -1 the selection).
void RedrawBarRange(int first, int last);
