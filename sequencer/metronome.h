// The metronome's click sounds.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Frees the metronome click sounds.
void FreeMetronomeSounds();
