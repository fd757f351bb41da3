// The effect chain and effect-track setup.
#pragma once

#include <cstdint>

// Frees the effect states (history buffers, stored drive) of a track, or of every track for -1.
void ResetTrackEffectStates(int16_t track);

// ---- Song file neighbours -------------------------------------------------------------------
// Re-derives the effect kinds of one track (-1 every track) after a load or an edit, creating
// plug-in instances and restoring their state; warn reports what could not be set up.
void RebuildTrackEffects(int16_t track, int warn);
// Loads the effect presets of the song's tracks after a load (warn 0 first, then 1).
void LoadTrackEffectPresets(int warn);
