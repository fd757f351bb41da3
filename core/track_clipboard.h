// Track copy, paste and move as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

// The length of the track's plug-in state block; 0 when the track is not in use, has no block
// or is not of a kind that keeps one (an instrument track, a plug-in effect track, an effect
// track without effect, a program automation track).
uint32_t GetTrackPluginStateSize(int16_t track);
// The length of the second block; 0 when there is no first block or no second one.
uint32_t GetTrackPluginExtraSize(int16_t track);
