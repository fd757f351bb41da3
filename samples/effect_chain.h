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

// ---- The bass-and-treble control of a track's sound -----------------------------------------
// Adds bass / 128 of the sound's low band and treble / 128 of its high band to an interleaved
// stereo float buffer in place; nothing happens when both are 0.
void ApplyBassTreble(float* buffer, int32_t frames, int8_t bass, int8_t treble);
// The same for 16-bit frames, held at -32767..32767.
void ApplyBassTreble16(int16_t* buffer, int32_t frames, int8_t bass, int8_t treble);
