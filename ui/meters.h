// The main window's master meters as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

#include "ui/drawing.h"

// Draws the master level meters (0..63 per device and side); a null context draws straight into
// the main window.
void DrawLevelMeters(DrawContext dc, const int16_t* leftPeaks, const int16_t* rightPeaks,
                     int reset, int behind, int clip);
