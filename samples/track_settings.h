// Track sample settings.
#pragma once

#include <cstdint>

// Recomputes a track's length in bars and repaints its length cell.
void UpdateTrackLength(int16_t track);
