// The Midi Browser as the song window sees it: the preview panel's sliders it keeps.
#pragma once

#include <cstdint>

// Which sliders the docked browser's preview panel shows: the low byte the preview volume, the
// high byte the default velocity.
extern int16_t PreviewSliderFlags;
// The default velocity of the current MIDI sound (64 = unchanged).
extern int16_t MidiBrowserVelocity;
// Opens the Midi Browser for a track (-1: for general use).
void OpenMidiBrowser(int16_t track);
