// The metronome's click sounds.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Frees the metronome click sounds.
void FreeMetronomeSounds();

// Loads the click sounds for a count-in or the metronome; false when they could not be loaded.
bool LoadMetronomeSounds();
// Adds the clicks of a mix position into a mix buffer when the metronome is on or the position
// lies in a count-in bar.
void AddMetronomeClicks(int buffer, int32_t position);
