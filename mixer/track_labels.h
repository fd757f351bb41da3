// Short labels and display names of tracks, the routing tests of effect tracks, the defaults an
// effect track takes when its kind changes, and the shift of the bar selection.
#pragma once

#include <cstddef>

constexpr size_t TrackLabelSize = 260;

// The short label of a track (mixer strips, track lists); buffer holds TrackLabelSize bytes.
void GetTrackStripLabel(int track, char* buffer);
// The name a track is shown by: its sound, section or audio output; bracketed puts a section's
// name in "[ ]".
void GetTrackDisplayName(int track, char* buffer, int bracketed);

bool HasEffectTrackRouting(int track);
bool IsEffectOfInstrumentTrack(int track);
bool IsUnroutedEffectTrack(int track);

// Resets an effect track's per-kind settings when its effect code changes.
void ApplyEffectTypeDefaults(int track, int newCode, int oldCode);
// Moves the bar selection by n times its length (or the current bar by n without one).
void ShiftBarSelection(int n);
