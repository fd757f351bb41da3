// Bar mapping of the engine.
#pragma once

#include <cstdint>

// The mix buffers per bar in effect: the pre-render's override when set, else MixBuffersPerBar.
uint16_t BuffersPerBar();
