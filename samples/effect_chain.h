// The effect chain and effect-track setup.
#pragma once

#include <cstdint>

// Frees the effect states (history buffers, stored drive) of a track, or of every track for -1.
void ResetTrackEffectStates(int16_t track);
